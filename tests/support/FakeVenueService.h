// A venue service held in memory, for the tests of its clients (text protocol, HTTP, MQTT): rooms
// with a program each, changes applied at once (or held until Release), rooms taken offline and
// back, and a record of what was logged.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/preset_json/ProgramValues.h"
#include "venued/VenueService.h"

class CFakeVenueService : public CVenueService {
public:
    // Each room holds `program` (a record the editor could have produced) and is online.
    CFakeVenueService(std::vector<std::string> names, const ProgramRecord& program) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            Entry e;
            e.view.name = names[i];
            e.view.port = "tcp://127.0.0.1:" + std::to_string(4001 + i);
            e.view.id = 1;
            e.view.online = true;
            e.record = program;
            e.view.program = Name(e.record);
            m_rooms.push_back(std::move(e));
        }
    }

    std::string VenueName() const override { return "Test venue"; }
    std::vector<RoomView> Rooms() const override {
        std::vector<RoomView> all;
        for (const Entry& e : m_rooms) all.push_back(e.view);
        return all;
    }
    bool Room(const std::string& name, RoomView* view) const override {
        const Entry* e = Find(name);
        if (e) *view = e->view;
        return e != nullptr;
    }
    bool Get(const std::string& room, const std::string& path, std::string* json, Said* error) const override {
        const Entry* e = Find(room);
        if (!e) return Fail(error, "没有这个房间", "no such room");
        if (!e->view.online) return Fail(error, "房间离线，值未知", "the room is offline; its values are unknown");
        std::string why;
        if (!ReadProgramValue(e->record, path, json, &why)) return Fail(error, why, why);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> Values(const std::string& room) const override {
        std::vector<std::pair<std::string, std::string>> all;
        const Entry* e = Find(room);
        if (!e || !e->view.online) return all;
        for (const std::string& path : ProgramValuePaths()) {
            std::string json, why;
            ReadProgramValue(e->record, path, &json, &why);
            all.emplace_back(path, json);
        }
        return all;
    }
    void Set(const ServiceClient& client, const std::string& room, const std::string& path, ValueChange change,
             const std::string& value, Reply reply) override {
        sets.push_back(client.who + " " + room + " " + path + " " + value);
        Entry* e = Find(room);
        Said error;
        if (!client.canWrite) return reply(false, {"只读", "read-only"});
        if (!e) return reply(false, {"没有这个房间", "no such room"});
        if (!e->view.online) return reply(false, {"房间离线", "the room is offline"});
        ProgramRecord next = e->record;
        std::string why;
        if (!ChangeProgramValue(next, path, change, value, &why)) return reply(false, {why, why});
        auto apply = [this, room, path, next, reply] {
            Entry* target = Find(room);
            if (!target) return;
            Apply(*target, next);
            std::string json, why2;
            ReadProgramValue(target->record, path, &json, &why2);
            reply(true, {json, json});
        };
        if (hold) held.push_back(apply);
        else apply();
    }
    void Recall(const ServiceClient& client, const std::string& room, int program, Reply reply) override {
        Entry* e = Find(room);
        if (!client.canWrite) return reply(false, {"只读", "read-only"});
        if (!e) return reply(false, {"没有这个房间", "no such room"});
        if (program < 1 || program > STORED_PROGRAM_COUNT) return reply(false, {"程序 1..10", "program 1..10"});
        e->view.recalled = program;
        emit RoomChanged(room);
        ProgramRecord next = e->record;
        const std::string name = "P" + std::to_string(program);
        std::string why;
        ChangeProgramValue(next, "name", ValueChange::Set, name, &why);
        Apply(*e, next);
        reply(true, {std::to_string(program), std::to_string(program)});
    }
    void LogRequest(const ServiceClient& client, const std::string& request, const std::string& outcome) override {
        logged.push_back(client.who + " " + request + " " + outcome);
    }

    // As the polling would see it: the processor's own change, or a room going offline and back.
    void ChangeFromProcessor(const std::string& room, const std::string& path, const std::string& value) {
        Entry* e = Find(room);
        ProgramRecord next = e->record;
        std::string why;
        ChangeProgramValue(next, path, ValueChange::Set, value, &why);
        Apply(*e, next);
    }
    void SetOnline(const std::string& room, bool online) {
        Entry* e = Find(room);
        if (e->view.online == online) return;
        e->view.online = online;
        e->view.reason = online ? Said{} : Said{"没有应答", "did not answer"};
        emit RoomOnline(room, online);
        if (online)
            for (const auto& [path, json] : Values(room)) emit ValueChanged(room, path, json);
    }
    // Changes wait until Release while `hold` is set.
    void Release() {
        auto pending = std::move(held);
        held.clear();
        for (auto& f : pending) f();
    }

    bool hold = false;
    std::vector<std::function<void()>> held;
    std::vector<std::string> sets, logged;

private:
    struct Entry {
        RoomView view;
        ProgramRecord record{};
    };
    static std::string Name(const ProgramRecord& record) {
        std::string json, why;
        ReadProgramValue(record, "name", &json, &why);
        return json.size() >= 2 ? json.substr(1, json.size() - 2) : json;
    }
    static bool Fail(Said* error, const std::string& zh, const std::string& en) {
        *error = {zh, en};
        return false;
    }
    const Entry* Find(const std::string& name) const {
        for (const Entry& e : m_rooms)
            if (e.view.name == name) return &e;
        return nullptr;
    }
    Entry* Find(const std::string& name) {
        return const_cast<Entry*>(static_cast<const CFakeVenueService*>(this)->Find(name));
    }
    void Apply(Entry& e, const ProgramRecord& next) {
        const std::vector<std::string> changed = ChangedProgramValues(e.record, next);
        e.record = next;
        e.view.program = Name(e.record);
        for (const std::string& path : changed) {
            std::string json, why;
            ReadProgramValue(e.record, path, &json, &why);
            emit ValueChanged(e.view.name, path, json);
        }
    }

    std::vector<Entry> m_rooms;
};
