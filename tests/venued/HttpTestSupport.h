// What the HTTP and WebSocket tests share: rooms held in memory behind the real HTTP service on
// loopback, and clients that wait for their answers.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "support/FakeVenueService.h"
#include "support/FileBytes.h"
#include "support/WaitFor.h"
#include "venued/Access.h"
#include "venued_http/HttpService.h"

using Json = nlohmann::json;

inline ProgramRecord DemoProgram() {
    ProgramRecord r;
    const auto bytes = Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

constexpr const char* CONTROL_TOKEN = "control-token-0123456789";
constexpr const char* READ_TOKEN = "read-token-0123456789ab";

struct HttpAnswer {
    int status = 0;
    Json body;
    QByteArray raw;
};

class HttpFixture : public ::testing::Test {
protected:
    // Rooms "Room 1", "VIP 包厢" (a space and Chinese) and "Room 3", all online with the demo program.
    void Start(CHttpService::Options options = {}) {
        access.Add(CONTROL_TOKEN, Rights::Control);
        access.Add(READ_TOKEN, Rights::Read);
        network.setProxy(QNetworkProxy::NoProxy);
        http = std::make_unique<CHttpService>(service, access, options);
        QString error;
        ASSERT_TRUE(http->Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
        base = "http://127.0.0.1:" + QString::number(http->Port());
    }

    // One request through Qt's own client; `target` is sent as written (percent-encoded already).
    HttpAnswer Call(const QByteArray& method, const QString& target, const QByteArray& body = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest request(QUrl(base + target, QUrl::StrictMode));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        WaitFor([reply] { return reply->isFinished(); }, 10000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.raw = reply->readAll();
        answer.body = Json::parse(answer.raw.toStdString(), nullptr, false);
        reply->deleteLater();
        return answer;
    }

    // Bytes written as they are on a connection of its own; everything the server sends until it
    // closes (or the time-out).
    QByteArray Raw(const QByteArray& bytes, int timeoutMs = 5000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, http->Port());
        if (!socket.waitForConnected(5000)) return "not connected";
        socket.write(bytes);
        QByteArray got;
        WaitFor(
            [&] {
                got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        return got + socket.readAll();
    }

    CFakeVenueService service{{"Room 1", "VIP 包厢", "Room 3"}, DemoProgram()};
    CAccess access;
    std::unique_ptr<CHttpService> http;
    QNetworkAccessManager network;
    QString base;
};
