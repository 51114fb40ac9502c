#include "core/link/KTVCommand.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/Notifier.h"

const BiText OPEN_PORT_FAILED_TEXT = {"不能打开串口！", "Unable to open COM-port"};
const BiText LINK_LOST_TEXT = {"没有在线机器可联!", "No online machine can be linked!"};

std::string LinkLostText(const std::string& portFailure) {
    if (portFailure.empty()) return LINK_LOST_TEXT.Pick();
    return Tr("连接已中断：", "The link was lost: ") + portFailure;
}

namespace {
// Frame buffer indices of the header fields (the buffer starts at the start byte).
constexpr int F_COMMAND = ReceiveIndex(FrameOff::COMMAND), F_PROGRAM = ReceiveIndex(FrameOff::PROGRAM),
              F_TYPE = ReceiveIndex(FrameOff::TYPE), F_CHANNEL = ReceiveIndex(FrameOff::CHANNEL),
              F_MARKER = ReceiveIndex(FrameOff::MARKER), F_LENGTH = ReceiveIndex(FrameOff::LENGTH),
              F_PAYLOAD = ReceiveIndex(FrameOff::PAYLOAD);
constexpr int MIN_FRAME = ReceiveIndex(FRAME_OVERHEAD); // start byte .. end mark without payload
constexpr int START_MARKS = FrameOff::START - FrameOff::MARKS;
// Reads per OnReceive: far more than a notification can bring at 57600 baud, but bounded.
constexpr int MAX_READS_PER_RECEIVE = 64;

constexpr int NAME_CHARS = NAME_FIELD_SIZE - 1;

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CopyName(std::uint8_t* target, const std::uint8_t* payload) {
    for (int i = 0; i < NAME_CHARS; ++i) {
        const std::uint8_t b = payload[i];
        target[i] = (b < 0x20 || b > 0x7F) ? 0x20 : b;
    }
}
} // namespace

void CKTVCommand::SetPort(CPortBase* port) {
    m_selector = [port](const std::string&) { return port; };
}

int CKTVCommand::OpenPort(const std::string& name, CLinkSink* sink) {
    if (IsOpen()) ClosePort();
    CPortBase* port = m_selector ? m_selector(name) : nullptr;
    const int error = port ? port->Open(name) : PORT_ERROR_FILE_NOT_FOUND;
    if (error != PORT_OK) {
        // One message: the fixed text, and under it the port's own reason when it knows one.
        const std::string reason = port ? port->OpenFailureReason() : std::string();
        ShowMessage(reason.empty() ? std::string(OPEN_PORT_FAILED_TEXT.Pick())
                                   : std::string(OPEN_PORT_FAILED_TEXT.Pick()) + "\n" + reason);
        return 0;
    }
    m_pPort = port;
    m_pPort->Purge();
    m_pSink = sink;
    m_nByteCount = 0;
    m_bFrameFound = false;
    m_discards = {};
    // What a session before this one asked may still be answered: the first request waits until
    // the line has been quiet for a while, and such an answer is discarded when it comes later.
    m_bDraining = true;
    m_nQuietMs = 0;
    m_nDamagedSeen = 0;
    m_nLateAnswers = 0;
    m_nLateMs = 0;
    m_roundTrip.Reset();
    m_nAnswers = 0;
    return 1;
}

int CKTVCommand::ClosePort() {
    if (!IsOpen()) return 0;
    m_pPort->Close();
    m_pSink = nullptr;
    return 1;
}

bool CKTVCommand::IsOpen() const { return m_pPort && m_pPort->IsOpen(); }

void CKTVCommand::Post(int msg, int wParam, int lParam) {
    if (m_pSink) m_pSink->PostLinkMessage(msg, wParam, lParam);
}

void CKTVCommand::FillBuffersWithSpaces() {
    std::fill(m_frameBuf.begin(), m_frameBuf.end(), 0x20);
    std::fill(m_readBuf.begin(), m_readBuf.end(), 0x20);
}

// ---------------------------------------------------------------------------------------------
// Receiver

void CKTVCommand::OnReceive() {
    // One notification may stand for more bytes than one read takes; whatever stays in the port
    // would otherwise wait for a notification that never comes.
    for (int reads = 0; reads < MAX_READS_PER_RECEIVE && IsOpen(); ++reads) {
        const int n = std::min(m_pPort->Read(m_readBuf.data(), RECEIVE_BUFFER_SIZE, RECEIVE_READ_TIMEOUT_MS),
                               RECEIVE_BUFFER_SIZE);
        m_discards.overflowBytes = m_pPort->OverflowBytes();
        if (n <= 0) return;
        m_nQuietMs = 0;
        // Work on a copy: acknowledging a frame refills the read buffer with spaces, and the rest
        // of this read may still hold the next frame.
        std::array<std::uint8_t, RECEIVE_BUFFER_SIZE> bytes;
        std::copy_n(m_readBuf.begin(), n, bytes.begin());
        ProcessBytes(bytes.data(), n);
    }
}

