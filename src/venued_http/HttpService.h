// HTTP/JSON, the WebSocket and the front desk's web page over the venue service.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CVenueService;
class CAccess;

// Listens on host:port (port 0: a free one). Returns the object that serves (delete it to stop)
// and sets `url` ("http://127.0.0.1:8080"); nullptr with `error` when it cannot listen.
std::unique_ptr<QObject> StartHttpService(CVenueService& service, const CAccess& access, const QString& host,
                                          quint16 port, QString* url, QString* error);
