// The line's scheduler keeps the link's own queue at one frame: when it has been answered (or
// given up), the next frame is chosen: a forwarded frame and the service's own take turns, and of
// the service's own a change or a recall goes before a read of the poll. A read's answers are
// gathered in the line's image; a forwarded frame's answer may land there too, so the image's
// live program is kept aside while one is in flight and put back after.
#include "venued/RoomLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "core/device/SimPort.h"
#include "core/link/AnswerMatch.h"
#include "core/link/FrameBuilder.h"
#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/FieldTable.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"
#include "serial/QtLinkPort.h"
#include "venued/FrameSplitter.h"

namespace {

// Frames a frame port's client may have waiting; an editor sends one at a time.
constexpr std::size_t MAX_FORWARDS_PER_CLIENT = 8;
// What is kept of the line's bytes while a forwarded frame is in flight.
constexpr int MAX_CAPTURE = 4096;

// The link's messages have no window to go to here.
class CNullSink : public CLinkSink {
public:
    // Every message is thrown away; a room's state reaches the service only through the signals
    // the worker emits.
    void PostLinkMessage(int, int, int) override {}
};

// The line's port, keeping a copy of what is read while asked to.
class CTeePort : public CPortBase {
public:
    explicit CTeePort(std::unique_ptr<CPortBase> port) : m_port(std::move(port)) {
        // The inner port's events are passed on to the handlers set on this wrapper, which are the
        // worker's own.
        m_port->SetReadyReadHandler([this] { NotifyReadyRead(); });
        m_port->SetFatalErrorHandler([this](int code) { ReportFatalError(code); });
    }
    int Open(const std::string& name) override {
        RearmFatalError();
        return m_port->Open(name);
    }
    void Close() override { m_port->Close(); }
    bool IsOpen() const override { return m_port->IsOpen(); }
    int Write(const std::uint8_t* data, int len, int timeoutMs) override { return m_port->Write(data, len, timeoutMs); }
    int Read(std::uint8_t* buf, int max, int timeoutMs) override {
        const int n = m_port->Read(buf, max, timeoutMs);
        // Capture stops at MAX_CAPTURE (4096 bytes); an answer arriving after that point is not
        // seen by the forward matcher.
        if (m_capturing && n > 0 && static_cast<int>(m_capture.size()) < MAX_CAPTURE)
            m_capture.insert(m_capture.end(), buf, buf + n);
        return n;
    }
    void Purge() override { m_port->Purge(); }
    std::string OpenFailureReason() const override { return m_port->OpenFailureReason(); }
    std::string FailureReason() const override { return m_port->FailureReason(); }
    long long OverflowBytes() const override { return m_port->OverflowBytes(); }

    void Capture(bool on) {
        // Cleared on both on and off, so each forwarded frame is matched only against bytes read
        // while it was in flight.
        m_capturing = on;
        m_capture.clear();
    }
    const std::vector<std::uint8_t>& Captured() const { return m_capture; }
    CPortBase& Inner() { return *m_port; }

private:
    std::unique_ptr<CPortBase> m_port;
    bool m_capturing = false;
    std::vector<std::uint8_t> m_capture;
};

// The line thread's messages (a lost link, a port that failed) are kept for the reason of the
// room that suffers them; no one is asked anything.
class CQuietNotifier : public CNotifier {
public:
    void ShowMessage(const std::string& text) override { last = text; }
    // Anything that asks for a choice is always refused.
    bool Ask(const std::string&) override { return false; }
    std::string last;
};

struct BlockRef {
    int type, channel;
    FieldBlock kind;
    std::size_t offset; // in a ProgramRecord
};

// The blocks of a live program as they travel.
std::vector<BlockRef> LiveBlocks() {
    // The order here is the order in which reads go out and changed groups are written: mic,
    // effect, music at MUSIC_CHANNEL_BASE, then each output channel at out + c ×
    // OUTPUT_BLOCK_SIZE.
    std::vector<BlockRef> blocks = {
        {BLOCK_MIC, 0, FieldBlock::Mic, offsetof(ProgramRecord, mic)},
        {BLOCK_EFFECT, 0, FieldBlock::Effect, offsetof(ProgramRecord, effect)},
        {BLOCK_MUSIC, MUSIC_CHANNEL_BASE, FieldBlock::Music, offsetof(ProgramRecord, music)},
    };
    for (int c = 0; c < OUTPUT_COUNT; ++c)
        blocks.push_back({BLOCK_OUTPUT, c, FieldBlock::Output,
                          offsetof(ProgramRecord, out) + static_cast<std::size_t>(c) * OUTPUT_BLOCK_SIZE});
    return blocks;
}

ProgramRecord RecordOf(const QByteArray& bytes) {
    ProgramRecord r{};
    // Bytes of the wrong size give an all-zero record, so Write compares against zeros instead.
    if (bytes.size() == static_cast<int>(sizeof r)) std::memcpy(&r, bytes.constData(), sizeof r);
    return r;
}

} // namespace

