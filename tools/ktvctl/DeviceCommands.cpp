// ktvctl's device commands. Each connects as the editor does after its connect dialog (open the
// port, read the names and system items, load the live program, run the 10 ms send timer), runs
// its operation through the editor's own controller, waits for the operation's end and
// disconnects. A lost link is reported by the core's own message and leaves no output file.
#include "DeviceCommands.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Options.h"
#include "PresetInput.h"

#if KTV_WITH_QT

#include "DeviceSession.h"
#include "core/link/IdSearch.h"
#include "core/link/LineHealth.h"
#include "core/model/Language.h"
#include "core/model/Notifier.h"
#include "core/presets/FileReplace.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "platform/ConsoleOutput.h"
#include "serial/QtNetworkPort.h"
#include "serial/SerialPortList.h"
#include "venue_qt/LineSearch.h"

namespace {
#ifdef _WIN32
constexpr const char* PORT_EXAMPLE = "COM3";
constexpr const char* NO_PORTS_HINT =
    "no serial ports found (a port the system does not list opens by its name, e.g. --port COM5 or "
    "--port \\\\.\\COM10)";
#else
constexpr const char* PORT_EXAMPLE = "/dev/ttyUSB0";
constexpr const char* NO_PORTS_HINT =
    "no serial ports found (a pseudo-terminal opens by its path, e.g. --port /dev/pts/3)";
#endif

constexpr int NAME_WIDTH = 16;
constexpr const char* PART_SUFFIX = ".part";

struct DeviceArgs {
    ParsedArgs parsed;
    std::string port;
    int id = 1;
    double timeScale = 1.0;
};

// --port P [--id N] [--lang zh|en] [--timeout-scale F] plus the command's own options; no
// positional arguments.
bool ParseDeviceArgs(const CommandArgs& args, const char* command, std::vector<OptionSpec> extra, DeviceArgs* out) {
    std::vector<OptionSpec> accepted = {{"--port", "P (a device path, a port name, or sim)"},
                                        {"--id", "N (1..250)"},
                                        {"--lang", "zh|en"},
                                        {"--timeout-scale", "F (a factor such as 0.5 or 3)"}};
    accepted.insert(accepted.end(), extra.begin(), extra.end());
    if (!ParseArgs(args, accepted, &out->parsed)) return false;
    const ParsedArgs& p = out->parsed;
    if (!p.positional.empty()) {
        PrintError(std::string(command) + " takes no argument '" + Shown(p.positional[0]) + "' (see ktvctl --help)");
        return false;
    }
    if (!p.Has("--port") || p.options.at("--port").empty()) {
        PrintError(std::string(command) + " needs --port P: a serial device such as " + PORT_EXAMPLE + ", or sim");
        return false;
    }
    out->port = p.options.at("--port");
    if (!PortNameOk(out->port)) return false;
    if (p.Has("--id") && !ParseNumber(p.options.at("--id"), 1, DEVICE_ID_COUNT, &out->id)) {
        PrintError("--id needs a device ID from 1 to 250, not '" + Shown(p.options.at("--id")) + "'");
        return false;
    }
    return TimeScaleOption(p, &out->timeScale) && LanguageOption(p);
}

// A preset file named by an option, before anything goes to a processor: present, a regular
// file, of the expected kind and of exactly its size, and (unless `foreign` allows it) holding
// only values the editor can produce.
Exit CheckInputFile(const std::string& path, PresetKind kind, const char* option, bool foreign,
                    std::vector<std::uint8_t>* bytes = nullptr) {
    PresetInput input;
    if (!PresetKindFromName(path, &input.kind) || input.kind != kind) {
        PrintError(path + ": " + option + " needs " + (kind == PresetKind::AllEffects ? "an " : "a ") +
                   PresetKindName(kind) + " (" + PresetExtension(kind) + ")");
        return Exit::BadFile;
    }
    if (Exit rc = OpenPresetInput(path, &input, true); rc != Exit::Ok) return rc;
    if (!foreign)
        if (Exit rc = CheckProducible(input); rc != Exit::Ok) return rc;
    if (bytes) *bytes = std::move(input.bytes);
    return Exit::Ok;
}

std::string Name(const std::uint8_t* field) { return "\"" + PrintableName(field, NAME_WIDTH) + "\""; }

// Output files of a transfer: each written under a temporary name of this run's own, made
// exclusively beside its target, and moved into place only when every one of them is complete.
// Whatever this run made and did not move is removed; nothing else is touched.
class COutputFiles {
public:
    // A stop signal from here on lets the destructor run.
    COutputFiles() { CStopSignals::Install(); }
    ~COutputFiles() {
        std::error_code ec;
        for (const auto& f : m_files) std::filesystem::remove(PathFromUtf8(f.temp), ec);
    }
    // Checks before any transfer that the target may be written and makes the temporary file the
    // controller is to write (its name keeps the kind's extension). False after telling why.
    bool Add(const std::string& path, PresetKind kind) {
        File f;
        f.final = FixPresetExtension(path, kind);
        f.target = ReplaceTargetOf(f.final);
        std::string reason;
        std::FILE* file = nullptr;
        if (!CanReplace(f.target, &reason) ||
            !CreateFileBeside(f.target, std::string(PART_SUFFIX) + PresetExtension(kind), &f.temp, &file, &reason)) {
            PrintError(reason);
            return false;
        }
        std::fclose(file);
        m_files.push_back(f);
        return true;
    }
    const std::string& Temp(std::size_t i) const { return m_files[i].temp; }
    // A message of the core about a temporary file names the file the user asked for instead.
    std::string InUserTerms(std::string text) const {
        for (const File& f : m_files)
            for (std::size_t at; (at = text.find(f.temp)) != std::string::npos;)
                text.replace(at, f.temp.size(), f.final);
        return text;
    }
    // Moves the files into place in order, each added to `written`; false after telling why one
    // could not be.
    bool Commit(std::vector<std::string>* written) {
        while (!m_files.empty()) {
            const File& f = m_files.front();
            std::string reason;
            if (!ReplaceWith(f.temp, f.target, &reason)) {
                PrintError(reason);
                return false;
            }
            written->push_back(f.final);
            m_files.erase(m_files.begin());
        }
        return true;
    }

private:
    struct File {
        std::string final, target, temp;
    };
    std::vector<File> m_files;
};

// Passes the core's messages on in the user's terms: the files a run writes or sends under
// names of its own are named as the user knows them.
class CUserTermsNotifier : public CNotifier {
public:
    explicit CUserTermsNotifier(std::function<std::string(std::string)> inUserTerms)
        : m_inUserTerms(std::move(inUserTerms)), m_pNext(GetNotifier()) {
        SetNotifier(this);
    }
    explicit CUserTermsNotifier(const COutputFiles& files)
        : CUserTermsNotifier([&files](std::string text) { return files.InUserTerms(std::move(text)); }) {}
    ~CUserTermsNotifier() override { SetNotifier(m_pNext); }
    void ShowMessage(const std::string& text) override { m_pNext->ShowMessage(m_inUserTerms(text)); }
    bool Ask(const std::string& question) override { return m_pNext->Ask(m_inUserTerms(question)); }

private:
    std::function<std::string(std::string)> m_inUserTerms;
    CNotifier* m_pNext;
};

// The command line is the user's answer to the controller's questions: its own checks of every
// file ran before the port was opened (foreign values only with --force-foreign), and the command
// names what it replaces. Messages pass on unchanged.
class CCommandAnswersYes : public CNotifier {
public:
    CCommandAnswersYes() : m_pNext(GetNotifier()) { SetNotifier(this); }
    ~CCommandAnswersYes() override { SetNotifier(m_pNext); }
    CCommandAnswersYes(const CCommandAnswersYes&) = delete;
    CCommandAnswersYes& operator=(const CCommandAnswersYes&) = delete;
    void ShowMessage(const std::string& text) override { m_pNext->ShowMessage(text); }
    bool Ask(const std::string&) override { return true; }

private:
    CNotifier* m_pNext;
};

std::string InUserTerms(const RestoreSet& files, std::string text) {
    for (const auto& [copy, shown] : files.shownAs)
        for (std::size_t at; (at = text.find(copy)) != std::string::npos;) text.replace(at, copy.size(), shown);
    return text;
}

// The exit code for what a controller operation came to; the user has been told why already.
Exit ExitCodeOf(const OperationResult& result) {
    switch (result.outcome) {
    case Outcome::Done: return Exit::Ok;
    case Outcome::NotLinked:
    case Outcome::PortFailed: return Exit::Link;
    case Outcome::Cancelled:
    case Outcome::Failed:
    case Outcome::Refused: break;
    }
    return Exit::BadFile;
}

DeviceTarget TargetOf(const DeviceArgs& a) { return {a.port, a.id, a.timeScale}; }

// A command's saved files, one line each on stdout for scripts.
Exit PrintSaved(const SavedFiles& saved) {
    for (const std::string& f : saved.written) ConsolePrintf(stdout, "%s\n", f.c_str());
    return saved.exit;
}

} // namespace

