#include "venued_http/HttpService.h"

std::unique_ptr<QObject> StartHttpService(CVenueService&, const CAccess&, const QString&, quint16, QString*,
                                          QString* error) {
    *error = QStringLiteral("HTTP is not built yet");
    return nullptr;
}
