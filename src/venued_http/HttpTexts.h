// What the HTTP side says to its clients, in both languages, and how it tells who is asking and
// in which language.
#pragma once

#include <QByteArray>

#include <string>

#include "venued/Access.h"
#include "venued/VenueService.h"
#include "venued_http/HttpRequest.h"

enum class HttpSay {
    NoSuchRoom,
    NoSuchValue,
    TokenNeeded,
    NotJsonObject,
    OneChange,
    ProgramRange,
    BodyTooLarge,
    HeadTooLarge,
    Malformed,
    NoSuchAddress,
    MethodNotAllowed,
    TooManyClients,
    TooSlow,
    NoChunks,
    HttpVersion,
    OtherOrigin,
    NoWebSocket,
    OtherHost, // the last: HttpText's table follows this order
};

const Said& HttpText(HttpSay what);

// Who is asking: the client as the service and the event log name it, and its rights.
struct HttpCaller {
    ServiceClient client;
    Rights rights = Rights::None;
};

// The token comes as "Authorization: Bearer T" or, for the page and the WebSocket that a browser
// opens without headers of its own, as "?token=T". The language is "?lang=zh|en", else the
// preferred of Chinese and English in Accept-Language, else English.
HttpCaller IdentifyCaller(const HttpRequest& request, const CAccess& access, bool loopbackListener);
bool WantsChinese(const HttpRequest& request);

// {"error": "..."} with the status.
HttpReply ErrorReply(int status, const std::string& text);
HttpReply ErrorReply(int status, HttpSay what, bool chinese);

// A browser's request from a page of another site (its Origin names another host than Host) may
// change nothing: such a page could otherwise drive the rooms through a desk's browser.
bool FromOtherOrigin(const HttpRequest& request);

// Whether the request names a loopback host (or none). A listener on loopback takes requests
// without a token, so one that names another host is refused: a page of another site whose name
// was made to point at this machine (DNS rebinding) would pass the origin check.
bool NamesLoopbackHost(const HttpRequest& request);