bool ParseFactor(const std::string& text, double* value) {
    // Digits with at most one point: no sign, exponent, hexadecimal, infinity or blank.
    std::size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!(v >= MIN_TIME_SCALE) || v > MAX_TIME_SCALE) return false;
    *value = v;
    return true;
}

bool TimeScaleOption(const ParsedArgs& args, double* scale) {
    if (!args.Has("--timeout-scale") || ParseFactor(args.options.at("--timeout-scale"), scale)) return true;
    PrintError("--timeout-scale needs a factor from 0.01 to 1000, such as 0.5 or 3, not '" +
               Shown(args.options.at("--timeout-scale")) + "'");
    return false;
}

bool PortNameOk(const std::string& port) {
    CQtNetworkPort::Address address;
    if (!CQtNetworkPort::IsNetworkName(port) || CQtNetworkPort::ParseName(port, &address)) return true;
    PrintError("--port '" + Shown(port) +
               "' is not a network address: write tcp://HOST:PORT or rfc2217://HOST:PORT (PORT 1..65535; an IPv6 "
               "host in brackets)");
    return false;
}

Exit RunPorts(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {}, &parsed)) return Exit::Usage;
    if (!parsed.positional.empty()) {
        PrintError("ports takes no arguments");
        return Exit::Usage;
    }
    const std::vector<SerialPortRecord> ports = EnumerateSerialPorts();
    if (ports.empty()) PrintWarning(NO_PORTS_HINT);
    std::size_t width = 4;
    for (const SerialPortRecord& p : ports) width = std::max(width, p.portName.size());
    for (const SerialPortRecord& p : ports)
        ConsolePrintf(stdout, "%-*s  %-3s  %s\n", static_cast<int>(width), p.portName.c_str(), p.bUsb ? "usb" : "-",
                      p.description.c_str());
    // On stderr, so the listing stays one port a line for scripts.
    ConsoleWrite(stderr,
                 "serial device servers on the network: --port tcp://HOST:PORT (raw TCP) or\n"
                 "--port rfc2217://HOST:PORT (Telnet with RFC 2217, the line set to 57600 8N1 by the client)\n");
    return Exit::Ok;
}

