// Each room's work is one session of the editor's own controller (connect, read or send, wait
// for the last acknowledgement, disconnect), as ktvctl's single-processor commands run it, on the
// line's thread with an image of its own, so nothing of one room can end up in another's.
#include "venue_qt/QtVenueLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/LineHealth.h"
#include "core/model/Language.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"
#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"
#include "core/venue/VenueFile.h"
#include "serial/QtLinkDriver.h"
#include "serial/QtLinkPort.h"
#include "serial/QtNetworkPort.h"
#include "serial/StopSignals.h"

namespace {

// A session waits while answers keep coming and gives up when none has come for this many of the
// link's resend times (each following the measured round trip).
constexpr int STALL_RESEND_TIMES = 4;
// A serial device server takes a while to let go of the device after a client has gone.
constexpr int SERVER_RELEASE_MS = 500;

// The core's messages on the line's thread become the room's reason. Questions are answered yes:
// the engine has checked what it sends (the backups by their checksums, the references by kind
// and size), and the pre-push backup of a room holding values the editor cannot produce must go
// back as it was.
class CCapture : public CNotifier {
public:
    CCapture() { SetNotifier(this); }
    ~CCapture() override { SetNotifier(nullptr); }
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
    // A message box's line breaks become a reason of one line.
    void ShowMessage(const std::string& text) override {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        m_messages.push_back(line);
    }
    bool Ask(const std::string&) override { return true; }
    std::string Said(const std::string& otherwise) const {
        std::string all;
        for (const std::string& m : m_messages) all += (all.empty() ? "" : "; ") + m;
        return all.empty() ? otherwise : all;
    }

private:
    std::vector<std::string> m_messages;
};

class CLineDriver : public CQtLinkDriver {
public:
    using CQtLinkDriver::CQtLinkDriver;
    void SetProgress(int range, int pos) override {
        m_range = range;
        m_pos = pos;
        Report();
    }
    void AdvanceProgress() override {
        if (m_pos < m_range) ++m_pos;
        Report();
    }
    std::function<void(int)> progress;

private:
    void Report() {
        if (progress && m_range > 0) progress(static_cast<int>(1000LL * m_pos / m_range));
    }
    int m_range = 0, m_pos = 0;
};

// When each server was last let go of, by any line of this process (a run reads reference rooms
// with lines of their own before the rooms themselves, and a window runs one operation after
// another): the next session on the same server waits until it has had time to let go.
struct ServerClose {
    std::chrono::steady_clock::time_point at;
    double roundTripMs = 0;
};
std::mutex g_closesMutex;
std::map<std::string, ServerClose> g_closes;

void ServerClosed(const std::string& port, double roundTripMs) {
    std::lock_guard<std::mutex> hold(g_closesMutex);
    g_closes[LineKeyOf(port)] = {std::chrono::steady_clock::now(), roundTripMs};
}

qint64 ServerFreeInMs(const std::string& port) {
    std::lock_guard<std::mutex> hold(g_closesMutex);
    const auto it = g_closes.find(LineKeyOf(port));
    if (it == g_closes.end()) return 0;
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - it->second.at).count();
    return static_cast<qint64>(it->second.roundTripMs) + SERVER_RELEASE_MS - since;
}

// The run's cancel flag, or a stop signal the flag has not caught up with yet (a network port
// refuses to open once one came, which must read as cancelled, not as a failure).
bool Stopping(const std::atomic<bool>& cancel) { return cancel.load() || CStopSignals::Caught() != 0; }

const char* CancelledText() { return Tr("已取消（正在传送的帧已完成）", "cancelled (the frame in flight finished)"); }

