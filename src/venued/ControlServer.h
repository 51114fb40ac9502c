// The text protocol on TCP: one command a line, one answer a line ("+OK ..." or "-ERR reason", in
// the client's language, in the order the commands came), and pushed changes ("! LABEL ROOM PATH
// VALUE") for the client's subscriptions, whoever made the change.
//
// Each client is bounded: a line longer than MAX_LINE, more commands than the rate allows, or
// answers it does not read piling up past MAX_UNSENT end its connection, and nobody else waits
// for it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "venued/Access.h"
#include "venued/VenueService.h"

struct ControlLimits {
    int maxLine = 4096;             // bytes of one command
    qint64 maxUnsent = 8 << 20;     // answers and pushes waiting for a client that does not read
    double commandsPerSecond = 100; // sustained
    double burst = 400;             // at once
    int maxClients = 256;
    int maxBadTokens = 3;
};

class CControlServer : public QObject {
    Q_OBJECT
public:
    CControlServer(CVenueService& service, const CAccess& access, ControlLimits limits = {}, QObject* parent = nullptr);
    ~CControlServer() override;

    // port 0: a free one. A host other than loopback needs tokens (refused otherwise, with `error`).
    bool Listen(const std::string& host, quint16 port, std::string* error);
    std::string Url() const;
    // Whether clients are treated as coming over a network (tokens required); set by Listen from
    // the host, or by a test.
    void SetNetworkListener(bool network) { m_network = network; }
    int ClientCount() const { return static_cast<int>(m_clients.size()); }

private:
    struct Subscription {
        std::string room, path, label; // room and path may be "*"; a path may end in "/*"
    };
    struct Client {
        QPointer<QTcpSocket> socket;
        ServiceClient who;
        Rights rights = Rights::None;
        QByteArray in;
        std::vector<Subscription> subs;
        double tokens = 0;
        QElapsedTimer refill;
        int badTokens = 0;
        bool busy = false; // an answer is awaited from a line
        bool closing = false;
    };

    void OnConnection();
    void OnReadable(QTcpSocket* socket);
    void Process(Client& c);
    void Command(Client& c, const std::string& line);
    void Answer(Client& c, bool ok, const std::string& text);
    void Send(Client& c, const std::string& line);
    void Close(Client& c, const std::string& why);
    // Marks the client busy until the service's reply, which answers it with okText's text when
    // ok, and then takes up the commands that came meanwhile.
    CVenueService::Reply AnswerLater(Client& c, std::function<std::string(const Said& text, bool chinese)> okText);
    static std::string PushLine(const std::string& label, const std::string& room, const std::string& what);
    // `what` to every subscription of the room whose path matches `path` (empty: every one).
    void PushToSubscribers(const std::string& room, const std::string& path, const std::string& what);
    void Push(const std::string& room, const std::string& path, const std::string& json);
    void PushOnline(const std::string& room, bool online);
    void PushRecalled(const std::string& room);
    void SendState(Client& c, const Subscription& s);
    Client* Find(QTcpSocket* socket);

    CVenueService& m_service;
    const CAccess& m_access;
    ControlLimits m_limits;
    QTcpServer m_server;
    bool m_network = false;
    std::string m_host;
    std::map<QTcpSocket*, std::unique_ptr<Client>> m_clients;
};