Exit RunSearch(const CommandArgs& args) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "search", {}, &a)) return Exit::Usage;
    if (a.parsed.Has("--id")) {
        PrintError("search takes no --id: it asks every ID from 1 to 250");
        return Exit::Usage;
    }
    RunHistory history;
    const FoundIds found = SearchBus(history, a.port);
    for (int id : found.ids) ConsolePrintf(stdout, "%d\n", id);
    return found.exit;
}

FoundIds SearchBus(RunHistory& history, const std::string& port) {
    DeviceRun run(history, port, 1);
    const LineSearch search = SearchLineIds(run.session, port, [&run](int position) {
        run.session.ShowProgress(position, DEVICE_ID_COUNT);
        return true;
    });
    run.session.EndProgress();
    // A stopped search is no answer: the IDs found so far may be far from all.
    if (search.end == LineSearch::End::NotOpened || CStopSignals::Caught() != 0) return {Exit::Link, {}};
    if (search.end == LineSearch::End::Lost) {
        std::string found;
        for (int id : search.ids) found += (found.empty() ? "" : ", ") + std::to_string(id);
        if (found.empty()) found = Tr("无", "none");
        PrintError(Tr("搜索在 ", "the search on ") + Shown(port) +
                   Tr(" 上中断：连接在询问 ID ", " ended early: the connection was lost while ID ") +
                   std::to_string(search.lostAt) +
                   Tr(" 时断开（服务器关闭了连接，或设备已移除）；此前应答的 ID（",
                      " was asked (the server closed it, or "
                      "the device went away); the IDs that answered before (") +
                   found + Tr("）可能远非全部", ") may be far from all"));
        return {Exit::Link, {}};
    }
    FoundIds found{Exit::Ok, search.ids};
    if (found.ids.empty()) {
        PrintError(Tr("没有设备在 ", "no processor answered on ") + Shown(port) + Tr(" 上应答", ""));
        found.exit = Exit::Link;
    }
    return found;
}