class CLineWorker : public QObject {
public:
    CLineWorker(CRoomLine& line, std::string port, std::vector<LineRoomSpec> rooms, LineTiming timing)
        : m_line(line), m_portName(std::move(port)), m_timing(timing), m_link(m_image, m_state) {
        m_image.Init();
        m_writeImage.Init();
        // Each Room starts with soon set, so every room is read at the first chance.
        for (const LineRoomSpec& r : rooms) m_rooms[r.room] = Room{r.id};
    }

    // On the line's thread, once.
    void Start() {
        SetNotifier(&m_notifier);
        std::vector<int> ids;
        for (const auto& [index, room] : m_rooms) ids.push_back(room.id);
        std::unique_ptr<CPortBase> inner;
        // The simulated port is given the room ids so it can answer as those processors.
        if (m_portName == SIM_PORT_NAME) inner = std::make_unique<CSimPort>(ids);
        else inner = MakeLinkPort();
        m_port = std::make_unique<CTeePort>(std::move(inner));
        m_port->SetReadyReadHandler([this] {
            // At most one OnReceive is queued at a time; OnReceive clears the flag before it
            // reads.
            if (m_receivePosted) return;
            m_receivePosted = true;
            QMetaObject::invokeMethod(
                this, [this] { OnReceive(); }, Qt::QueuedConnection);
        });
        // A fatal error only sets a flag; the next Tick closes and reopens the port.
        m_port->SetFatalErrorHandler([this](int) { m_portFailed = true; });
        m_link.SetPort(m_port.get());
        m_link.SetLinkLostHandler([this] { m_lost = true; });
        LinkTimeLimits limits = m_link.TimeLimits();
        limits.roundTrip.scale = m_timing.timeScale;
        m_link.SetTimeLimits(limits);
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(SEND_TICK_MS);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start();
        // Run once now, so the port opens without waiting a whole tick.
        Tick();
    }