void CKTVCommand::ProcessBytes(const std::uint8_t* bytes, int count) {
    int i = 0;
    while (i < count) {
        if (!m_bFrameFound) {
            // Header search: exactly three 0x5B, then 0xEE. The counter survives from one read to
            // the next, so a start mark split over two reads is found.
            for (; i < count; ++i) {
                const std::uint8_t b = bytes[i];
                if (b == FRAME_MARK) {
                    ++m_nMarkCount;
                } else if (b == FRAME_START && m_nMarkCount == START_MARKS) {
                    m_bFrameFound = true;
                    m_nMarkCount = 0;
                    m_nByteCount = 0;
                    break;
                } else {
                    m_nMarkCount = 0;
                }
            }
            if (!m_bFrameFound) return;
        }
        // Collect up to the end of this frame only; what follows in the read is the next frame
        // or noise and goes back to the header search.
        while (i < count && m_bFrameFound) {
            m_frameBuf[static_cast<std::size_t>(m_nByteCount++)] = bytes[i++];
            if (m_nByteCount == F_LENGTH + 1 && m_frameBuf[F_LENGTH] > MAX_RECEIVE_PAYLOAD) {
                // Cannot fit the frame buffer: no frame of ours is that long.
                ++m_discards.overLong;
                m_nByteCount = 0;
                m_bFrameFound = false;
            } else if (m_nByteCount >= MIN_FRAME && m_nByteCount >= m_frameBuf[F_LENGTH] + MIN_FRAME) {
                ValidateFrame(m_nByteCount);
                m_nByteCount = 0;
                m_bFrameFound = false;
            }
        }
    }
}

void CKTVCommand::ValidateFrame(int length) {
    const std::uint8_t* f = m_frameBuf.data();
    if (f[length - 1] != FRAME_END) {
        ++m_discards.badEnd;
        ++m_nDamagedSeen; // may have been the answer
        return;
    }
    std::uint8_t x = 0;
    for (int k = F_COMMAND; k < length - 2; ++k) x ^= f[k];
    if (x != f[length - 2]) {
        ++m_discards.badChecksum;
        ++m_nDamagedSeen;
        return;
    }

    const int command = f[F_COMMAND];
    const int program = f[F_PROGRAM];
    const int type = f[F_TYPE];
    const int channel = f[F_CHANNEL];
    const int marker = f[F_MARKER];
    const int n = f[F_LENGTH];
    const std::uint8_t* payload = f + F_PAYLOAD;

    const bool ack = command == CMD_ACK_Q || command == CMD_ACK_R;
    const bool block =
        !ack && (type == BLOCK_MIC || type == BLOCK_EFFECT || type == BLOCK_MUSIC || type == BLOCK_OUTPUT);
    if (!ack && (command != CMD_DATA || (!block && type != BLOCK_SYSTEM))) {
        ++m_discards.unknown;
        return;
    }
    std::uint8_t* target = nullptr;
    if (block && !(target = BlockTarget(type, program, channel, marker, n))) {
        ++m_discards.wrongAddress;
        return;
    }
    // Only the answer to the frame in flight is taken; any other leaves the image as it is.
    if (!AnswersFrameInFlight({command, program, type, channel, marker, n, payload})) {
        ++m_discards.unmatched;
        return;
    }
    if (block) ApplyBlock(target, type, program, channel, marker, n, payload);
    else if (!ack) ApplySystemItem(ItemFromWire(channel), program, n, payload); // also an ignored item

    // A frame written twice may get its second answer still: the next frame waits for it, so
    // that it is not taken for the next frame's answer. A damaged frame that came meanwhile was
    // the other answer.
    const int writes = m_queue.Head().writes;
    if (writes == 1) m_roundTrip.AddSample(Now() - m_sentAtMs);
    const int headLimitMs = HeadResendTick() * SEND_TICK_MS;
    ++m_nAnswers;
    AckHead();
    m_nLateAnswers = std::max(0, writes - 1 - m_nDamagedSeen);
    m_nLateMs = 0;
    m_nLateLimitMs = headLimitMs * 3 / 2;
}