Exit RunDeviceInfo(const CommandArgs& args) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "info", {}, &a)) return Exit::Usage;
    RunHistory history;
    DeviceRun run(history, a.port, a.id, a.timeScale);
    if (Exit rc = run.session.Connect(); rc != Exit::Ok) return rc;
    run.session.Disconnect();

    static const char* const SOURCES[] = {"?", "DVD", "BGM", "S/PDIF"};
    static const char* const BACKLIGHTS[] = {"Keep On", "25s"};
    const SystemItems& sys = run.image.system;
    // Every line in the language of the messages, the round trip's included.
    const bool zh = g_bChinese != 0;
    ConsolePrintf(stdout, zh ? "设备 %d（%s）\n" : "device %d on %s\n", a.id, Shown(a.port).c_str());
    ConsolePrintf(stdout, zh ? "当前程序 %s，效果 %s\n" : "live program %s, effect %s\n",
                  Name(run.image.Live().name).c_str(), Name(run.image.Live().effectName).c_str());
    for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n)
        ConsolePrintf(stdout, zh ? "程序 %d %s\n" : "program %d %s\n", n, Name(run.image.programs[n - 1].name).c_str());
    for (int n = FIRST_EFFECT_NUMBER; n <= LAST_EFFECT_NUMBER; ++n)
        ConsolePrintf(stdout, zh ? "效果 %d %s\n" : "effect %d %s\n", n,
                      Name(run.image.library[n - FIRST_EFFECT_NUMBER].name).c_str());
    ConsolePrintf(stdout, zh ? "音乐输入 %d（%s）\n" : "music source %d (%s)\n", sys.musicSource,
                  sys.musicSource >= 1 && sys.musicSource <= 3 ? SOURCES[sys.musicSource] : "?");
    ConsolePrintf(stdout, zh ? "背光 %d（%s）\n" : "backlight %d (%s)\n", sys.backlight,
                  sys.backlight <= 1 ? BACKLIGHTS[sys.backlight] : "?");
    ConsolePrintf(stdout,
                  zh ? "话筒最大音量 %d\n音乐最大音量 %d\n效果最大音量 %d\n"
                     : "max mic volume %d\nmax music volume %d\nmax effect volume %d\n",
                  sys.maxMicVolume, sys.maxMusicVolume, sys.maxEffectVolume);
    // Two lines of 20 characters on the processor's display.
    ConsolePrintf(stdout, zh ? "信息 \"%s\" \"%s\"\n" : "information \"%s\" \"%s\"\n",
                  PrintableName(run.image.deviceInfo, 21).c_str(),
                  PrintableName(run.image.deviceInfo + 20, 21).c_str());
    // The line's quality during this session: what the receiver had to drop.
    const ReceiveDiscards& d = run.controller.Link().Discards();
    ConsolePrintf(stdout,
                  zh ? "线路 丢弃 %d 帧（结束标记 %d，校验和 %d，超长 %d，地址 %d，不对应 %d，其他 %d）\n"
                     : "line %d frames dropped (end mark %d, checksum %d, over-long %d, address %d, unmatched %d, "
                       "other %d)\n",
                  d.Total(), d.badEnd, d.badChecksum, d.overLong, d.wrongAddress, d.unmatched, d.unknown);
    ConsolePrintf(stdout, "%s\n", LineHealthText(MeasureLineHealth(run.controller.Link().RoundTrip(), d)).c_str());
    return Exit::Ok;
}

Exit RunRead(const CommandArgs& args) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "read", {{"--out", "FILE.DataFile"}}, &a)) return Exit::Usage;
    if (!a.parsed.Has("--out")) {
        PrintError("read needs --out FILE.DataFile");
        return Exit::Usage;
    }
    RunHistory history;
    return PrintSaved(SaveLiveProgram(history, TargetOf(a), a.parsed.options.at("--out")));
}

SavedFiles SaveLiveProgram(RunHistory& history, const DeviceTarget& target, const std::string& outPath) {
    SavedFiles result;
    COutputFiles out;
    if (!out.Add(outPath, PresetKind::Program)) return {Exit::BadFile, {}};
    DeviceRun run(history, target.port, target.id, target.timeScale);
    if (Exit rc = run.session.Connect(); rc != Exit::Ok) return {rc, {}};
    CUserTermsNotifier messages(out);
    const OperationResult saved = run.controller.SavePresetFile(PresetKind::Program, out.Temp(0));
    run.session.Disconnect();
    result.exit = ExitCodeOf(saved);
    if (result.exit == Exit::Ok && !out.Commit(&result.written)) result.exit = Exit::BadFile;
    return result;
}

