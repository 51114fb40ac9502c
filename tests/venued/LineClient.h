// A client of the venue service's text protocol for the tests: lines out, lines in, answers told
// apart from pushes.
#pragma once

#include <QTcpSocket>

#include <algorithm>
#include <string>
#include <vector>

#include "support/WaitFor.h"

// A client of the protocol: lines out, lines in.
class CLineClient {
public:
    explicit CLineClient(quint16 port) {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForConnected(5000);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_buffer += m_socket.readAll();
            int nl;
            while ((nl = m_buffer.indexOf('\n')) >= 0) {
                lines.push_back(m_buffer.left(nl).trimmed().toStdString());
                m_buffer.remove(0, nl + 1);
            }
        });
    }
    void Send(const std::string& line) { m_socket.write((line + "\n").c_str()); }
    // The next line that is not a push.
    std::string Answer() {
        WaitFor([&] { return FirstAnswer() >= 0; });
        const int at = FirstAnswer();
        if (at < 0) return "(no answer)";
        const std::string line = lines[static_cast<std::size_t>(at)];
        lines.erase(lines.begin() + at);
        return line;
    }
    std::string Ask(const std::string& line) {
        Send(line);
        return Answer();
    }
    std::vector<std::string> Pushes() const {
        std::vector<std::string> p;
        for (const std::string& l : lines)
            if (l.rfind("! ", 0) == 0) p.push_back(l);
        return p;
    }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool Closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket& Socket() { return m_socket; }
    std::vector<std::string> lines;

private:
    int FirstAnswer() const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind("! ", 0) != 0) return static_cast<int>(i);
        return -1;
    }
    QTcpSocket m_socket;
    QByteArray m_buffer;
};