// Where a block answer lands. One that addresses nothing in the image, or carries more than the
// block holds, is dropped unacknowledged, like a damaged one (nullptr).
std::uint8_t* CKTVCommand::BlockTarget(int type, int program, int channel, int marker, int n) {
    const bool marked = marker == STORED_MARK;
    if (n > BlockSize(type)) return nullptr;
    // The effect block has no channel; the answer's channel byte is not looked at.
    if (type == BLOCK_EFFECT) return marked ? m_image.EffectBlockFor(program) : m_image.Live().effect;
    // Without the marker the answer belongs to the live program whatever its number says.
    return m_image.BlockFor(type, channel, marked ? program : 0);
}

void CKTVCommand::ApplyBlock(std::uint8_t* target, int type, int program, int channel, int marker, int n,
                             const std::uint8_t* payload) {
    const bool marked = marker == STORED_MARK;
    std::memcpy(target, payload, static_cast<std::size_t>(n));

    switch (type) {
    case BLOCK_MIC:
        if (!marked && Rd16(target + MicOff::VOLUME) > m_image.system.maxMicVolume)
            Wr16(target + MicOff::VOLUME, m_image.system.maxMicVolume);
        break;
    case BLOCK_MUSIC:
        if (!marked && Rd16(target + MicOff::VOLUME) > m_image.system.maxMusicVolume)
            Wr16(target + MicOff::VOLUME, m_image.system.maxMusicVolume);
        break;
    case BLOCK_EFFECT:
        if (marked) {
            if (program == 0 && target[EffectOff::EFFECT_VOLUME] > m_image.system.maxEffectVolume)
                target[EffectOff::EFFECT_VOLUME] = m_image.system.maxEffectVolume;
            if (program == 20) Post(WM_LINK_EFFECTS_RECEIVED, 20, 0);
        } else if (program > STORED_PROGRAM_COUNT) {
            Post(WM_LINK_EFFECT_RECEIVED, program, 0);
        }
        break;
    case BLOCK_OUTPUT:
        if (channel == OUTPUT_COUNT - 1) {
            if (!marked) Post(WM_LINK_LIVE_RECEIVED, program, 0);
            else if (program == STORED_PROGRAM_COUNT) Post(WM_LINK_PROGRAMS_RECEIVED, STORED_PROGRAM_COUNT, 0);
            else if (program == 0) Post(WM_LINK_LIVE_RECEIVED, 0, 0);
        }
        break;
    default: break;
    }
}

// An item whose payload is shorter than the item needs is ignored: the bytes behind the payload
// are checksum and end mark, not data.
void CKTVCommand::ApplySystemItem(ESystemItem item, int program, int n, const std::uint8_t* payload) {
    switch (item) {
    case ESystemItem::ProgramName:
        if (std::uint8_t* name = m_image.ProgramNameFor(program); name && n >= NAME_CHARS) CopyName(name, payload);
        break;
    case ESystemItem::EffectName:
        if (std::uint8_t* name = m_image.EffectNameFor(program); name && n >= NAME_CHARS) CopyName(name, payload);
        break;
    case ESystemItem::MusicSource:
        if (n >= 4) {
            m_image.system.musicSource = payload[0];
            std::memcpy(m_image.system.sourceReserved, payload + 1, 3);
        }
        break;
    case ESystemItem::Meters:
        for (int i = 0; i < n - 2 && i < METER_COUNT; ++i) m_state.meterLevels[i] = payload[i];
        Post(WM_LINK_METERS, 0, 0);
        break;
    case ESystemItem::DeviceInfo:
        if (n >= DEVICE_INFO_SIZE)
            for (int i = 0; i < DEVICE_INFO_SIZE; ++i) m_image.deviceInfo[i] = payload[i] < 0x20 ? 0x20 : payload[i];
        break;
    case ESystemItem::Backlight:
        if (n >= 1) m_image.system.backlight = payload[0];
        break;
    case ESystemItem::DeviceId:
        if (n >= 1 && payload[0] >= 1 && payload[0] <= DEVICE_ID_COUNT) {
            const int id = payload[0];
            m_state.deviceIdTable[id - 1] = id;
            if (id == DEVICE_ID_COUNT && m_pSearchSink) m_pSearchSink->PostLinkMessage(WM_LINK_ID_FOUND_LAST, 0, 0);
        }
        break;
    case ESystemItem::SwCeilingHz:
        if (n >= 2) m_image.system.swCeilingHz = static_cast<std::int16_t>(payload[0] | (payload[1] << 8));
        break;
    case ESystemItem::SwCeilingOn:
        // The processor sends this one value in the second byte.
        if (n >= 2) {
            m_image.system.swCeilingOn = payload[1];
            Post(WM_LINK_SW_CEILING, 0, 0);
        }
        break;
    default:
        if (std::uint8_t* b = m_image.system.ByteItem(item); b && n >= 1) *b = payload[0];
        break;
    }
}

