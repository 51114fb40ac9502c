// The link to the processor: the port, the receiver that cuts frames out of the byte stream and
// applies them to the parameter image, and the send queue with its paced, one-frame-at-a-time
// transmit step. Everything runs on one thread; nothing here blocks or sleeps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/link/AnswerMatch.h"
#include "core/link/LinkSink.h"
#include "core/link/PortBase.h"
#include "core/link/RoundTrip.h"
#include "core/link/SendDataQueue.h"
#include "core/link/WireTime.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/wire/FrameFormat.h"
#include "core/wire/SystemItem.h"

extern const BiText OPEN_PORT_FAILED_TEXT; // shown when OpenPort cannot open the port
extern const BiText LINK_LOST_TEXT;        // shown when the processor stops answering
// What the user is told when the link ends: LINK_LOST_TEXT, or when the port itself failed and
// says why (the server closed the connection, say), that cause.
std::string LinkLostText(const std::string& portFailure);

// Send-timer pacing.
constexpr int SEND_TICK_MS = 10;     // the send timer's period
constexpr int SEND_PAUSE_TICKS = 10; // a pause lasts until its counter exceeds this
constexpr int RESEND_TICK = 50;      // the floor of the resend time, in ticks (the processor's work)
constexpr int SEND_WRITE_TIMEOUT_MS = 150;
constexpr int RECEIVE_READ_TIMEOUT_MS = 80;
// One frame time: the line time of the longest answer (an output block).
constexpr int FRAME_TIME_MS = static_cast<int>((WireTime(FRAME_OVERHEAD + OUTPUT_BLOCK_SIZE).count() + 999) / 1000);

// How long the link waits on the line. An unanswered frame is written again once the round trip
// measured on this session's frames says its answer is overdue (never sooner than the floor for
// the processor's own work), and the link is given up when the second write has waited twice
// that long as well.
struct LinkTimeLimits {
    RoundTripLimits roundTrip{.floorMs = RESEND_TICK * SEND_TICK_MS, .initialMs = RESEND_TICK * SEND_TICK_MS};
    // After the port opens, the line must have been quiet this long before the first request: an
    // answer to a request of an earlier session may still be arriving.
    int quietMs = FRAME_TIME_MS;
};

// Frames the receiver dropped since the port was opened, by reason: the line quality a
// diagnostics view shows. None of them acknowledges anything.
struct ReceiveDiscards {
    int badEnd = 0; // no end mark where the length byte puts it
    int badChecksum = 0;
    int overLong = 0;     // a length byte the frame buffer cannot hold
    int wrongAddress = 0; // a data block for no place in the image, or longer than its block
    int unknown = 0;      // a command or block type the editor does not take
    int unmatched = 0;    // a valid answer, but not to the frame in flight (late, duplicate, stray)
    // Not frames: bytes the port dropped unread because the line sent faster than the link reads.
    long long overflowBytes = 0;
    int Total() const { return badEnd + badChecksum + overLong + wrongAddress + unknown + unmatched; }
    bool operator==(const ReceiveDiscards&) const = default;
};

// What one tick of the send timer did.
enum class ESendResult {
    Idle,     // nothing to send
    Paused,   // silent tick after a frame that asks for a pause
    Settling, // the head waits to be written: the line is not free yet (see IsLineFree)
    Sent,     // the head was written for the first time
    Waiting,  // the head is waiting for its answer
    Resent,   // the receiver was reset and the head written a second time
    LinkLost, // no answer for too long: the link was dropped and the user told
};

class CKTVCommand {
public:
    // The receiver writes what the processor sends into `image` (parameters) and `state` (levels,
    // answering IDs); the editor hands it its session's image and link state.
    CKTVCommand(ParameterImage& image, LinkState& state) : m_image(image), m_state(state) {}
    CKTVCommand(const CKTVCommand&) = delete;
    CKTVCommand& operator=(const CKTVCommand&) = delete;

    ParameterImage& Image() { return m_image; }
    LinkState& State() { return m_state; }

    // Which port object serves a port name (not owned; it must outlive the link). The selector
    // may return nullptr for a name nothing can serve; OpenPort then fails as for a missing port.
    void SetPortSelector(std::function<CPortBase*(const std::string& name)> selector) {
        m_selector = std::move(selector);
    }
    void SetPort(CPortBase* port); // one port object for every name

    // Returns 1 when the port is open. A port that is already open is closed first. On failure
    // the user sees OPEN_PORT_FAILED_TEXT. The sink receives the link messages until ClosePort.
    int OpenPort(const std::string& name, CLinkSink* sink);
    // 1 if a port was open and is now closed, 0 if none was open.
    int ClosePort();
    bool IsOpen() const;

    // Receiver. Reads what the port holds (150 bytes per read, until it holds nothing more) and
    // processes every complete frame in it.
    void OnReceive();
    // Purges the port and restarts the header search (before a frame is written again).
    void ResetReceiver();
    bool IsCollecting() const { return m_bFrameFound; }
    // Counted from the last successful OpenPort on.
    const ReceiveDiscards& Discards() const { return m_discards; }

    // The window that runs an ID search: it alone receives WM_LINK_ID_FOUND_LAST (nullptr = none).
    void SetSearchWindow(CLinkSink* sink) { m_pSearchSink = sink; }

