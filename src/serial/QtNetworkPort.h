// A serial line reached through a serial device server on the network, behind the link's port
// interface: tcp://HOST:PORT carries the line's bytes as they are, rfc2217://HOST:PORT wraps them
// in Telnet and sets the server's line to 57600 8N1 without flow control. Reads never wait; a lost
// connection is reported once, like an unplugged adapter, with its cause. What the port holds is
// bounded, so a server that floods costs bytes of the line, never the memory of the program.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include <memory>
#include <string>

#include "core/link/PortBase.h"
#include "core/link/TelnetComPort.h"

class CQtNetworkPort : public QObject, public CPortBase {
    Q_OBJECT
public:
    enum class EKind { Raw, Rfc2217 };
    struct Address {
        EKind kind = EKind::Raw;
        QString host;
        quint16 port = 0;
    };
    // Whether the name is meant as a network address (tcp:// or rfc2217://), well formed or not.
    static bool IsNetworkName(const std::string& name);
    // Reads tcp://HOST:PORT or rfc2217://HOST:PORT (an IPv6 host in brackets); false if malformed.
    static bool ParseName(const std::string& name, Address* address);

    explicit CQtNetworkPort(QObject* parent = nullptr);
    ~CQtNetworkPort() override;

    // Connects and, for rfc2217://, negotiates, waiting at most a few seconds in all.
    int Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    int Write(const std::uint8_t* data, int len, int timeoutMs) override;
    int Read(std::uint8_t* buf, int max, int timeoutMs) override;
    // Drops what arrived; bytes already handed to the network cannot be called back.
    void Purge() override;
    std::string OpenFailureReason() const override { return m_openFailure; }
    std::string FailureReason() const override { return m_failure; }
    long long OverflowBytes() const override { return m_nOverflow; }

    // How long Open may wait for the connection and then for the negotiation (milliseconds).
    static constexpr int CONNECT_WAIT_MS = 4000;
    static constexpr int NEGOTIATE_WAIT_MS = 3000;
    // Open looks at the stop signals at least this often while it waits.
    static constexpr int STOP_CHECK_MS = 50;
    // The longest single wait left of a limit: never past it, never forever (at least 1 ms),
    // never longer than the stop check allows.
    static int WaitSliceMs(qint64 limitMs, qint64 elapsedMs);

    // Line bytes held for the link at most, in the socket and here: at 57600 baud over ten
    // seconds of the line. A server that sends faster than the link reads loses the oldest.
    static constexpr qsizetype MAX_HELD_BYTES = 64 * 1024;
    qsizetype HeldBytes() const { return m_in.size() + m_socket.bytesAvailable(); }
    // Bytes written that the server has not taken yet.
    qint64 UnsentBytes() const { return m_socket.bytesToWrite(); }

private:
    int OpenFailed(int code, std::string reason);
    // Appends line bytes, dropping (and counting) the oldest beyond MAX_HELD_BYTES.
    void Hold(const char* bytes, qsizetype count);
    // Takes everything the socket holds into m_in (through Telnet for rfc2217://).
    void Pump();
    void OnReadyRead();
    void OnGone();
    void FailOnce(std::string reason);
    std::string TelnetFailure() const;

    QTcpSocket m_socket;
    Address m_address;
    std::unique_ptr<CTelnetComPort> m_telnet; // rfc2217:// only
    QByteArray m_in;                          // line bytes not yet read by the link
    std::string m_openFailure;
    std::string m_failure;     // why the open connection failed
    long long m_nOverflow = 0; // bytes dropped since Open
    QString m_where;           // HOST:PORT for messages
    QString m_name;
    bool m_bActive = false;  // open and not failed
    bool m_bFailed = false;  // the connection was lost; the close is on its way
    unsigned m_nSession = 0; // counts Opens, so a late close never hits a newer session
};