Exit RunBackup(const CommandArgs& args) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "backup", {{"--programs", "FILE.ALLDataFile"}, {"--effects", "FILE.ALLEffFile"}}, &a))
        return Exit::Usage;
    auto option = [&](const char* name) {
        return a.parsed.Has(name) ? std::optional<std::string>(a.parsed.options.at(name)) : std::nullopt;
    };
    const std::optional<std::string> programs = option("--programs"), effects = option("--effects");
    if (!programs && !effects) {
        PrintError("backup needs --programs FILE.ALLDataFile, --effects FILE.ALLEffFile or both");
        return Exit::Usage;
    }
    RunHistory history;
    return PrintSaved(SaveStoredSets(history, TargetOf(a), programs, effects));
}

SavedFiles SaveStoredSets(RunHistory& history, const DeviceTarget& target, const std::optional<std::string>& programs,
                          const std::optional<std::string>& effects) {
    SavedFiles result;
    COutputFiles out;
    if (programs && !out.Add(*programs, PresetKind::AllPrograms)) return {Exit::BadFile, {}};
    if (effects && !out.Add(*effects, PresetKind::AllEffects)) return {Exit::BadFile, {}};
    DeviceRun run(history, target.port, target.id, target.timeScale);
    if (Exit rc = run.session.Connect(); rc != Exit::Ok) return {rc, {}};
    CDeviceSession& s = run.session;
    CUserTermsNotifier messages(out);
    struct Part {
        bool wanted;
        PresetKind kind;
        const char* what;
    };
    const Part parts[] = {{programs.has_value(), PresetKind::AllPrograms, "stored programs 1..10"},
                          {effects.has_value(), PresetKind::AllEffects, "effects 11..20"}};
    std::size_t file = 0;
    for (const Part& part : parts) {
        if (!part.wanted) continue;
        const int written = s.FilesWritten(true), failed = s.FilesWritten(false);
        if (Exit rc = ExitCodeOf(run.controller.SavePresetFile(part.kind, out.Temp(file++))); rc != Exit::Ok)
            return {rc, {}};
        if (!s.Wait([&] { return s.FilesWritten(true) > written || s.FilesWritten(false) > failed; }, part.what))
            return {Exit::Link, {}};
        if (s.FilesWritten(false) > failed) return {Exit::BadFile, {}};
    }
    s.Disconnect();
    if (!out.Commit(&result.written)) result.exit = Exit::BadFile;
    return result;
}

Exit RunRestore(const CommandArgs& args, RunHistory& history, SentRestore* sent) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "restore",
                         {{"--programs", "FILE.ALLDataFile"},
                          {"--effects", "FILE.ALLEffFile"},
                          {"--live", "FILE.DataFile"},
                          {"--force-foreign", nullptr}},
                         &a))
        return Exit::Usage;
    auto option = [&](const char* name) {
        return a.parsed.Has(name) ? std::optional<std::string>(a.parsed.options.at(name)) : std::nullopt;
    };
    const RestoreSet files{option("--programs"), option("--effects"), option("--live")};
    if (!files.programs && !files.effects && !files.live) {
        PrintError(
            "restore needs --programs FILE.ALLDataFile, --effects FILE.ALLEffFile, --live FILE.DataFile or several");
        return Exit::Usage;
    }
    *sent = {TargetOf(a), files};
    return SendRestoreSet(history, sent->target, files, a.parsed.Has("--force-foreign"));
}