    // On the line's thread, at the end: the frame in flight finishes first.
    void Stop() {
        m_stopping = true;
        QElapsedTimer waited;
        waited.start();
        // Bounded to 3 s, so a dead line cannot hold up shutdown. Without the timer, this loop
        // reads and sends by itself.
        while (m_link.QueueCount() > 0 && !m_lost && m_link.IsOpen() && waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, SEND_TICK_MS);
            QThread::msleep(SEND_TICK_MS);
            OnReceive();
            if (m_link.QueueCount() > 0) m_link.SendTick();
        }
        m_timer.stop();
        m_link.ClearQueue();
        m_link.ClosePort();
        SetNotifier(nullptr);
    }

    void Write(quint64 job, int room, const QByteArray& base, const QByteArray& next) {
        Job j{Job::WriteJob, job, room};
        const ProgramRecord a = RecordOf(base), b = RecordOf(next);
        // Change frames are built from their own image, so a poll's gathered values in m_image
        // stay as they are. Only the names and groups that differ produce frames. If nothing
        // differs, the job has no frames and Next completes it at once.
        m_writeImage.Live() = b;
        LinkState state = m_state;
        state.deviceId = RoomId(room);
        const CFrameBuilder frames(m_writeImage, state);
        const auto* pa = reinterpret_cast<const std::uint8_t*>(&a);
        const auto* pb = reinterpret_cast<const std::uint8_t*>(&b);
        if (std::memcmp(a.name, b.name, sizeof a.name) != 0) Add(j, frames.SystemWrite(ESystemItem::ProgramName, 0));
        if (std::memcmp(a.effectName, b.effectName, sizeof a.effectName) != 0)
            Add(j, frames.SystemWrite(ESystemItem::EffectName, 0));
        for (const BlockRef& block : LiveBlocks())
            for (int g : ChangedGroups(block.kind, pa + block.offset, pb + block.offset))
                Add(j, frames.GroupWrite(block.type, block.channel, g));
        m_commands.push_back(std::move(j));
        // A read of the room under way began before this change reached it.
        if (m_poll && m_poll->room == room) m_poll->overtaken = true;
        Kick();
    }

    void Recall(quint64 job, int room, int program) {
        Job j{Job::RecallJob, job, room};
        LinkState state = m_state;
        state.deviceId = RoomId(room);
        const CFrameBuilder frames(m_writeImage, state);
        // Reading a stored program's blocks unmarked makes the processor recall them, as the
        // editor's recall does.
        Add(j, frames.ReadRequest(program, BLOCK_MIC, 0, true, true));
        // The effect block is read only when program equals STORED_PROGRAM_COUNT.
        if (program == STORED_PROGRAM_COUNT) Add(j, frames.ReadRequest(program, BLOCK_EFFECT, 0, true, true));
        Add(j, frames.ReadRequest(program, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, true, true));
        for (int c = 0; c < OUTPUT_COUNT; ++c) Add(j, frames.ReadRequest(program, BLOCK_OUTPUT, c, true, true));
        m_commands.push_back(std::move(j));
        if (m_poll && m_poll->room == room) m_poll->overtaken = true;
        Kick();
    }

    void PollSoon(int room) {
        // An unknown room is ignored, but the line is still moved on.
        if (auto it = m_rooms.find(room); it != m_rooms.end()) it->second.soon = true;
        Kick();
    }

    void Forward(int room, quint64 client, const QByteArray& frame) {
        const auto it = m_rooms.find(room);
        // A frame too short to hold its length byte, or one for a room this line does not have, is
        // dropped without a word.
        if (it == m_rooms.end() || frame.size() <= FrameOff::LENGTH) return;
        // Only the room's own processor, and only what an editor asks of it.
        const auto cmd = static_cast<std::uint8_t>(frame[FrameOff::COMMAND]);
        if (static_cast<std::uint8_t>(frame[FrameOff::DEVICE]) != it->second.id ||
            (cmd != CMD_WRITE && cmd != CMD_READ))
            return;
        const auto waiting =
            std::count_if(m_forwards.begin(), m_forwards.end(), [&](const Forwarded& f) { return f.client == client; });
        // A ninth waiting frame from the same client is silently dropped.
        if (static_cast<std::size_t>(waiting) >= MAX_FORWARDS_PER_CLIENT) return;
        m_forwards.push_back({room, client, std::vector<std::uint8_t>(frame.begin(), frame.end())});
        Kick();
    }