    // Send queue.
    void Enqueue(SendDataPtr frame) { m_queue.Enqueue(std::move(frame)); }
    int QueueCount() const { return m_queue.Count(); }
    CSendData& Head() { return m_queue.Head(); }
    const CSendDataQueue& Queue() const { return m_queue; }
    // Writes the head frame (marking it written); the result of the write is not examined.
    void SendHead();
    // Whether a new frame may be written: the line has been quiet for a while since the port
    // opened, and no answer to a frame already done is still due. At most one frame is ever
    // unanswered on the wire (a frame written twice counts once).
    bool IsLineFree() const { return !m_bDraining && m_nLateAnswers == 0; }
    // Time passed on the line (a timer period): ends the quiet wait after the open and the wait
    // for the second answer to a frame written twice. The send timer passes its own ticks.
    void PassTime(int elapsedMs);
    void SetTimeLimits(const LinkTimeLimits& limits) {
        m_limits = limits;
        m_roundTrip.SetLimits(limits.roundTrip);
    }
    const LinkTimeLimits& TimeLimits() const { return m_limits; }
    // The round trip of this session's frames (kept after the port closes, reset when it opens).
    const CRoundTrip& RoundTrip() const { return m_roundTrip; }
    // Send-timer ticks a frame written now waits for its answer before it is written again; the
    // link is given up when the second write has waited twice as many.
    int ResendTicks() const;
    // How long the next frame waits for a second answer to a frame written twice: about as long
    // after the first as the second write came after the first, and half as much again (the
    // answers' own jitter).
    int LateAnswerMs() const { return m_nLateLimitMs; }
    // Answers taken since the port opened: the session is alive while this grows.
    int AnswersTaken() const { return m_nAnswers; }
    // The clock the round trip is timed by, in milliseconds (a steady clock unless a test sets one).
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }
    // Removes the head (posting TRANSFER_DONE for a frame that ends a batch); nothing when empty.
    void AckHead();
    void ClearQueue() { m_queue.Clear(); }

    // Send timer (10 ms). The frame source supplies the next changed group or a level poll while
    // fewer than two frames are queued; the progress handler advances the transfer progress by
    // one; the link-lost handler disconnects the editor (close the port, empty the queue, stop
    // the timer) before the user is told. Without that handler the link closes its port itself.
    void SetFrameSource(std::function<SendDataPtr()> source) { m_frameSource = std::move(source); }
    void SetProgressHandler(std::function<void()> handler) { m_progress = std::move(handler); }
    void SetLinkLostHandler(std::function<void()> handler) { m_linkLost = std::move(handler); }
    ESendResult SendTick();
    // Writes the head at once when it is the next frame of a transfer batch, not yet written, and
    // no pause runs: called after an answer was taken, so a batch moves at the speed of the line
    // instead of one frame per tick. Edits and level polls keep the timer's pace. Returns true
    // when a frame was written.
    bool SendNextOfBatch();
    void ResetPause() {
        m_bPause = false;
        m_nPauseCount = 0;
    }
    bool IsPaused() const { return m_bPause; }

private:
    void Post(int msg, int wParam, int lParam);
    void FillBuffersWithSpaces();
    void ProcessBytes(const std::uint8_t* bytes, int count);
    void ValidateFrame(int length);
    std::uint8_t* BlockTarget(int type, int program, int channel, int marker, int n);
    void ApplyBlock(std::uint8_t* target, int type, int program, int channel, int marker, int n,
                    const std::uint8_t* payload);
    void ApplySystemItem(ESystemItem item, int program, int n, const std::uint8_t* payload);
    bool AnswersFrameInFlight(const AnswerFields& answer);
    ESendResult SendStep();
    double Now() const;
    int HeadResendTick(); // only with a non-empty queue

    ParameterImage& m_image;
    LinkState& m_state;
    std::function<CPortBase*(const std::string&)> m_selector;
    CPortBase* m_pPort = nullptr;
    CLinkSink* m_pSink = nullptr;
    CLinkSink* m_pSearchSink = nullptr;

    // Receive state.
    int m_nMarkCount = 0; // 0x5B bytes seen since the last other byte; survives reads
    bool m_bFrameFound = false;
    int m_nByteCount = 0; // bytes in the frame buffer, which starts at the 0xEE byte
    // Heap buffers: an overrun would be caught by the sanitizers instead of hitting a neighbour.
    std::vector<std::uint8_t> m_frameBuf = std::vector<std::uint8_t>(RECEIVE_BUFFER_SIZE, 0x20);
    std::vector<std::uint8_t> m_readBuf = std::vector<std::uint8_t>(RECEIVE_BUFFER_SIZE, 0x20);
    ReceiveDiscards m_discards;

    // Line state: what may be written when (see IsLineFree).
    LinkTimeLimits m_limits;
    bool m_bDraining = false; // the port opened; waiting for the line to be quiet
    int m_nQuietMs = 0;       // time passed since a byte last arrived, while draining
    int m_nDamagedSeen = 0;   // damaged frames received since the head was first written
    int m_nLateAnswers = 0;   // answers still due for a frame already answered (written twice)
    int m_nLateMs = 0;        // time spent waiting for them
    int m_nLateLimitMs = 0;   // and how long they may take
    CRoundTrip m_roundTrip{m_limits.roundTrip};
    std::function<double()> m_clock;
    double m_sentAtMs = 0; // when the head was first written
    int m_nAnswers = 0;

    CSendDataQueue m_queue;
    bool m_bPause = false;
    int m_nPauseCount = 0;
    std::function<SendDataPtr()> m_frameSource;
    std::function<void()> m_progress;
    std::function<void()> m_linkLost;
};
