// The JSON API and the page over the venue service:
//   GET  /api/rooms                              every room
//   GET  /api/rooms/{room}                       a room and all its values
//   GET  /api/rooms/{room}/values/{path...}      one value
//   PUT|POST /api/rooms/{room}/values/{path...}  {"value": X} | {"step": N} | {"toggle": true}
//   POST /api/rooms/{room}/recall                {"program": N}
//   GET  /                                       the front desk's page
// Room names are percent-encoded UTF-8. Errors are {"error": "..."} in the client's language.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "venued/Access.h"
#include "venued/VenueService.h"
#include "venued_http/HttpServer.h"
#include "venued_http/HttpTexts.h"

// A room as the API and the WebSocket show it; unknowns are null.
nlohmann::ordered_json RoomJson(const RoomView& view, bool chinese);
// A room's values as one object by path; null while they are unknown.
nlohmann::ordered_json ValuesJson(const std::vector<std::pair<std::string, std::string>>& values);

class CHttpApi {
public:
    CHttpApi(CVenueService& service, const CAccess& access, bool loopbackListener)
        : m_service(service), m_access(access), m_loopback(loopbackListener) {}

    void Handle(const HttpRequest& request, const CHttpServer::Respond& respond);
    // The answer to a request that could not be read.
    HttpReply Refusal(int status, const HttpRequest& request) const;
    // Whether a WebSocket may open (status 101), or why not.
    HttpReply UpgradeVerdict(const HttpRequest& request, bool full) const;
    HttpCaller Caller(const HttpRequest& request) const { return IdentifyCaller(request, m_access, m_loopback); }

private:
    HttpReply Page(const HttpRequest& request) const;
    void Change(const HttpCaller& caller, const std::string& room, const std::string& path, const HttpRequest& request,
                const CHttpServer::Respond& respond);
    void Recall(const HttpCaller& caller, const std::string& room, const HttpRequest& request,
                const CHttpServer::Respond& respond);

    CVenueService& m_service;
    const CAccess& m_access;
    bool m_loopback;
};
