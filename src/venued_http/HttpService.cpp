/*
 * Connects the HTTP server to the API and to the set of live WebSocket clients, and turns a host
 * string into an address to listen on. The constructor builds handler lambdas that pass requests,
 * refusals and upgrade checks to the API, and hand accepted WebSockets to the live set. The server
 * reaches the API only through these lambdas, so the API and the live set must outlive the server.
 * StartHttpService resolves the host, decides whether the listener counts as loopback, listens,
 * and reports the URL.
 */
#include "venued_http/HttpService.h"

#include <QHostInfo>
#include <QWebSocket>

#include "venued/Access.h"
#include "venued_http/HttpApi.h"

CHttpService::CHttpService(CVenueService& service, const CAccess& access, const Options& options, QObject* parent)
    : QObject(parent), m_api(std::make_unique<CHttpApi>(service, access, options.loopbackListener)),
      m_live(new CLiveClients(service, options.live, this)) {
    CHttpServer::Handlers handlers;
    CHttpApi* api = m_api.get();
    handlers.request = [api](const HttpRequest& request, CHttpServer::Respond respond) {
        api->Handle(request, respond);
    };
    handlers.refusal = [api](int status, const HttpRequest& request) { return api->Refusal(status, request); };
    // The lambda reads m_server when it runs, not when it is made; m_server is assigned only at
    // the end of this constructor.
    handlers.upgrade = [this, api](const HttpRequest& request) {
        // Upgrades still in progress count as taken places, so with the default 64, 60 live
        // clients and 4 upgrading already count as full.
        return api->UpgradeVerdict(request, m_live->Count() + m_server->Upgrading() >= m_live->MaxClients());
    };
    handlers.webSocket = [this, api](QWebSocket* socket, const HttpRequest& request) {
        m_live->Add(socket, api->Caller(request), request);
    };
    m_server = new CHttpServer(options.http, std::move(handlers), this);
}

CHttpService::~CHttpService() {
    // The server's connections call into the API: they go first.
    delete m_server;
    // m_api is a unique_ptr, so it is destroyed after this body and outlives both the server and
    // the live clients that call it.
    delete m_live;
}

bool CHttpService::Listen(const QHostAddress& address, quint16 port, QString* error) {
    return m_server->Listen(address, port, error);
}

std::unique_ptr<QObject> StartHttpService(CVenueService& service, const CAccess& access, const QString& host,
                                          quint16 port, QString* url, QString* error) {
    QHostAddress address;
    // localhost maps to the IPv4 loopback, an empty host or * to every interface, and a literal
    // address is taken as written; any other name goes through a blocking lookup, and its first
    // address is used.
    if (host == QLatin1String("localhost")) address = QHostAddress(QHostAddress::LocalHost);
    else if (host.isEmpty() || host == QLatin1String("*")) address = QHostAddress(QHostAddress::Any);
    else if (!address.setAddress(host)) {
        const QHostInfo found = QHostInfo::fromName(host);
        if (found.addresses().isEmpty()) {
            *error = QStringLiteral("%1: no such host").arg(host);
            return nullptr;
        }
        address = found.addresses().first();
    }
    CHttpService::Options options;
    // A name that resolves to a loopback address also counts, so unauthenticated clients are
    // judged by the address actually bound as well as by the name.
    options.loopbackListener = IsLoopbackHost(host.toStdString()) || address.isLoopback();
    auto served = std::make_unique<CHttpService>(service, access, options);
    if (!served->Listen(address, port, error)) return nullptr;
    QString shown = host.isEmpty() || host == QLatin1String("*") ? QStringLiteral("0.0.0.0") : host;
    if (shown.contains(':')) shown = "[" + shown + "]";
    *url = QStringLiteral("http://%1:%2").arg(shown).arg(served->Port());
    return served;
}