// The frame in flight is the head once written. While the next frame waits for the second answer
// to a frame written twice, whatever arrives is taken to be that answer.
bool CKTVCommand::AnswersFrameInFlight(const AnswerFields& answer) {
    if (!m_queue.Empty() && !m_queue.Head().pending) return AnswersRequest(m_queue.Head().data, answer);
    if (m_nLateAnswers > 0) --m_nLateAnswers;
    return false;
}

void CKTVCommand::PassTime(int elapsedMs) {
    if (m_bDraining) {
        m_nQuietMs += elapsedMs;
        // A period says only that at least that much time has passed; the byte that restarted
        // the count may have come just before the last one ended.
        if (m_nQuietMs >= m_limits.quietMs + elapsedMs) m_bDraining = false;
    }
    if (m_nLateAnswers > 0) {
        m_nLateMs += elapsedMs;
        if (m_nLateMs >= m_nLateLimitMs) m_nLateAnswers = 0;
    }
}

int CKTVCommand::ResendTicks() const {
    return std::max(1, (m_roundTrip.TimeoutMs() + SEND_TICK_MS - 1) / SEND_TICK_MS);
}

int CKTVCommand::HeadResendTick() {
    CSendData& head = m_queue.Head();
    if (head.resendTick <= 0) head.resendTick = ResendTicks(); // queued as written by a test
    return head.resendTick;
}

double CKTVCommand::Now() const { return m_clock ? m_clock() : SteadyMs(); }

void CKTVCommand::ResetReceiver() {
    if (IsOpen()) m_pPort->Purge();
    FillBuffersWithSpaces();
    m_nByteCount = 0;
    m_bFrameFound = false;
}

// ---------------------------------------------------------------------------------------------
// Send queue

void CKTVCommand::SendHead() {
    if (m_queue.Empty()) return;
    CSendData& head = m_queue.Head();
    if (head.pending) {
        m_nDamagedSeen = 0;
        head.resendTick = ResendTicks();
        m_sentAtMs = Now();
    }
    head.pending = false;
    ++head.writes;
    // Write a copy: an answer handled synchronously during the write may delete the head.
    const std::vector<std::uint8_t> bytes = head.data;
    const int length = std::clamp(head.length, 0, static_cast<int>(bytes.size()));
    if (IsOpen()) m_pPort->Write(bytes.data(), length, SEND_WRITE_TIMEOUT_MS);
}

void CKTVCommand::AckHead() {
    SendDataPtr head = m_queue.TakeHead();
    if (!head) return;
    if (head->notifyUp) Post(WM_LINK_TRANSFER_DONE, 0, 0);
    if (head->notifyDown) Post(WM_LINK_TRANSFER_DONE, 0, 1);
    FillBuffersWithSpaces();
}

ESendResult CKTVCommand::SendTick() {
    PassTime(SEND_TICK_MS);
    if (m_bPause) {
        if (++m_nPauseCount > SEND_PAUSE_TICKS) ResetPause();
        return ESendResult::Paused;
    }
    if (m_queue.Count() < 2 && m_frameSource) m_queue.Enqueue(m_frameSource());
    if (m_queue.Empty()) return ESendResult::Idle;
    return SendStep();
}

bool CKTVCommand::SendNextOfBatch() {
    if (m_queue.Empty() || m_bPause || !IsOpen() || !IsLineFree()) return false;
    const CSendData& head = m_queue.Head();
    if (!head.pending || !head.countsProgress) return false;
    SendStep();
    return true;
}

ESendResult CKTVCommand::SendStep() {
    CSendData& head = m_queue.Head();
    if (head.pending && !IsLineFree()) return ESendResult::Settling;
    m_bPause = head.pauseAfter;
    if (head.pending) {
        const bool counts = head.countsProgress;
        if (counts && m_progress) m_progress();
        SendHead();
        return ESendResult::Sent;
    }
    ++head.ticks;
    const int resendTick = HeadResendTick();
    if (head.ticks == resendTick) {
        m_roundTrip.BackOff();
        ResetReceiver();
        SendHead();
        return ESendResult::Resent;
    }
    if (head.ticks > 2 * resendTick) {
        ResetPause();
        if (m_linkLost) m_linkLost();
        else ClosePort();
        ClearQueue();
        // Told after the disconnect, so a modal message cannot meet a still running timer.
        ShowMessage(LINK_LOST_TEXT);
        return ESendResult::LinkLost;
    }
    return ESendResult::Waiting;
}