// A room session's view of the line's port. Opening it keeps the connection the line holds, and
// closing it leaves that connection to the next room of the line, so rooms on one bus do not each
// connect to the server and wait for it to let go of the last one; the line closes it when its
// rooms are done.
class CKeptPort : public CPortBase {
public:
    explicit CKeptPort(CPortBase& line) : m_line(line) {
        m_line.SetReadyReadHandler([this] { NotifyReadyRead(); });
        m_line.SetFatalErrorHandler([this](int code) { ReportFatalError(code); });
    }
    ~CKeptPort() override {
        m_line.SetReadyReadHandler(nullptr);
        m_line.SetFatalErrorHandler(nullptr);
    }
    CKeptPort(const CKeptPort&) = delete;
    CKeptPort& operator=(const CKeptPort&) = delete;

    int Open(const std::string& name) override {
        RearmFatalError();
        return m_line.IsOpen() ? PORT_OK : m_line.Open(name);
    }
    void Close() override {}
    bool IsOpen() const override { return m_line.IsOpen(); }
    int Write(const std::uint8_t* data, int len, int timeoutMs) override { return m_line.Write(data, len, timeoutMs); }
    int Read(std::uint8_t* buf, int max, int timeoutMs) override { return m_line.Read(buf, max, timeoutMs); }
    void Purge() override { m_line.Purge(); }
    std::string OpenFailureReason() const override { return m_line.OpenFailureReason(); }
    std::string FailureReason() const override { return m_line.FailureReason(); }
    long long OverflowBytes() const override { return m_line.OverflowBytes(); }

private:
    CPortBase& m_line;
};

ParameterImage FreshImage() {
    ParameterImage image{};
    image.Init();
    return image;
}

// One room's session: the objects of one connection, built and torn down in this order.
struct Session {
    Session() : image(FreshImage()), data(image, link), controller(data, view), driver(controller) {}
    ~Session() { driver.Controller().DisconnectDevice(); }
    ParameterImage image;
    LinkState link;
    EditorViewState view;
    CKTV_Data data;
    CLinkController controller;
    CLineDriver driver;
    CCapture capture;
};

std::vector<std::uint8_t> Bytes(ParameterImage& image, PresetKind kind) {
    const std::span<std::uint8_t> span = PresetImageBytes(image, kind);
    return {span.begin(), span.end()};
}

