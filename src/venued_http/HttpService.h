// HTTP/JSON, the WebSocket and the front desk's web page over the venue service.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

#include "venued_http/HttpServer.h"
#include "venued_http/LiveClients.h"

class CVenueService;
class CAccess;
class CHttpApi;

// Listens on host:port (port 0: a free one). Returns the object that serves (delete it to stop)
// and sets `url` ("http://127.0.0.1:8080"); nullptr with `error` when it cannot listen.
std::unique_ptr<QObject> StartHttpService(CVenueService& service, const CAccess& access, const QString& host,
                                          quint16 port, QString* url, QString* error);

// What StartHttpService starts. `loopbackListener` decides whether a client without a token may
// do everything (the host is loopback) or nothing.
class CHttpService : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool loopbackListener = true;
        HttpLimits http;
        LiveLimits live;
    };
    CHttpService(CVenueService& service, const CAccess& access, const Options& options, QObject* parent = nullptr);
    ~CHttpService() override;
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const { return m_server->Port(); }
    int LiveClients() const { return m_live->Count(); }
    int Connections() const { return m_server->Connections(); }

private:
    std::unique_ptr<CHttpApi> m_api;
    CLiveClients* m_live;
    CHttpServer* m_server;
};
