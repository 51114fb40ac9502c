// ktvctl venue: a venue file's rooms, served by the venue engine (core/venue) over the lines of
// src/venue_qt, with a table or JSON lines on stdout and a progress line per room on a terminal.
#include "VenueRoomsCommand.h"

#if KTV_WITH_QT

#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "DeviceCommands.h"
#include "DeviceSession.h"
#include "Options.h"
#include "core/model/Language.h"
#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "core/venue/VenueEngine.h"
#include "platform/ConsoleOutput.h"
#include "serial/QtNetworkPort.h"
#include "serial/StopSignals.h"
#include "venue_qt/LineSearch.h"
#include "venue_qt/QtVenueLine.h"
#include "venue_qt/VenueLock.h"

namespace {

using Json = nlohmann::ordered_json;

int g_argc = 1;
char g_argv0[] = "ktvctl";
char* g_argv[] = {g_argv0, nullptr};

// Columns of the terminal a text takes: East Asian wide characters two, others one.
std::size_t Columns(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        unsigned cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        n += (cp >= 0x1100 && (cp <= 0x115F || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                               (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
                               (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000))
                 ? 2
                 : 1;
        i += len;
    }
    return n;
}

std::string OutcomeText(RoomOutcome o) {
    switch (o) {
    case RoomOutcome::Done: return Tr("完成", "done");
    case RoomOutcome::Differs: return Tr("有差异", "differs");
    case RoomOutcome::Absent: return Tr("离线", "absent");
    case RoomOutcome::Failed: return Tr("失败", "failed");
    case RoomOutcome::Cancelled: return Tr("已取消", "cancelled");
    }
    return "?";
}

bool ParseOperation(const std::string& word, VenueOperation* op) {
    for (VenueOperation o : {VenueOperation::Status, VenueOperation::Drift, VenueOperation::Backup,
                             VenueOperation::Push, VenueOperation::Undo})
        if (word == VenueOperationName(o)) {
            *op = o;
            return true;
        }
    return false;
}

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// A progress line per room on a terminal: the engine calls from its workers.
class CTerminalProgress : public CVenueObserver {
public:
    CTerminalProgress(std::size_t total, bool tty) : m_total(total), m_tty(tty) {}
    void RoomFinished(const RoomResult& r) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_done;
        if (!m_tty) return;
        ConsolePrintf(stderr, "[%zu/%zu] %s  %s%s%s\n", m_done, m_total, Shown(r.room).c_str(),
                      OutcomeText(r.outcome).c_str(), r.reason.empty() ? "" : "  ", Shown(r.reason).c_str());
        ConsoleFlush();
    }

private:
    std::mutex m_mutex;
    std::size_t m_total, m_done = 0;
    bool m_tty;
};

Json ResultJson(const VenueRoom& room, const RoomResult& r) {
    Json j = {{"room", r.room},
              {"area", room.area},
              {"port", room.port},
              {"id", room.id},
              {"operation", VenueOperationName(r.operation)},
              {"result", RoomOutcomeName(r.outcome)},
              {"reason", r.reason},
              {"time", r.time}};
    if (!r.deviceInfo.empty()) j["device_info"] = r.deviceInfo;
    if (!r.liveName.empty()) j["live_program"] = r.liveName;
    if (!r.health.empty()) j["health"] = r.health;
    if (!r.lastSeen.empty()) j["last_seen"] = r.lastSeen;
    if (r.operation == VenueOperation::Drift || !r.differences.empty()) {
        Json list = Json::array();
        for (const VenueDifference& d : r.differences)
            list.push_back({{"record", d.record},
                            {"channel", d.channel},
                            {"parameter", d.parameter},
                            {"reference", d.reference},
                            {"room", d.room}});
        j["differences"] = std::move(list);
    }
    if (!r.backup.empty()) j["backup"] = r.backup;
    j["differs_from_reference"] = r.differsFromReference;
    return j;
}

void PrintTable(const Venue& venue, const std::vector<const VenueRoom*>& rooms, const std::vector<RoomResult>& results,
                VenueOperation op) {
    std::vector<std::string> head = {Tr("房间", "room"), Tr("区域", "area"), Tr("端口/ID", "port/ID"),
                                     Tr("结果", "result")};
    switch (op) {
    case VenueOperation::Status:
        head.insert(head.end(), {Tr("设备信息", "device"), Tr("当前程序", "live program"), Tr("线路", "line"),
                                 Tr("最后应答", "last seen")});
        break;
    case VenueOperation::Drift: head.push_back(Tr("差异数", "differences")); break;
    case VenueOperation::Backup:
    case VenueOperation::Undo: head.push_back(Tr("备份", "backup")); break;
    case VenueOperation::Push:
        head.insert(head.end(), {Tr("推送前备份", "pre-push backup"), Tr("与参考不同", "differs")});
        break;
    }
    head.push_back(Tr("原因", "reason"));
    std::vector<std::vector<std::string>> rows = {head};
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RoomResult& r = results[i];
        std::vector<std::string> row = {Shown(r.room), Shown(rooms[i]->area),
                                        Shown(rooms[i]->port) + " " + std::to_string(rooms[i]->id),
                                        OutcomeText(r.outcome)};
        switch (op) {
        case VenueOperation::Status:
            row.insert(row.end(), {Shown(r.deviceInfo), r.liveName, r.health, r.lastSeen});
            break;
        case VenueOperation::Drift: row.push_back(std::to_string(r.differences.size())); break;
        case VenueOperation::Backup:
        case VenueOperation::Undo: row.push_back(Shown(r.backup)); break;
        case VenueOperation::Push:
            row.insert(row.end(), {Shown(r.backup), r.differsFromReference ? Tr("是", "yes") : Tr("否", "no")});
            break;
        }
        row.push_back(Shown(r.reason));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], Columns(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(width[c] - Columns(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        ConsolePrintf(stdout, "%s\n", line.c_str());
    }
    // Drift: the values themselves, as diff names them.
    for (const RoomResult& r : results) {
        if (r.differences.empty()) continue;
        ConsolePrintf(stdout, "\n%s:\n", Shown(r.room).c_str());
        for (const VenueDifference& d : r.differences)
            ConsolePrintf(stdout, "  %s  %s  %s  %s -> %s\n", d.record.c_str(), d.channel.c_str(), d.parameter.c_str(),
                          d.reference.c_str(), d.room.c_str());
    }
    (void)venue;
}

Exit RunInit(const CommandArgs& rest) {
    // --port may come several times.
    std::vector<std::string> ports;
    CommandArgs others;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--port" && i + 1 < rest.size()) ports.push_back(rest[++i]);
        else if (rest[i].rfind("--port=", 0) == 0) ports.push_back(rest[i].substr(7));
        else others.push_back(rest[i]);
    }
    ParsedArgs a;
    if (!ParseArgs(others, {{"--out", "VENUE.json"}, {"--name", "TEXT"}, {"--force", nullptr}, {"--lang", "zh|en"}},
                   &a) ||
        !LanguageOption(a))
        return Exit::Usage;
    if (ports.empty() || !a.Has("--out") || !a.positional.empty()) {
        PrintError(Tr("用法：ktvctl venue init --port P [--port Q ...] --out VENUE.json [--name 名称] [--force]",
                      "usage: ktvctl venue init --port P [--port Q ...] --out VENUE.json [--name NAME] [--force]"));
        return Exit::Usage;
    }
    for (const std::string& p : ports)
        if (!PortNameOk(p)) return Exit::Usage;
    const std::string out = a.options.at("--out");
    if (PathKindOf(out) != PathKind::Missing && !a.Has("--force")) {
        PrintError(out + Tr(" 已存在；加 --force 才会覆盖", " exists; --force replaces it"));
        return Exit::BadFile;
    }
    Venue venue;
    venue.name = a.Has("--name") ? a.options.at("--name") : Utf8FromPath(PathFromUtf8(out).stem());
    RunHistory history;
    Exit rc = Exit::Ok;
    for (const std::string& port : ports) {
        const FoundIds found = SearchBus(history, port);
        if (CStopSignals::Caught() != 0) return Exit::Link;
        if (found.exit != Exit::Ok) rc = found.exit;
        AddFoundRooms(venue, port, found.ids);
        const std::string n = std::to_string(found.ids.size());
        ConsoleWrite(stderr,
                     (g_bChinese ? Shown(port) + " 上找到 " + n + " 台处理器\n"
                                 : "found " + n + (found.ids.size() == 1 ? " processor on " : " processors on ") +
                                       Shown(port) + "\n")
                         .c_str());
    }
    if (venue.rooms.empty()) {
        PrintError(Tr("没有找到处理器；未写入场所文件", "no processor found; no venue file was written"));
        return Exit::Link;
    }
    const std::string text = VenueText(venue);
    std::string reason;
    if (WriteFileAtomically(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &reason) !=
        PresetResult::Ok) {
        PrintError(reason);
        return Exit::BadFile;
    }
    ConsolePrintf(stdout, "%s\n", out.c_str());
    return rc;
}

} // namespace