private:
    struct Room {
        int id = 1;
        bool online = false;
        bool described = false; // device information and ceilings read since it came online
        bool soon = true;       // read at the next chance
        qint64 lastTry = -1;    // ms on m_clock
    };
    // A job's frames go out one per turn, taken from the front. The id is what JobDone reports.
    // overtaken marks a read whose values may date from before a change.
    struct Job {
        enum Kind { PollJob, WriteJob, RecallJob } kind;
        quint64 id = 0;
        int room = 0;
        std::deque<SendDataPtr> frames;
        bool overtaken = false;
    };
    struct Forwarded {
        int room;
        quint64 client;
        std::vector<std::uint8_t> frame;
    };
    // There is at most one frame on the link at a time, and this says whose it is.
    enum class InFlight { None, Command, Poll, Forward };

    static void Add(Job& job, SendDataPtr frame) {
        // Frames the builder did not produce are skipped.
        if (frame) job.frames.push_back(std::move(frame));
    }
    int RoomId(int room) const {
        const auto it = m_rooms.find(room);
        // 0 for a room this line does not have.
        return it == m_rooms.end() ? 0 : it->second.id;
    }

    // Moves the line on now rather than at the next tick.
    void Kick() {
        if (m_inFlight == InFlight::None) Next();
    }

    void OnReceive() {
        m_receivePosted = false;
        if (!m_link.IsOpen()) return;
        m_link.OnReceive();
        // An empty link queue means the frame in flight was answered. The next frame goes out from
        // Next at the following tick or Kick.
        if (m_inFlight != InFlight::None && m_link.QueueCount() == 0) Answered();
    }

    void Tick() {
        if (m_stopping) return;
        if (m_portFailed || !m_link.IsOpen()) {
            // Opening is rate-limited by OpenPort; until it succeeds, nothing is sent.
            if (!OpenPort()) return;
        }
        if (m_inFlight != InFlight::None) {
            if (m_link.QueueCount() > 0) m_link.SendTick();
            if (m_lost) Lost();
            else if (m_link.QueueCount() == 0) Answered();
        }
        if (m_inFlight == InFlight::None) Next();
    }

    bool OpenPort() {
        const qint64 now = m_clock.elapsed();
        // For example, with reopenMs 5000 and a last attempt at 12000 ms, nothing is tried again
        // before 17000 ms.
        if (m_lastOpen >= 0 && now - m_lastOpen < m_timing.reopenMs) return false;
        m_lastOpen = now;
        if (m_link.IsOpen()) m_link.ClosePort();
        m_portFailed = false;
        // Whatever was in flight is lost with the old port: its room goes offline and its commands
        // fail.
        DropInFlight("线路断开", "the line failed");
        if (m_link.OpenPort(m_portName, &m_sink) == 1) return true;
        const std::string why = m_port->OpenFailureReason();
        for (auto& [index, room] : m_rooms) {
            // Only rooms that were online, or never tried, are reported, so offline rooms are not
            // reported again at each failed reopen.
            if (room.online || room.lastTry < 0) {
                room.online = false;
                emit m_line.RoomLost(index, QString::fromStdString(m_portName + "：端口无法打开（" + why + "）"),
                                     QString::fromStdString(m_portName + ": the port cannot be opened (" + why + ")"));
            }
            room.lastTry = now;
        }
        // A room of -1 fails the queued changes and recalls of every room.
        FailCommands(-1, "端口无法打开", "the port cannot be opened");
        return false;
    }

    void FailCommands(int room, const char* zh, const char* en) {
        for (auto it = m_commands.begin(); it != m_commands.end();) {
            if (room < 0 || it->room == room) {
                emit m_line.JobDone(it->id, false, QString::fromUtf8(zh), QString::fromUtf8(en));
                it = m_commands.erase(it);
            } else ++it;
        }
    }

    // The frame in flight was given up: its room (or the client's processor) did not answer.
    void Lost() {
        m_lost = false;
        const InFlight was = m_inFlight;
        m_inFlight = InFlight::None;
        if (was == InFlight::Forward) {
            EndForward();
            return;
        }
        RestoreImage();
        // A Command in flight always means its job is the front of m_commands.
        Job* job = was == InFlight::Poll ? &*m_poll : &m_commands.front();
        const int room = job->room;
        RoomLost(room, "处理器没有应答", "the processor did not answer");
        if (was == InFlight::Poll) m_poll.reset();
        // Every queued job for that room fails, not only the one in flight.
        FailCommands(room, "处理器没有应答", "the processor did not answer");
    }

    void RoomLost(int index, const char* zh, const char* en) {
        Room& room = m_rooms[index];
        room.lastTry = m_clock.elapsed();
        // The next read waits the full offlineRetryMs instead of going out at once.
        room.soon = false;
        room.described = false;
        // m_reported lets a room's loss be reported once until it answers again (MarkOnline clears
        // it).
        if (!room.online && m_reported.count(index)) return;
        room.online = false;
        m_reported.insert(index);
        emit m_line.RoomLost(index, QString::fromUtf8(zh), QString::fromUtf8(en));
    }

    // The line failed under the frame in flight.
    void DropInFlight(const char* zh, const char* en) {
        const InFlight was = m_inFlight;
        m_inFlight = InFlight::None;
        // The link's queue is emptied first, so the dropped frame is not resent under the next
        // one.
        m_link.ClearQueue();
        if (was == InFlight::Forward) EndForward();
        if (was == InFlight::Poll && m_poll) {
            RoomLost(m_poll->room, zh, en);
            m_poll.reset();
        }
        if (was == InFlight::Command) RestoreImage();
        if (was == InFlight::Command && !m_commands.empty()) {
            RoomLost(m_commands.front().room, zh, en);
            FailCommands(m_commands.front().room, zh, en);
        }
    }

    void Answered() {
        const InFlight was = m_inFlight;
        m_inFlight = InFlight::None;
        switch (was) {
        case InFlight::Forward: {
            CFrameSplitter split;
            const auto& bytes = m_port->Captured();
            // Only the first captured frame that answers the forwarded request goes back to the
            // client; the rest are thrown away.
            for (const auto& frame : split.Feed(bytes.data(), bytes.size())) {
                AnswerFields a{frame[FrameOff::COMMAND],        frame[FrameOff::PROGRAM], frame[FrameOff::TYPE],
                               frame[FrameOff::CHANNEL],        frame[FrameOff::MARKER],  frame[FrameOff::LENGTH],
                               frame.data() + FrameOff::PAYLOAD};
                if (AnswersRequest(m_forwards.front().frame, a)) {
                    emit m_line.Answer(
                        m_forwards.front().room, m_forwards.front().client,
                        QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size())));
                    break;
                }
            }
            const bool wrote = m_forwards.front().frame[FrameOff::COMMAND] == CMD_WRITE;
            const int room = m_forwards.front().room;
            // A system item the editor wrote (a volume ceiling, say) is read again with the room.
            if (wrote && m_forwards.front().frame[FrameOff::TYPE] == BLOCK_SYSTEM) m_rooms[room].described = false;
            EndForward();
            // An editor's change shows in the room's values at its next read; soon, not at once,
            // so a drag's many frames are followed by one read.
            if (wrote)
                m_rooms[room].lastTry = std::min(m_rooms[room].lastTry, m_clock.elapsed() - m_timing.pollMs + 300);
            break;
        }
        case InFlight::Command: {
            RestoreImage();
            Job& job = m_commands.front();
            // Frames remain, so the job stays at the front and its next frame goes out next time.
            if (!job.frames.empty()) break;
            const Job::Kind kind = job.kind;
            const quint64 id = job.id;
            const int room = job.room;
            m_commands.pop_front();
            MarkOnline(room);
            if (kind == Job::RecallJob) {
                // The recall's answer holds only the first block: the whole live program follows.
                m_rooms[room].soon = true;
                // The recall's JobDone waits for the next read of that room that is not overtaken.
                m_pollAfterRecall.insert({room, id});
            } else {
                emit m_line.JobDone(id, true, {}, {});
            }
            break;
        }
        case InFlight::Poll: {
            if (!m_poll->frames.empty()) break;
            const int room = m_poll->room;
            const bool overtaken = m_poll->overtaken;
            m_poll.reset();
            Room& r = m_rooms[room];
            r.lastTry = m_clock.elapsed();
            MarkOnline(room);
            r.described = true;
            // The values may date from before the change, so they are not reported, and the room
            // is read again soon.
            if (overtaken) {
                r.soon = true;
                break;
            }
            const QByteArray record(reinterpret_cast<const char*>(&m_image.Live()), sizeof(ProgramRecord));
            const QByteArray system(reinterpret_cast<const char*>(&m_image.system), sizeof(SystemItems));
            const std::string second = GetTextField(m_image.deviceInfo + 20, 20);
            // Two 20-byte text fields, joined with " / " when the second one is not empty.
            const std::string info = GetTextField(m_image.deviceInfo, 20) + (second.empty() ? "" : " / " + second);
            emit m_line.RoomRead(room, record, system, QString::fromStdString(info));
            // Every recall of this room that was waiting for this read is completed.
            for (auto it = m_pollAfterRecall.begin(); it != m_pollAfterRecall.end();) {
                if (it->first == room) {
                    emit m_line.JobDone(it->second, true, {}, {});
                    it = m_pollAfterRecall.erase(it);
                } else ++it;
            }
            break;
        }
        case InFlight::None: break;
        }
    }

    void MarkOnline(int room) {
        Room& r = m_rooms[room];
        r.online = true;
        m_reported.erase(room);
    }

    void EndForward() {
        m_port->Capture(false);
        RestoreImage();
        if (!m_forwards.empty()) m_forwards.pop_front();
    }

    // A frame other than a read of the poll may answer into the image; the read under way keeps
    // what it has gathered.
    void KeepImage() {
        // Used around change and forwarded frames only. A poll's own answers are meant to land in
        // the image and are never rolled back.
        m_savedLive = m_image.Live();
        m_savedSystem = m_image.system;
    }
    void RestoreImage() {
        m_image.Live() = m_savedLive;
        m_image.system = m_savedSystem;
    }

    // Chooses and writes the next frame.
    void Next() {
        if (m_stopping || !m_link.IsOpen() || m_portFailed) return;
        // Forwarded frames and the service's own take turns. With forwards F1 and F2 and a change
        // C queued after an own frame, the order is F1, then C's frame, then F2. A forward also
        // goes whenever nothing of the service's own is waiting.
        const bool forwardTurn = !m_forwards.empty() && m_lastWasOwn;
        // PickPoll runs only when there are no commands and no read under way; it may start a read
        // that then waits behind a forward.
        const bool ownWaiting = !m_commands.empty() || m_poll || PickPoll();
        if (!m_forwards.empty() && (forwardTurn || !ownWaiting)) {
            m_lastWasOwn = false;
            KeepImage();
            m_port->Capture(true);
            m_link.Enqueue(std::make_unique<CSendData>(m_forwards.front().frame));
            Send(InFlight::Forward);
            return;
        }
        if (!m_commands.empty()) {
            Job& job = m_commands.front();
            if (job.frames.empty()) {
                m_inFlight = InFlight::Command;
                Answered(); // nothing differed: done at once
                return;
            }
            m_lastWasOwn = true;
            KeepImage();
            // One frame of the job at a time; the rest stay in the job until this one is answered.
            m_link.Enqueue(std::move(job.frames.front()));
            job.frames.pop_front();
            Send(InFlight::Command);
            return;
        }
        if (m_poll) {
            m_lastWasOwn = true;
            m_link.Enqueue(std::move(m_poll->frames.front()));
            m_poll->frames.pop_front();
            Send(InFlight::Poll);
        }
    }

    void Send(InFlight what) {
        m_inFlight = what;
        // A paused link sends nothing now; the next Tick sends it.
        if (!m_link.IsPaused()) m_link.SendTick();
        // A frame given up during that send is handled at once.
        if (m_lost) Lost();
    }

    // Starts the read of the room most overdue, if any is due.
    bool PickPoll() {
        if (m_poll) return true;
        const qint64 now = m_clock.elapsed();
        int best = -1;
        qint64 bestDue = 0;
        for (const auto& [index, room] : m_rooms) {
            const qint64 every = room.online ? m_timing.pollMs : m_timing.offlineRetryMs;
            // A room that is soon, or never tried, counts as due one interval ago. For example,
            // with now 10000 and pollMs 2000, an online room last tried at 7000 is due at 9000 and
            // is picked, while an offline room (offlineRetryMs 10000) last tried at 1000 is due at
            // 11000 and is skipped.
            const qint64 due = room.soon || room.lastTry < 0 ? now - every : room.lastTry + every;
            if (due > now) continue;
            if (best < 0 || due < bestDue) {
                best = index;
                bestDue = due;
            }
        }
        if (best < 0) return false;
        Room& room = m_rooms[best];
        room.soon = false;
        m_poll = Job{Job::PollJob, 0, best};
        // The shared link state is set to this room for the read; Write and Recall build from a
        // copy with their own room's id.
        m_state.deviceId = room.id;
        const CFrameBuilder frames(m_image, m_state);
        // Device information and volume ceilings are read only until a read of the room completes,
        // and again after it is lost or a system item is forwarded to it.
        if (!room.described) {
            for (ESystemItem item : {ESystemItem::DeviceInfo, ESystemItem::MaxMicVolume, ESystemItem::MaxEffectVolume,
                                     ESystemItem::MaxMusicVolume})
                Add(*m_poll, frames.SystemRead(item, 0, room.id));
        }
        Add(*m_poll, frames.SystemRead(ESystemItem::ProgramName, 0, room.id));
        Add(*m_poll, frames.SystemRead(ESystemItem::EffectName, 0, room.id));
        for (const BlockRef& block : LiveBlocks())
            Add(*m_poll, frames.ReadRequest(0, block.type, block.channel, true, true));
        return true;
    }

    CRoomLine& m_line;
    std::string m_portName;
    LineTiming m_timing;
    ParameterImage m_image{};
    ParameterImage m_writeImage{};
    LinkState m_state;
    CKTVCommand m_link;
    CNullSink m_sink;
    CQuietNotifier m_notifier;
    std::unique_ptr<CTeePort> m_port;
    QTimer m_timer{this}; // moves to the line's thread with its worker
    QElapsedTimer m_clock;
    qint64 m_lastOpen = -1;
    bool m_portFailed = false;
    bool m_lost = false;
    bool m_stopping = false;
    bool m_receivePosted = false;
    bool m_lastWasOwn = false;
    InFlight m_inFlight = InFlight::None;
    std::map<int, Room> m_rooms;
    std::set<int> m_reported; // rooms whose loss was reported and that have not answered since
    std::deque<Job> m_commands;
    std::optional<Job> m_poll;
    std::deque<Forwarded> m_forwards;
    // Room index to the id of each recall waiting for that room's next read.
    std::multimap<int, quint64> m_pollAfterRecall;
    ProgramRecord m_savedLive{};
    SystemItems m_savedSystem{};
};

