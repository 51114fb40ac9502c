// A room's frame port: a raw TCP port on the loopback interface, as a serial device server would
// offer, through which the editor or ktvctl links to the room while the service owns the line.
// One client at a time (a second is refused, as a device server does); its frames go onto the line
// between the service's own, and the processor's answers come back to it alone.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

#include "venued/FrameSplitter.h"

class CRoomLine;
class CEventLog;

class CFramePort : public QObject {
    Q_OBJECT
public:
    CFramePort(CRoomLine& line, int room, std::string roomName, CEventLog& log, QObject* parent = nullptr);
    // port 0: a free one. False with `error` when it cannot listen.
    bool Listen(quint16 port, std::string* error);
    quint16 Port() const { return m_server.serverPort(); }

private:
    void OnConnection();
    void OnBytes();
    void OnAnswer(int room, quint64 client, const QByteArray& answer);
    void Drop(const char* why);

    CRoomLine& m_line;
    int m_room;
    std::string m_name;
    CEventLog& m_log;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    std::string m_who;
    quint64 m_clientId = 0;
    CFrameSplitter m_split;
    long long m_frames = 0;
};
