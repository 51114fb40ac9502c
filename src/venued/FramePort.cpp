/*
 * Accepts one loopback TCP client at a time for a room, cuts its byte stream into frames and hands
 * each to the room's line, tagged with an id that is fresh for each connection. Answers come back
 * through the line's Answer signal and are written only when both the room and the id match the
 * current client, so a reconnected client never gets answers meant for the one before it.
 * Connects, refusals and disconnects go to the event log. A client is dropped once more than 64
 * KiB of its answers sit unsent.
 */
#include "venued/FramePort.h"

#include <QHostAddress>

#include "venued/EventLog.h"
#include "venued/RoomLine.h"

namespace {

// A client that does not take its answers is let go before they pile up.
constexpr qint64 MAX_UNSENT = 64 * 1024;
// Shared by every frame port in the process, so two clients never get the same id, not even across
// rooms.
quint64 g_nextClient = 1;

} // namespace

CFramePort::CFramePort(CRoomLine& line, int room, std::string roomName, CEventLog& log, QObject* parent)
    : QObject(parent), m_line(line), m_room(room), m_name(std::move(roomName)), m_log(log) {
    connect(&m_server, &QTcpServer::newConnection, this, &CFramePort::OnConnection);
    connect(&m_line, &CRoomLine::Answer, this, &CFramePort::OnAnswer);
}

bool CFramePort::Listen(quint16 port, std::string* error) {
    if (m_server.listen(QHostAddress::LocalHost, port)) return true;
    *error = m_name + ": frame port 127.0.0.1:" + std::to_string(port) + ": " + m_server.errorString().toStdString();
    return false;
}

void CFramePort::OnConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string who =
            "frame " + socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        // m_client is a QPointer, so it turns null once the socket it held has been deleted.
        if (m_client) {
            // A device server serves one client; a second one would interleave frames with the first.
            m_log.Write(who, "connect", "refused", m_name, {}, {}, "the frame port has a client");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        m_who = who;
        m_clientId = g_nextClient++;
        // A fresh splitter, so a partial frame left by the previous client cannot run into the new
        // client's bytes.
        m_split = CFrameSplitter();
        m_frames = 0;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(64 * 1024);
        connect(socket, &QTcpSocket::readyRead, this, &CFramePort::OnBytes);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // After Drop or a reconnect, m_client is no longer this socket, so a late disconnect
            // is neither logged twice nor allowed to clear the new client.
            if (socket != m_client) return;
            m_log.Write(m_who, "disconnect", "closed", m_name, {}, std::to_string(m_frames) + " frames");
            m_client = nullptr;
            socket->deleteLater();
        });
        m_log.Write(m_who, "connect", "connected", m_name);
    }
}

void CFramePort::OnBytes() {
    if (!m_client) return;
    const QByteArray bytes = m_client->readAll();
    for (const auto& frame : m_split.Feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size()))) {
        ++m_frames;
        // The line keeps at most eight frames waiting per client and silently drops the rest, so
        // an answer may never come for a frame sent here.
        m_line.Forward(m_room, m_clientId,
                       QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size())));
    }
}

void CFramePort::OnAnswer(int room, quint64 client, const QByteArray& answer) {
    if (room != m_room || client != m_clientId || !m_client) return;
    // The answer that crosses the limit is not written; the client is dropped instead.
    if (m_client->bytesToWrite() > MAX_UNSENT) return Drop("it does not read its answers");
    m_client->write(answer);
}

void CFramePort::Drop(const char* why) {
    m_log.Write(m_who, "disconnect", "closed", m_name, {}, {}, why);
    QTcpSocket* socket = m_client;
    // Cleared before the abort, so a disconnected signal raised by the abort finds another socket
    // in m_client and returns.
    m_client = nullptr;
    socket->abort();
    socket->deleteLater();
}