CRoomLine::CRoomLine(std::string port, std::vector<LineRoomSpec> rooms, LineTiming timing, QObject* parent)
    : QObject(parent), m_port(std::move(port)) {
    m_thread.setObjectName(QStringLiteral("venue service line"));
    // The worker is created here and moved to the line thread. Start is queued, so the port is
    // opened and the timer started on that thread.
    m_worker = new CLineWorker(*this, m_port, std::move(rooms), timing);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->Start(); }, Qt::QueuedConnection);
}

CRoomLine::~CRoomLine() {
    // Stop and then the delete both run on the line thread and are waited for. This must happen
    // before quit, because both need the thread's event loop.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->Stop(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void CRoomLine::Write(quint64 job, int room, const QByteArray& base, const QByteArray& next) {
    // Each public call is queued onto the line thread with its arguments captured by copy, so the
    // worker's state is touched only from that thread.
    QMetaObject::invokeMethod(
        m_worker, [=, w = m_worker] { w->Write(job, room, base, next); }, Qt::QueuedConnection);
}

void CRoomLine::Recall(quint64 job, int room, int program) {
    QMetaObject::invokeMethod(
        m_worker, [=, w = m_worker] { w->Recall(job, room, program); }, Qt::QueuedConnection);
}

void CRoomLine::PollSoon(int room) {
    QMetaObject::invokeMethod(
        m_worker, [=, w = m_worker] { w->PollSoon(room); }, Qt::QueuedConnection);
}

void CRoomLine::Forward(int room, quint64 client, const QByteArray& frame) {
    QMetaObject::invokeMethod(
        m_worker, [=, w = m_worker] { w->Forward(room, client, frame); }, Qt::QueuedConnection);
}
