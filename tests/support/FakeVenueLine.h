// Processors held in memory behind the venue engine's line interface, for the venue window's
// tests and bench: each room answers as its behaviour says (present, absent, failing, slow until
// released or cancelled, or holding a program that differs from the reference).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/FieldTable.h"
#include "core/presets/PresetFile.h"
#include "core/venue/VenueLine.h"
#include "support/FileBytes.h"

enum class FakeRoom { Present, Absent, Failing, Slow, Differing };

// A processor's memory; `micTag` is the code of the microphone's volume, which the parameter
// report names.
inline RoomImage FakeRoomImage(std::uint8_t micTag) {
    ParameterImage image{};
    image.Init();
    RoomImage r;
    auto bytes = [&](PresetKind kind) {
        const auto span = PresetImageBytes(image, kind);
        return std::vector<std::uint8_t>(span.begin(), span.end());
    };
    // The live program as the editor writes it: a fresh image holds codes the editor never
    // produces, which a push refuses to send.
    r.live = Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    r.programs = bytes(PresetKind::AllPrograms);
    r.effects = bytes(PresetKind::AllEffects);
    r.system = image.system;
    r.live[offsetof(ProgramRecord, mic) + static_cast<std::size_t>(FindField(FieldBlock::Mic, "volume_db")->offset)] =
        micTag;
    r.deviceInfo = "Fake processor";
    return r;
}

struct FakeVenueBus {
    static constexpr std::uint8_t kReferenceTag = 7;
    static constexpr std::uint8_t kDifferingTag = 9;

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::pair<std::string, int>, RoomImage> memory;
    std::map<std::pair<std::string, int>, FakeRoom> behaviour;
    bool released = false;         // slow rooms go on
    int slowWaiting = 0;           // calls of slow rooms waiting now
    int callDelayMs = 0;           // every call takes this long (a line's time on the wire)
    std::vector<std::string> sent; // "port id" of every write

    void Add(const std::string& port, int id, FakeRoom how) {
        std::lock_guard<std::mutex> hold(mutex);
        behaviour[{port, id}] = how;
        memory[{port, id}] = FakeRoomImage(how == FakeRoom::Differing ? kDifferingTag : kReferenceTag);
    }
    void Set(const std::string& port, int id, FakeRoom how) {
        std::lock_guard<std::mutex> hold(mutex);
        behaviour[{port, id}] = how;
    }
    void Release() {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
        changed.notify_all();
    }
    int SlowWaiting() {
        std::lock_guard<std::mutex> hold(mutex);
        return slowWaiting;
    }
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> hold(mutex);
        return sent;
    }
};

class CFakeVenueLine : public CVenueLine {
public:
    CFakeVenueLine(FakeVenueBus& bus, std::string port) : m_bus(bus), m_port(std::move(port)) {}
    LineResult Open(const std::atomic<bool>&) override { return {}; }

    LineResult Read(int id, unsigned parts, RoomImage* image, const std::atomic<bool>& cancel,
                    const std::function<void(int)>& progress) override {
        if (progress) progress(0);
        std::unique_lock<std::mutex> hold(m_bus.mutex);
        if (LineResult r = Answer(hold, id, cancel); !r.Ok()) return r;
        const RoomImage& m = m_bus.memory[{m_port, id}];
        *image = {};
        image->live = m.live;
        if (parts & ROOM_PROGRAMS) image->programs = m.programs;
        if (parts & ROOM_EFFECTS) image->effects = m.effects;
        image->system = m.system;
        image->deviceInfo = m.deviceInfo;
        hold.unlock();
        if (progress) progress(1000);
        return {};
    }

    LineResult Write(int id, unsigned parts, const RoomImage& image, const std::atomic<bool>& cancel,
                     const std::function<void(int)>& progress) override {
        if (progress) progress(0);
        std::unique_lock<std::mutex> hold(m_bus.mutex);
        if (LineResult r = Answer(hold, id, cancel); !r.Ok()) return r;
        m_bus.sent.push_back(m_port + " " + std::to_string(id));
        RoomImage& m = m_bus.memory[{m_port, id}];
        if (parts & ROOM_PROGRAMS) m.programs = image.programs;
        if (parts & ROOM_EFFECTS)
            std::copy(image.effects.begin(), image.effects.begin() + ALL_EFFECTS_LOAD_SIZE, m.effects.begin());
        if (parts & ROOM_LIVE) {
            // The processor keeps its name and holds the volumes to its ceilings.
            ProgramRecord rec;
            std::memcpy(&rec, image.live.data(), sizeof rec);
            std::memcpy(rec.name, m.live.data(), sizeof rec.name);
            ClampProgramVolumes(rec, m.system);
            std::memcpy(m.live.data(), &rec, sizeof rec);
        }
        hold.unlock();
        if (progress) progress(1000);
        return {};
    }
    void Close() override {}

private:
    // The room's answer before any data moves: a slow room waits for Release() or the cancel flag
    // (its frame in flight then finishes and nothing more is sent).
    LineResult Answer(std::unique_lock<std::mutex>& hold, int id, const std::atomic<bool>& cancel) {
        if (m_bus.callDelayMs > 0) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_bus.callDelayMs));
            hold.lock();
        }
        if (cancel) return {LineOutcome::Cancelled, "cancelled"};
        switch (m_bus.behaviour[{m_port, id}]) {
        case FakeRoom::Absent: return {LineOutcome::Absent, "no answer"};
        case FakeRoom::Failing: return {LineOutcome::Failed, "damaged frames"};
        case FakeRoom::Slow:
            ++m_bus.slowWaiting;
            m_bus.changed.notify_all();
            while (!m_bus.released && !cancel) m_bus.changed.wait_for(hold, std::chrono::milliseconds(5));
            --m_bus.slowWaiting;
            if (!m_bus.released) return {LineOutcome::Cancelled, "cancelled"};
            break;
        case FakeRoom::Present:
        case FakeRoom::Differing: break;
        }
        return {};
    }

    FakeVenueBus& m_bus;
    std::string m_port;
};
