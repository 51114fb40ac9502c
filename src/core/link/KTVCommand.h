// The link to the processor: the port, the receiver that cuts frames out of the byte stream and
// applies them to the parameter image, and the send queue with its paced, one-frame-at-a-time
// transmit step. Everything runs on one thread; nothing here blocks or sleeps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/FrameFormat.h"
#include "link/LinkSink.h"
#include "link/PortBase.h"
#include "link/SendDataQueue.h"
#include "link/SystemItem.h"
#include "model/DataDefine.h"
#include "model/Language.h"
#include "model/LinkState.h"

extern const BiText OPEN_PORT_FAILED_TEXT; // shown when OpenPort cannot open the port
extern const BiText LINK_LOST_TEXT;        // shown when the processor stops answering

// Send-timer pacing.
constexpr int SEND_PAUSE_TICKS = 10; // a pause lasts until its counter exceeds this
constexpr int RESEND_TICK = 50;      // an unanswered frame is written again at this tick
constexpr int GIVE_UP_TICK = 100;    // and the link is given up when its ticks exceed this
constexpr int SEND_WRITE_TIMEOUT_MS = 150;
constexpr int RECEIVE_READ_TIMEOUT_MS = 80;

// Frames the receiver dropped since the port was opened, by reason: the line quality a
// diagnostics view shows. None of them acknowledges anything.
struct ReceiveDiscards {
    int badEnd = 0; // no end mark where the length byte puts it
    int badChecksum = 0;
    int overLong = 0;     // a length byte the frame buffer cannot hold
    int wrongAddress = 0; // a data block for no place in the image, or longer than its block
    int unknown = 0;      // a command or block type the editor does not take
    int Total() const { return badEnd + badChecksum + overLong + wrongAddress + unknown; }
    bool operator==(const ReceiveDiscards&) const = default;
};

// What one tick of the send timer did.
enum class ESendResult {
    Idle,     // nothing to send
    Paused,   // silent tick after a frame that asks for a pause
    Sent,     // the head was written for the first time
    Waiting,  // the head is waiting for its answer
    Resent,   // the receiver was reset and the head written a second time
    LinkLost, // no answer for too long: the link was dropped and the user told
};

class CKTVCommand {
public:
    // The receiver writes what the processor sends into `image` (parameters) and `state` (levels,
    // answering IDs); the editor hands it its own g_Image and g_Link.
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
    bool ApplyBlock(int type, int program, int channel, int marker, int n, const std::uint8_t* payload);
    void ApplySystemItem(ESystemItem item, int program, int n, const std::uint8_t* payload);
    void AcknowledgeAnswer();
    ESendResult SendStep();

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

    CSendDataQueue m_queue;
    bool m_bPause = false;
    int m_nPauseCount = 0;
    std::function<SendDataPtr()> m_frameSource;
    std::function<void()> m_progress;
    std::function<void()> m_linkLost;
};
