// The WebSocket clients of the venue service. Each one gets the whole state on connecting (every
// room, and every value or the values named by "?paths=a,b,..."), then every change as it
// happens, and may ask for changes and recalls:
//   -> {"type":"set","id":7,"room":"Room 1","path":"mic/volume_db","value":-10|"step":-3|"toggle":true}
//   -> {"type":"recall","id":8,"room":"Room 1","program":3}
//   -> {"type":"lang","lang":"zh"}                                   (the state again, in that language)
//   <- {"type":"state","venue":...,"readonly":false,"ranges":{...},"rooms":[{...,"values":{...}|null}]}
//   <- {"type":"value","room":...,"path":...,"value":...}
//   <- {"type":"room", ...the room as /api/rooms shows it}     (online, offline, recalled)
//   <- {"type":"reply","id":7,"status":200,"value":...}  |  {"type":"reply","id":7,"status":409,"error":"..."}
// A client whose unsent data grows past the limit (it does not read) is closed, as is one with too
// many requests unanswered; a frame or message over the size limit closes it too.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "venued/VenueService.h"
#include "venued_http/HttpRequest.h"
#include "venued_http/HttpTexts.h"

class QWebSocket;

struct LiveLimits {
    int maxClients = 64;
    qint64 sendLimit = 1 << 20; // unsent bytes beyond the first state
    qint64 maxMessage = 64 * 1024;
    int maxPending = 32; // requests not yet answered
};

class CLiveClients : public QObject {
    Q_OBJECT
public:
    CLiveClients(CVenueService& service, const LiveLimits& limits, QObject* parent = nullptr);
    ~CLiveClients() override;
    void Add(QWebSocket* socket, const HttpCaller& caller, const HttpRequest& request);
    int MaxClients() const { return m_limits.maxClients; }
    int Count() const { return static_cast<int>(m_clients.size()); }

private:
    struct Client;
    std::string State(const Client& client) const;
    void Value(const std::string& room, const std::string& path, const std::string& json);
    void RoomChanged(const std::string& room);
    void Receive(QWebSocket* socket, const QString& message);
    void Send(Client& client, const std::string& text);
    void Remove(QWebSocket* socket);

    CVenueService& m_service;
    LiveLimits m_limits;
    std::map<QWebSocket*, std::unique_ptr<Client>> m_clients;
};
