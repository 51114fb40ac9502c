/*
 * Turns an HTTP change body into a ValueRequest and runs changes and recalls through the venue
 * service, turning its Reply into an HTTP status. AskChange and AskRecall refuse callers without a
 * token themselves, then use Precheck to find the status of any refusal the service would give at
 * once, and then call the service. A shared Outcome records whether the reply came before that
 * call returned, which tells a refusal apart from a processor failure answered later.
 */
#include "venued_http/ChangeRequest.h"

#include <memory>

#include "core/preset_json/ProgramValues.h"

using Json = nlohmann::json;

// Exactly one of value, step and toggle must be present, and every failure after the object check
// reports OneChange, set first. A value is a number, boolean or string kept as JSON text, quotes
// included. A step is a number given an explicit sign: 3 gives "+3" and -2.5 stays "-2.5". A
// toggle must be true.
bool ReadValueRequest(const Json& object, ValueRequest* request, HttpSay* error) {
    *error = HttpSay::OneChange;
    if (!object.is_object()) {
        *error = HttpSay::NotJsonObject;
        return false;
    }
    int given = 0;
    for (const char* key : {"value", "step", "toggle"}) given += object.contains(key) ? 1 : 0;
    if (given != 1) return false;
    if (auto it = object.find("value"); it != object.end()) {
        if (!it->is_number() && !it->is_boolean() && !it->is_string()) return false;
        request->change = ValueChange::Set;
        request->value = it->dump();
        return true;
    }
    if (auto it = object.find("step"); it != object.end()) {
        if (!it->is_number()) return false;
        request->change = ValueChange::Step;
        const std::string text = it->dump();
        request->value = text.front() == '-' ? text : "+" + text;
        return true;
    }
    const Json& toggle = object.at("toggle");
    if (!toggle.is_boolean() || !toggle.get<bool>()) return false;
    request->change = ValueChange::Toggle;
    request->value.clear();
    return true;
}

namespace {

// The status of what the service would refuse at once; 0 when nothing stands in the way.
int Precheck(const CVenueService& service, const HttpCaller& caller, const std::string& room, const std::string* path) {
    RoomView view;
    if (!caller.client.canWrite) return 403;
    if (!service.Room(room, &view)) return 404;
    if (path && !IsProgramValuePath(*path)) return 404;
    if (!view.online) return 409;
    return 0;
}

// The service answers a refusal before Set returns and a failure of the processor later.
struct Outcome {
    bool returned = false;
    int refusal = 0;
};

// Success is 200 with the English text, since a JSON value reads the same in both languages. A
// reply after the service call returned is a processor failure, 502. An earlier one is a refusal
// with Precheck's status, or 400 when Precheck found nothing, such as a value out of range.
void Answer(const std::shared_ptr<Outcome>& outcome, const ChangeDone& done, bool chinese, bool ok, const Said& text) {
    if (ok) return done(200, text.en);
    const int status = outcome->returned ? 502 : (outcome->refusal ? outcome->refusal : 400);
    done(status, text.In(chinese));
}

} // namespace

void AskChange(CVenueService& service, const HttpCaller& caller, const std::string& room, const std::string& path,
               const ValueRequest& request, ChangeDone done) {
    if (caller.rights == Rights::None) {
        service.LogRequest(caller.client, "set " + room + " " + path, "refused: no token");
        return done(403, HttpText(HttpSay::TokenNeeded).In(caller.client.chinese));
    }
    auto outcome = std::make_shared<Outcome>();
    // Computed before Set, because Set may call the reply before it returns.
    outcome->refusal = Precheck(service, caller, room, &path);
    const bool chinese = caller.client.chinese;
    service.Set(caller.client, room, path, request.change, request.value,
                [outcome, done, chinese](bool ok, const Said& text) { Answer(outcome, done, chinese, ok, text); });
    // From here on any reply comes from the processor's outcome, so a failure maps to 502.
    outcome->returned = true;
}

void AskRecall(CVenueService& service, const HttpCaller& caller, const std::string& room, int program,
               ChangeDone done) {
    if (caller.rights == Rights::None) {
        service.LogRequest(caller.client, "recall " + room + " " + std::to_string(program), "refused: no token");
        return done(403, HttpText(HttpSay::TokenNeeded).In(caller.client.chinese));
    }
    auto outcome = std::make_shared<Outcome>();
    outcome->refusal = Precheck(service, caller, room, nullptr);
    // Checked only after the other checks pass, so a failure already found keeps its status.
    if (outcome->refusal == 0 && (program < 1 || program > 10)) outcome->refusal = 400;
    const bool chinese = caller.client.chinese;
    service.Recall(caller.client, room, program,
                   [outcome, done, chinese](bool ok, const Said& text) { Answer(outcome, done, chinese, ok, text); });
    outcome->returned = true;
}