Exit RunVenue(const CommandArgs& args) {
    if (args.empty()) {
        PrintError(Tr("venue 需要 init、status、drift、backup、push 或 undo",
                      "venue needs init, status, drift, backup, push or undo"));
        return Exit::Usage;
    }
    if (args[0] == "init") return RunInit(CommandArgs(args.begin() + 1, args.end()));
    VenueOperation op{};
    if (!ParseOperation(args[0], &op)) {
        PrintError(
            Tr("未知的 venue 子命令 '", "unknown venue command '") + Shown(args[0]) +
            Tr("'（可用：init、status、drift、backup、push、undo）", "' (init, status, drift, backup, push, undo)"));
        return Exit::Usage;
    }
    ParsedArgs a;
    if (!ParseArgs(CommandArgs(args.begin() + 1, args.end()),
                   {{"--rooms", "NAME,..."},
                    {"--area", "AREA"},
                    {"--parallel", "N (1..64)"},
                    {"--retry-failed", nullptr},
                    {"--format", "text|json"},
                    {"--lang", "zh|en"},
                    {"--timeout-scale", "F"}},
                   &a) ||
        !LanguageOption(a))
        return Exit::Usage;
    std::string format;
    if (!ChoiceOption(a, "--format", {"text", "json"}, &format)) return Exit::Usage;
    double scale = 1.0;
    if (!TimeScaleOption(a, &scale)) return Exit::Usage;
    if (a.positional.size() != 1) {
        PrintError(std::string("venue ") + args[0] +
                   Tr(" 需要一个场所文件 VENUE.json", " needs one venue file VENUE.json"));
        return Exit::Usage;
    }
    VenueRunOptions options;
    options.operation = op;
    if (a.Has("--rooms")) options.rooms = SplitNames(a.options.at("--rooms"));
    if (a.Has("--area")) options.area = a.options.at("--area");
    options.retryFailed = a.Has("--retry-failed");
    if (a.Has("--parallel") && !ParseNumber(a.options.at("--parallel"), 1, 64, &options.parallel)) {
        PrintError(Tr("--parallel 需要 1 到 64 的数，而非 '", "--parallel needs a number from 1 to 64, not '") +
                   Shown(a.options.at("--parallel")) + "'");
        return Exit::Usage;
    }

    // Everything about the file is checked before any port opens.
    Venue venue;
    std::string error;
    if (!LoadVenue(a.positional[0], &venue, &error)) {
        PrintError(error);
        return Exit::BadFile;
    }
    for (std::size_t i = 0; i < venue.rooms.size(); ++i) {
        CQtNetworkPort::Address address;
        const std::string& port = venue.rooms[i].port;
        if (CQtNetworkPort::IsNetworkName(port) && !CQtNetworkPort::ParseName(port, &address)) {
            PrintError(a.positional[0] + ": /rooms/" + std::to_string(i) +
                       "/port: " + Tr("不是网络地址：", "not a network address: ") + Shown(port) +
                       Tr("（应为 tcp://主机:端口 或 rfc2217://主机:端口）",
                          " (write tcp://HOST:PORT or rfc2217://HOST:PORT)"));
            return Exit::BadFile;
        }
    }

    std::unique_ptr<QCoreApplication> app;
    CStopSignals::Install();
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(g_argc, g_argv);

    // One run per venue at a time: a second waits, then refuses.
    CVenueLock lock(venue.folder);
    long holder = 0;
    std::string holderCommand, reason;
    const int waitMs = static_cast<int>(VENUE_LOCK_WAIT_MS * scale);
    switch (lock.Take(waitMs, std::string("venue ") + args[0], &holder, &holderCommand, &reason, TellWaiting)) {
    case LockTake::Taken: break;
    case LockTake::Stopped: return Exit::Link;
    case LockTake::Unwritable:
    case LockTake::Refused: PrintError(reason); return Exit::BadFile;
    case LockTake::Held:
        PrintError(venue.folder + Tr(" 被进程 ", " is held by process ") + std::to_string(holder) +
                   (holderCommand.empty() ? "" : " (" + Shown(holderCommand) + ")") +
                   Tr(" 占用；请在它结束后重试", "; try again once it has finished"));
        return Exit::Held;
    }

    CVenueEngine engine(venue, [scale](const std::string& port) { return MakeQtVenueLine(port, scale); });
    std::vector<const VenueRoom*> rooms;
    if (!engine.Select(options, &rooms, &error)) {
        PrintError(error);
        return Exit::Usage;
    }
    if (rooms.empty()) {
        PrintWarning(Tr("没有需要重试的房间：所选房间上次均未失败或离线",
                        "nothing to retry: no selected room failed or was absent last time"));
        return Exit::Ok;
    }
    // Ctrl-C (or SIGTERM, SIGHUP) cancels the run: every line finishes its frame in flight.
    std::atomic<bool> cancel{false}, finished{false};
    std::thread watcher([&] {
        while (!finished) {
            if (CStopSignals::Caught() != 0) cancel = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CTerminalProgress progress(rooms.size(), ::isatty(STDERR_FILENO) != 0);
    std::vector<RoomResult> results;
    const bool ran = engine.Run(options, &progress, cancel, &results, &error);
    finished = true;
    watcher.join();
    if (!ran) {
        PrintError(error);
        return Exit::BadFile;
    }
    if (format == "json") {
        for (std::size_t i = 0; i < results.size(); ++i)
            ConsolePrintf(
                stdout, "%s\n",
                ResultJson(*rooms[i], results[i]).dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
        PrintTable(venue, rooms, results, op);
    }
    bool failed = false, differs = false;
    for (const RoomResult& r : results) {
        failed = failed || (r.outcome != RoomOutcome::Done && r.outcome != RoomOutcome::Differs);
        differs = differs || r.outcome == RoomOutcome::Differs;
    }
    return failed ? Exit::Link : differs ? Exit::Drift : Exit::Ok;
}

#endif
