// What the venue service offers every kind of client (the text protocol, HTTP and its WebSocket,
// MQTT): the rooms, their values by path (ProgramValuePaths), changes and recalls, and a signal
// for every change whoever made it. It lives on the main thread; every call and every signal
// happens there.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/preset_json/ProgramValues.h"

// A text in both languages: each client reads it in the language it chose.
struct Said {
    std::string zh, en;
    const std::string& In(bool chinese) const { return chinese ? zh : en; }
};

// Who asks, for the rights and the event log.
struct ServiceClient {
    std::string who;      // "control 127.0.0.1:40122", "http 10.0.0.7:51200", "mqtt", ...
    bool canWrite = true; // false for a read-only token
    bool chinese = false; // the language the client reads answers in
};

struct RoomView {
    std::string name, area, port;
    int id = 1;
    // Answered its last request and its values are known. While offline every value is unknown.
    bool online = false;
    std::string program;   // the live program's name, empty while unknown
    int recalled = 0;      // the stored program last recalled through the service (1..10), 0 if none
    std::string framePort; // "tcp://127.0.0.1:7301", empty when the room has none
    Said reason;           // why the room is offline (empty while online)
};

class CVenueService : public QObject {
    Q_OBJECT
public:
    // ok: `text` is the new value as JSON text (Set) or the program recalled (Recall); otherwise
    // the reason nothing was done, or why it failed after frames went out.
    using Reply = std::function<void(bool ok, const Said& text)>;

    using QObject::QObject;
    ~CVenueService() override = default;

    virtual std::string VenueName() const = 0;
    // Every room in the venue file's order.
    virtual std::vector<RoomView> Rooms() const = 0;
    // False when no room has that name.
    virtual bool Room(const std::string& name, RoomView* view) const = 0;
    // A value as JSON text ("-12.5", "true", "\"peaking\""). False with `error` for an unknown
    // room or path, or a room whose values are unknown (offline, not yet read).
    virtual bool Get(const std::string& room, const std::string& path, std::string* json, Said* error) const = 0;
    // Every value of a room as (path, JSON text) in ProgramValuePaths' order; empty while unknown.
    virtual std::vector<std::pair<std::string, std::string>> Values(const std::string& room) const = 0;
    // Checks at once (rights, room, path, the value against the field's range, the room online),
    // answering through `reply` with nothing sent when any check fails; otherwise sends the
    // change's frames and answers once the processor acknowledged them or the room stopped
    // answering. `reply` may be called before Set returns.
    virtual void Set(const ServiceClient& client, const std::string& room, const std::string& path, ValueChange change,
                     const std::string& value, Reply reply) = 0;
    // Makes the processor recall stored program 1..10, then reads the live program back.
    virtual void Recall(const ServiceClient& client, const std::string& room, int program, Reply reply) = 0;
    // A request that changes nothing (a get, a list, a subscribe, a refused login) into the
    // venue's event log; changes are logged by Set and Recall themselves.
    virtual void LogRequest(const ServiceClient& client, const std::string& request, const std::string& outcome) = 0;

signals:
    // A value of a room changed, whoever changed it (a client, an editor on the frame port, the
    // processor as the polling saw it). Values of a room coming back online are all signalled.
    void ValueChanged(const std::string& room, const std::string& path, const std::string& json);
    // A room stopped answering (its values are unknown from now on) or answers again.
    void RoomOnline(const std::string& room, bool online);
    // Something of a room other than its values changed: the program last recalled.
    void RoomChanged(const std::string& room);
};
