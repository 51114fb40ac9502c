// A change or a recall asked for over HTTP or the WebSocket, taken to the venue service, and the
// status it ends in: the service's refusals come back as 403/404/409/400 by what was checked
// first, a failure after frames went out as 502.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "venued_http/HttpTexts.h"

// {"value": X} (X as it reads: a number, true/false, a word), {"step": N} (a signed number of the
// field's units) or {"toggle": true}.
struct ValueRequest {
    ValueChange change = ValueChange::Set;
    std::string value;
};
bool ReadValueRequest(const nlohmann::json& object, ValueRequest* request, HttpSay* error);

// Called once with the status (200 when done) and, for 200, the new value as JSON text (a set) or
// the program (a recall); otherwise the reason in the caller's language.
using ChangeDone = std::function<void(int status, const std::string& text)>;

void AskChange(CVenueService& service, const HttpCaller& caller, const std::string& room, const std::string& path,
               const ValueRequest& request, ChangeDone done);
void AskRecall(CVenueService& service, const HttpCaller& caller, const std::string& room, int program, ChangeDone done);