class CQtVenueLine : public CVenueLine {
public:
    CQtVenueLine(std::string port, double timeScale) : m_port(std::move(port)), m_scale(timeScale) {
        m_thread.setObjectName(QStringLiteral("venue line"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~CQtVenueLine() override {
        Close();
        m_thread.quit();
        m_thread.wait();
    }

    LineResult Open(const std::atomic<bool>&) override {
        if (!QCoreApplication::instance()) return {LineOutcome::Failed, "no QCoreApplication"};
        return {};
    }
    LineResult Read(int id, unsigned parts, RoomImage* image, const std::atomic<bool>& cancel,
                    const std::function<void(int)>& progress) override {
        LineResult result;
        OnThread([&] { result = DoRead(id, parts, image, cancel, progress); });
        return result;
    }
    LineResult Write(int id, unsigned parts, const RoomImage& image, const std::atomic<bool>& cancel,
                     const std::function<void(int)>& progress) override {
        LineResult result;
        OnThread([&] { result = DoWrite(id, parts, image, cancel, progress); });
        return result;
    }
    // The line's connection ends with its rooms' work, on the thread that owns it.
    void Close() override {
        OnThread([this] {
            if (!m_real) return;
            const bool wasOpen = m_real->IsOpen();
            m_real->Close();
            m_real.reset();
            if (wasOpen) ServerClosed(m_port, m_lastRoundTripMs);
        });
    }

private:
    template <class F>
    void OnThread(F&& work) {
        QMetaObject::invokeMethod(&m_context, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    std::string Who(int id) const {
        return Tr("处理器 ", "processor ") + std::to_string(id) + Tr("（", " on ") + m_port + Tr("）", "");
    }

    // Runs the session's loop until done() holds; the cancel flag, a lost link or a stall end it.
    LineResult Wait(Session& s, int id, const std::function<bool()>& done, const std::string& what,
                    const std::atomic<bool>& cancel) {
        CKTVCommand& link = s.controller.Link();
        int answers = link.AnswersTaken();
        QElapsedTimer since;
        since.start();
        auto stalled = [&] {
            if (link.AnswersTaken() != answers) {
                answers = link.AnswersTaken();
                since.restart();
            }
            return since.elapsed() > STALL_RESEND_TIMES * link.ResendTicks() * SEND_TICK_MS;
        };
        s.driver.RunUntil([&] { return cancel.load() || done() || stalled(); });
        if (done() && !s.driver.LinkWasLost()) return {};
        if (cancel) {
            FinishFrameInFlight(s);
            return {LineOutcome::Cancelled, CancelledText()};
        }
        const ReceiveDiscards& d = link.Discards();
        if (link.AnswersTaken() == 0 && d.Total() == 0)
            return {LineOutcome::Absent, Who(id) + Tr("没有应答", " did not answer")};
        if (link.AnswersTaken() == 0)
            return {LineOutcome::Failed,
                    Who(id) + Tr("的应答均已损坏或不对应（丢弃 ", ": every answer came damaged or unmatched (") +
                        std::to_string(d.Total()) + Tr(" 帧）", " frames dropped)")};
        std::string reason =
            s.capture.Said(Who(id) + Tr("在", " stopped answering before ") + what + Tr("到达前停止应答", " arrived"));
        if (d.Total() > 0)
            reason += Tr("；线路丢弃了 ", "; the line dropped ") + std::to_string(d.Total()) +
                      Tr(" 帧（损坏，或不对应所发请求）", " frames (damaged, or not answering the request in flight)");
        return {LineOutcome::Failed, reason};
    }

    // Nothing more goes out; the frame written last is given the time of its answer before the
    // port closes, so the processor is not left in the middle of a frame.
    void FinishFrameInFlight(Session& s) {
        CKTVCommand& link = s.controller.Link();
        const bool inFlight = link.QueueCount() > 0 && !link.Queue().At(0).pending;
        link.ClearQueue();
        s.driver.StopSendTimer();
        if (!inFlight || !link.IsOpen()) return;
        const int answers = link.AnswersTaken(), dropped = link.Discards().Total();
        s.driver.RunUntil([&] { return link.AnswersTaken() != answers || link.Discards().Total() != dropped; },
                          link.ResendTicks() * SEND_TICK_MS);
    }

    LineResult Connect(Session& s, int id, const std::atomic<bool>& cancel) {
        if (Stopping(cancel)) return {LineOutcome::Cancelled, CancelledText()};
        if (m_port != SIM_PORT_NAME) {
            if (!m_real) m_real = MakeLinkPort();
            s.controller.SetRealPortFactory([this] { return std::make_unique<CKeptPort>(*m_real); });
        }
        if (CQtNetworkPort::IsNetworkName(m_port) && !(m_real && m_real->IsOpen())) {
            const qint64 wait = ServerFreeInMs(m_port);
            if (wait > 0) s.driver.RunFor(static_cast<int>(wait));
        }
        s.controller.State().portName = m_port;
        s.controller.State().deviceId = id;
        LinkTimeLimits limits = s.controller.Link().TimeLimits();
        limits.roundTrip.scale = m_scale;
        s.controller.Link().SetTimeLimits(limits);
        const bool opened = s.driver.BeginConnect();
        if (!opened && Stopping(cancel)) return {LineOutcome::Cancelled, CancelledText()};
        if (!opened)
            return {LineOutcome::Failed, s.capture.Said(m_port + Tr(": 端口无法打开", ": the port cannot be opened"))};
        return Wait(
            s, id, [&] { return s.driver.Linked(); }, Tr("当前程序", "the live program"), cancel);
    }

    void Disconnect(Session& s) {
        if (s.controller.Link().IsOpen()) m_lastRoundTripMs = s.controller.Link().RoundTrip().SmoothedMs();
        s.controller.DisconnectDevice();
    }

    void Describe(Session& s, RoomImage* image) {
        const std::string second = GetTextField(s.image.deviceInfo + 20, 20);
        image->deviceInfo = GetTextField(s.image.deviceInfo, 20) + (second.empty() ? "" : " / " + second);
        std::memcpy(image->deviceInfoBytes.data(), s.image.deviceInfo, DEVICE_INFO_SIZE);
        image->system = s.image.system;
        image->health =
            LineHealthText(MeasureLineHealth(s.controller.Link().RoundTrip(), s.controller.Link().Discards()), true);
    }

    // The built-in simulator lives in a session's controller; its processor's memory goes from one
    // session to the next on the `sim` line, through every run of this process, as a real
    // processor keeps what it was sent.
    struct SimMemory {
        std::mutex mutex;
        std::unique_ptr<ParameterImage> image;
    };
    static SimMemory& Sim() {
        static SimMemory memory;
        return memory;
    }
    void SimFromLine(Session& s) {
        if (m_port != SIM_PORT_NAME) return;
        std::lock_guard<std::mutex> lock(Sim().mutex);
        if (Sim().image) s.controller.SimPort().Sim().Image() = *Sim().image;
    }
    void SimToLine(Session& s) {
        if (m_port != SIM_PORT_NAME) return;
        std::lock_guard<std::mutex> lock(Sim().mutex);
        Sim().image = std::make_unique<ParameterImage>(s.controller.SimPort().Sim().Image());
    }

    LineResult DoRead(int id, unsigned parts, RoomImage* image, const std::atomic<bool>& cancel,
                      const std::function<void(int)>& progress) {
        Session s;
        SimFromLine(s);
        const int steps = 1 + ((parts & ROOM_PROGRAMS) ? 1 : 0) + ((parts & ROOM_EFFECTS) ? 1 : 0);
        int step = 0;
        s.driver.progress = [&](int permille) {
            if (progress) progress((step * 1000 + permille) / steps);
        };
        LineResult r = Connect(s, id, cancel);
        RoomImage read;
        if (r.Ok()) read.live = Bytes(s.image, PresetKind::Program);
        CScratchFolder scratch;
        const struct {
            unsigned part;
            PresetKind kind;
            const char* file;
            const char* what;
            std::vector<std::uint8_t> RoomImage::*bytes;
        } reads[] = {
            {ROOM_PROGRAMS, PresetKind::AllPrograms, "programs.ALLDataFile", "stored programs 1..10",
             &RoomImage::programs},
            {ROOM_EFFECTS, PresetKind::AllEffects, "effects.ALLEffFile", "effects 11..30", &RoomImage::effects}};
        for (const auto& part : reads) {
            if (!r.Ok() || !(parts & part.part)) continue;
            ++step;
            if (!scratch.Ok()) {
                r = {LineOutcome::Failed, Tr("没有临时文件夹", "no temporary folder")};
                break;
            }
            const int written = s.driver.FilesWritten(true), failed = s.driver.FilesWritten(false);
            if (!s.controller.SavePresetFile(part.kind, scratch.File(part.file)).Ok()) {
                r = {LineOutcome::Failed, s.capture.Said(part.what)};
                break;
            }
            r = Wait(
                s, id, [&] { return s.driver.FilesWritten(true) > written || s.driver.FilesWritten(false) > failed; },
                part.what, cancel);
            if (r.Ok() && s.driver.FilesWritten(false) > failed) r = {LineOutcome::Failed, s.capture.Said(part.what)};
            if (r.Ok()) read.*part.bytes = Bytes(s.image, part.kind);
        }
        if (r.Ok() || s.controller.Link().AnswersTaken() > 0) Describe(s, &read);
        Disconnect(s);
        SimToLine(s);
        if (r.Ok()) *image = std::move(read);
        else if (!read.deviceInfo.empty()) image->deviceInfo = read.deviceInfo;
        return r;
    }

    LineResult DoWrite(int id, unsigned parts, const RoomImage& image, const std::atomic<bool>& cancel,
                       const std::function<void(int)>& progress) {
        CScratchFolder scratch;
        if (!scratch.Ok()) return {LineOutcome::Failed, Tr("没有临时文件夹", "no temporary folder")};
        // What goes out, in order: stored programs, effects, the live program and then its own
        // effect (name and block), so the processor holds the whole record.
        struct Step {
            PresetKind kind;
            const char* file;
            std::vector<std::uint8_t> bytes;
        };
        std::vector<Step> steps;
        if (parts & ROOM_PROGRAMS) steps.push_back({PresetKind::AllPrograms, "send.ALLDataFile", image.programs});
        if (parts & ROOM_EFFECTS) steps.push_back({PresetKind::AllEffects, "send.ALLEffFile", image.effects});
        if (parts & ROOM_LIVE) {
            steps.push_back({PresetKind::Program, "send.DataFile", image.live});
            if (image.live.size() >= PROGRAM_RECORD_SIZE)
                steps.push_back({PresetKind::Effect,
                                 "send.EffFile",
                                 {image.live.begin() + offsetof(ProgramRecord, effectName),
                                  image.live.begin() + offsetof(ProgramRecord, effectName) + EFFECT_RECORD_SIZE}});
        }
        std::vector<std::string> paths;
        for (const Step& step : steps) {
            std::string reason;
            paths.push_back(scratch.File(step.file));
            if (!PresetSizeIsWhole(step.kind, step.bytes.size()))
                return {LineOutcome::Failed,
                        std::string(PresetKindName(step.kind)) + Tr(" 大小不对", ": the wrong size")};
            if (!WriteNewFileSynced(paths.back(), step.bytes, &reason)) return {LineOutcome::Failed, reason};
        }
        Session s;
        SimFromLine(s);
        std::size_t at = 0;
        s.driver.progress = [&](int permille) {
            if (progress)
                progress(static_cast<int>((at * 1000 + static_cast<std::size_t>(permille)) / (steps.size() + 1)));
        };
        LineResult r = Connect(s, id, cancel);
        CKTVCommand& link = s.controller.Link();
        for (; r.Ok() && at < steps.size(); ++at) {
            if (cancel) {
                r = {LineOutcome::Cancelled, CancelledText()};
                break;
            }
            const int done = s.driver.TransferResults(1);
            const int before = link.QueueCount();
            if (!s.controller.LoadPresetFile(steps[at].kind, paths[at]).Ok()) {
                r = {LineOutcome::Failed, s.capture.Said(PresetKindName(steps[at].kind))};
                break;
            }
            // An effect goes out unmarked, as an edit does; marking its last frame as the end of a
            // batch makes its acknowledgement announce itself.
            if (link.QueueCount() > before)
                const_cast<CSendData&>(link.Queue().At(link.QueueCount() - 1)).notifyDown = true;
            r = Wait(
                s, id, [&] { return s.driver.TransferResults(1) > done; },
                Tr("确认（", "the acknowledgement of the ") + std::string(PresetKindName(steps[at].kind)) +
                    Tr("）", ""),
                cancel);
        }
        Disconnect(s);
        SimToLine(s);
        return r;
    }

    std::string m_port;
    double m_scale;
    // The line's own port (not the simulator's), kept open from one room to the next.
    std::unique_ptr<CPortBase> m_real;
    double m_lastRoundTripMs = 0;
    QThread m_thread;
    QObject m_context;
};

} // namespace

std::unique_ptr<CVenueLine> MakeQtVenueLine(const std::string& port, double timeScale) {
    return std::make_unique<CQtVenueLine>(port, timeScale);
}