Exit SendRestoreSet(RunHistory& history, const DeviceTarget& target, const RestoreSet& files, bool foreign) {
    struct Step {
        const std::optional<std::string>& path;
        const char* option;
        PresetKind kind;
    };
    const Step steps[] = {{files.programs, "--programs", PresetKind::AllPrograms},
                          {files.effects, "--effects", PresetKind::AllEffects},
                          {files.live, "--live", PresetKind::Program}};
    std::vector<std::uint8_t> live;
    for (const Step& step : steps) {
        if (!step.path) continue;
        // Every file is checked before the port is opened.
        if (Exit rc = CheckInputFile(*step.path, step.kind, step.option, foreign,
                                     step.kind == PresetKind::Program ? &live : nullptr);
            rc != Exit::Ok)
            return rc;
    }
    // A program file loaded as the live program leaves the processor's effect as it was; the
    // record's own effect (name and block) follows as an effect file, so that the processor then
    // holds the whole record and a read-back or a diff compares all of it.
    CScratchFolder scratch;
    std::string liveEffect;
    if (!live.empty()) {
        liveEffect = scratch.File("live.EffFile");
        const std::span<const std::uint8_t> effect(live.data() + offsetof(ProgramRecord, effectName),
                                                   EFFECT_RECORD_SIZE);
        std::string reason;
        if (!scratch.Ok() || !WriteNewFileSynced(liveEffect, effect, &reason)) {
            PrintError(reason.empty() ? "no temporary folder for the live effect" : reason);
            return Exit::BadFile;
        }
    }
    DeviceRun run(history, target.port, target.id, target.timeScale);
    CUserTermsNotifier messages([&files](std::string text) { return InUserTerms(files, std::move(text)); });
    if (Exit rc = run.session.Connect(); rc != Exit::Ok) return rc;
    CDeviceSession& s = run.session;
    auto send = [&](PresetKind kind, const std::string& path, const std::string& shown) {
        // Each upload ends with a frame whose acknowledgement announces the finished download.
        const int done = s.TransferResults(1);
        CKTVCommand& link = run.controller.Link();
        const int before = link.QueueCount();
        const CCommandAnswersYes answers;
        if (Exit rc = ExitCodeOf(run.controller.LoadPresetFile(kind, path)); rc != Exit::Ok) return rc;
        // An effect goes out unmarked, as an edit does; marking its last frame as the end of a
        // batch makes its acknowledgement announce itself.
        if (link.QueueCount() > before)
            const_cast<CSendData&>(link.Queue().At(link.QueueCount() - 1)).notifyDown = true;
        return s.Wait([&] { return s.TransferResults(1) > done; }, "the acknowledgement of " + shown) ? Exit::Ok
                                                                                                      : Exit::Link;
    };
    for (const Step& step : steps) {
        if (!step.path) continue;
        const std::string& path = *step.path;
        const std::string shown = InUserTerms(files, path);
        if (Exit rc = send(step.kind, path, shown); rc != Exit::Ok) return rc;
        if (step.kind == PresetKind::Program)
            if (Exit rc = send(PresetKind::Effect, liveEffect, "the effect of " + shown); rc != Exit::Ok) return rc;
    }
    s.Disconnect();
    return Exit::Ok;
}

Exit RunSetId(const CommandArgs& args) {
    DeviceArgs a;
    if (!ParseDeviceArgs(args, "set-id", {{"--new", "M (1..250)"}}, &a)) return Exit::Usage;
    int newId = 0;
    if (!a.parsed.Has("--new") || !ParseNumber(a.parsed.options.at("--new"), 1, DEVICE_ID_COUNT, &newId)) {
        PrintError("set-id needs --new M, the new device ID from 1 to 250" +
                   (a.parsed.Has("--new") ? ", not '" + Shown(a.parsed.options.at("--new")) + "'" : std::string()));
        return Exit::Usage;
    }
    RunHistory history;
    DeviceRun run(history, a.port, a.id, a.timeScale);
    if (Exit rc = run.session.Connect(); rc != Exit::Ok) return rc;
    CDeviceSession& s = run.session;
    if (newId != a.id) {
        CKTVCommand& link = run.controller.Link();
        const int before = link.QueueCount();
        run.controller.ApplyDeviceChoice(0, newId);
        if (link.QueueCount() > before) {
            // The ID frame goes out unmarked; marking it as the end of a batch makes its
            // acknowledgement announce itself.
            const_cast<CSendData&>(link.Queue().At(link.QueueCount() - 1)).notifyDown = true;
        }
        const int done = s.TransferResults(1);
        if (!s.Wait([&] { return s.TransferResults(1) > done; }, "the acknowledgement of the new ID"))
            return Exit::Link;
        // Every frame after the ID frame carries the new ID: one answered level poll shows the
        // processor listens to it.
        const int meters = s.MeterUpdates();
        if (!s.Wait([&] { return s.MeterUpdates() > meters; }, "a level reading under the new ID")) return Exit::Link;
    }
    s.Disconnect();
    ConsolePrintf(stdout, "device ID %d -> %d\n", a.id, newId);
    return Exit::Ok;
}

#endif // KTV_WITH_QT

Exit RunInfoCommand(const CommandArgs& args) {
    for (const std::string& arg : args) {
        if (arg != "--port" && arg.rfind("--port=", 0) != 0) continue;
#if KTV_WITH_QT
        return RunDeviceInfo(args);
#else
        PrintError("info --port needs a ktvctl built with Qt (the serial port)");
        return Exit::Usage;
#endif
    }
    return RunInfo(args);
}
