/*
 * Simulates a line of processors on raw bytes. Fed bytes pile up in m_input until CutFrames finds
 * a complete frame with a valid end byte and checksum, and HandleFrame then acts for the one unit
 * whose ID the frame carries. Writes change that unit's ParameterImage and are acknowledged; reads
 * return a block or a system item, and an unmarked read of a stored slot also copies it into the
 * live one. Every answer passes through Answer, where the SimFaults settings act by answer number,
 * then Emit cuts it into chunks that wait in m_output for TakeOutput.
 */
#include "core/device/SimProcessor.h"

#include <algorithm>
#include <cstring>

#include "core/device/FactoryMemory.h"
#include "core/link/FrameBuilder.h"
#include "core/wire/FrameFormat.h"

namespace {
// The search pattern that opens every frame; CutFrames looks for it byte by byte, so a frame may
// begin anywhere in the input.
constexpr std::uint8_t START_MARK[FrameOff::START + 1] = {FRAME_MARK, FRAME_MARK, FRAME_MARK, FRAME_START};
constexpr int HEADER = FrameOff::PAYLOAD; // bytes before the payload
// Counts back from a frame's last byte to its checksum byte, taken from a frame with no payload;
// CutFrames uses it for frames of every length.
constexpr int CHECKSUM_FROM_END = FRAME_OVERHEAD - FrameOff::Checksum(0);
// Names travel as 15 characters; a write stores them with a 0 after them, and a read returns 16
// bytes including that 0.
constexpr int NAME_CHARS = 15;
constexpr int METER_PAYLOAD = METER_COUNT + 2; // the last two bytes are not used
// Line noise for the noise fault: bytes that look like a start mark but are not one (four 0x5B),
// and a last byte that cannot run into the next frame's start mark.
constexpr std::uint8_t NOISE[] = {0x00, 0xFF, 0x5B, 0x5B, 0x5B, 0x5B, 0xEE, 0x42, 0xAA, 0x5B, 0xEE, 0x17};
// One byte longer than the field so the literal fits with its terminator; the constructor copies
// DEVICE_INFO_SIZE bytes, so the terminator never reaches the image.
constexpr char DEVICE_INFO_TEXT[DEVICE_INFO_SIZE + 1] = "Simulated processor                     ";
} // namespace

// IDs are clamped into 1..DEVICE_ID_COUNT, so 0 becomes 1. Duplicates still make separate units,
// but HandleFrame answers with the first unit holding an ID, so a later duplicate never answers.
CSimProcessor::CSimProcessor(const std::vector<int>& ids) {
    const std::vector<int> list = ids.empty() ? std::vector<int>{1} : ids;
    for (int id : list) {
        Unit unit;
        unit.id = std::clamp(id, 1, DEVICE_ID_COUNT);
        // The image lives on the heap, so its address stays fixed when m_units grows and Unit can
        // be moved into the vector.
        unit.image = std::make_unique<ParameterImage>();
        FillFactoryMemory(*unit.image);
        // Overwrites the device info that FillFactoryMemory set, so every unit reports the
        // simulator text.
        std::memcpy(unit.image->deviceInfo, DEVICE_INFO_TEXT, DEVICE_INFO_SIZE);
        m_units.push_back(std::move(unit));
    }
}

bool CSimProcessor::LoadAllPrograms(const std::uint8_t* data, std::size_t size) {
    // Only an exact multiple of STORED_PROGRAM_COUNT records is taken; the size check comes before
    // any copy, so a failed call changes no unit.
    if (!data || size != static_cast<std::size_t>(STORED_PROGRAM_COUNT) * PROGRAM_RECORD_SIZE) return false;
    // Every unit gets the same programs; record p goes to stored program p.
    for (Unit& unit : m_units)
        for (int p = 0; p < STORED_PROGRAM_COUNT; ++p)
            std::memcpy(&unit.image->programs[p], data + static_cast<std::size_t>(p) * PROGRAM_RECORD_SIZE,
                        PROGRAM_RECORD_SIZE);
    return true;
}

void CSimProcessor::Feed(const std::uint8_t* data, std::size_t len) {
    // A null or empty feed is ignored; otherwise the bytes are appended and CutFrames runs, so a
    // frame split across several Feed calls is carried out when its last byte arrives.
    if (!data || len == 0) return;
    m_input.insert(m_input.end(), data, data + len);
    CutFrames();
}

std::vector<std::vector<std::uint8_t>> CSimProcessor::TakeOutput() {
    std::vector<std::vector<std::uint8_t>> out;
    // Swapping leaves m_output empty, so each call returns only the chunks produced since the
    // previous one.
    out.swap(m_output);
    return out;
}

// Finds every complete frame in the input. A damaged frame is skipped by searching again from
// the byte after its start mark, so a frame hidden behind a bad length is not lost.
void CSimProcessor::CutFrames() {
    // Where the next search starts; after the loop it is also how many leading bytes are thrown
    // away.
    std::size_t pos = 0;
    for (;;) {
        const auto it = std::search(m_input.begin() + static_cast<std::ptrdiff_t>(pos), m_input.end(),
                                    std::begin(START_MARK), std::end(START_MARK));
        if (it == m_input.end()) {
            // Keep a tail that may be the beginning of a start mark.
            pos = m_input.size() > FrameOff::START ? m_input.size() - FrameOff::START : 0;
            break;
        }
        const std::size_t start = static_cast<std::size_t>(it - m_input.begin());
        // The header is not complete yet: the bytes from the mark on are kept for the next Feed.
        if (m_input.size() < start + HEADER) {
            pos = start;
            break;
        }
        // The length byte counts only the payload; the whole frame adds FRAME_OVERHEAD, so a
        // 16-byte payload makes a frame of 16 + FRAME_OVERHEAD bytes.
        const int length = m_input[start + FrameOff::LENGTH] + FRAME_OVERHEAD;
        if (m_input.size() < start + static_cast<std::size_t>(length)) {
            pos = start;
            break;
        }
        const std::uint8_t* frame = m_input.data() + start;
        // A frame is carried out only if both its end byte and its checksum agree; either failing
        // skips it.
        if (frame[length - 1] == FRAME_END && FrameChecksum(frame, length) == frame[length - CHECKSUM_FROM_END]) {
            HandleFrame(frame, length);
            pos = start + static_cast<std::size_t>(length);
        } else {
            pos = start + 1;
        }
    }
    // Drops handled frames and garbage, leaving any unfinished frame at the front of the buffer.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(pos));
}

// Decodes the header and acts on the frame; the length argument is not needed because the length
// byte supplies the payload size.
void CSimProcessor::HandleFrame(const std::uint8_t* f, int /*length*/) {
    const int command = f[FrameOff::COMMAND];
    const int id = f[FrameOff::DEVICE];
    const int program = f[FrameOff::PROGRAM];
    const int type = f[FrameOff::TYPE];
    const int channel = f[FrameOff::CHANNEL];
    // For system frames the channel byte selects the system item instead of a channel.
    const ESystemItem item = ItemFromWire(channel);
    // Serves as the group index of a partial write and, on a read, as the mark that tells a stored
    // read from a recall.
    const int marker = f[FrameOff::MARKER];
    const int n = f[FrameOff::LENGTH];
    const std::uint8_t* payload = f + HEADER;

    // Only the processor that holds the frame's ID answers; the others stay silent.
    const auto unitIt = std::find_if(m_units.begin(), m_units.end(), [id](const Unit& u) { return u.id == id; });
    // A frame for an ID no unit holds produces no answer and is not counted anywhere.
    if (unitIt == m_units.end()) return;
    Unit& unit = *unitIt;
    ParameterImage& image = *unit.image;
    // stopId 0 never matches, because unit IDs stay in 1..DEVICE_ID_COUNT. With stopAfter 3 the
    // unit answers three frames and then none at all.
    if (m_faults.stopId == unit.id && unit.framesAnswered >= m_faults.stopAfter) return;
    // Counted before the ack-only check, so frames answered with a bare acknowledgement also count
    // toward stopAfter.
    ++unit.framesAnswered;
    // Any command, even an unknown one, gets only an acknowledgement; the image is left unchanged
    // and FramesAccepted does not grow.
    if (m_faults.ackOnly) {
        Answer(MakeFrame(CMD_ACK_Q, unit.id, program, type, channel, marker, nullptr, 0));
        return;
    }

    if (command == CMD_WRITE) {
        if (type == BLOCK_SYSTEM) {
            // A system write is counted and acknowledged even when HandleSystemWrite rejects it.
            ++m_nFramesAccepted;
            const bool ok = HandleSystemWrite(unit, program, item, n, payload);
            Answer(MakeFrame(CMD_ACK_Q, unit.id, program, type, channel, marker, nullptr, 0));
            // The acknowledgement still bears the old ID; from now on the processor has the new one.
            if (ok && item == ESystemItem::DeviceId && n >= 1 && payload[0] >= 1 && payload[0] <= DEVICE_ID_COUNT)
                unit.id = payload[0];
            return;
        }
        // A rejected block write gets no answer at all and is not counted.
        if (!HandleWrite(unit, program, type, channel, marker, n, payload)) return;
        ++m_nFramesAccepted;
        Answer(MakeFrame(CMD_ACK_Q, unit.id, program, type, channel, marker, nullptr, 0));
        return;
    }
    // Other commands are dropped silently, although they already counted toward stopAfter.
    if (command != CMD_READ) return;

    if (type == BLOCK_SYSTEM) {
        ++m_nFramesAccepted;
        std::vector<std::uint8_t> data;
        // Reports the ID the unit answers to, not the newDeviceId stored by a write.
        if (item == ESystemItem::DeviceId) data.push_back(static_cast<std::uint8_t>(unit.id));
        else data = SystemItemPayload(unit, program, item);
        Answer(MakeFrame(CMD_DATA, unit.id, program, type, channel, marker, data));
        return;
    }
    const int size = BlockSize(type);
    // A block type with no size produces no answer.
    if (size == 0) return;
    const bool marked = marker == STORED_MARK;
    // Effect blocks are found by program alone; the channel byte plays no part for them.
    std::uint8_t* block = type == BLOCK_EFFECT ? image.EffectBlockFor(program) : image.BlockFor(type, channel, program);
    if (!block) return;
    ++m_nFramesAccepted;
    // An unmarked request for a stored slot recalls it: the slot becomes what the processor plays.
    if (!marked && program != 0) {
        // Program 0 addresses the live block itself, which is why the copy is made only for other
        // programs.
        std::uint8_t* live = type == BLOCK_EFFECT ? image.Live().effect : image.BlockFor(type, channel, 0);
        // The live != block check skips copying a block onto itself.
        if (live && live != block) std::memcpy(live, block, static_cast<std::size_t>(size));
    }
    // Only the channel byte is changed; the data is still the block that was asked for.
    const int answerChannel = m_faults.wrongChannel && type == BLOCK_OUTPUT ? 0 : channel;
    Answer(MakeFrame(CMD_DATA, unit.id, program, type, answerChannel, marker, block, size));
}

// Returns false, which HandleFrame leaves unanswered, for an unknown type, an empty payload, a
// missing block or a payload running past the block's end.
bool CSimProcessor::HandleWrite(Unit& unit, int program, int type, int channel, int group, int n,
                                const std::uint8_t* payload) {
    const int size = BlockSize(type);
    if (size == 0 || n <= 0) return false;
    std::uint8_t* block =
        type == BLOCK_EFFECT ? unit.image->EffectBlockFor(program) : unit.image->BlockFor(type, channel, program);
    if (!block) return false;
    // A whole block starts at 0; a single group at its group index.
    const int offset = n == size ? 0 : group * GROUP_SIZE;
    if (offset + n > size) return false;
    // The frozen unit still returns true and so is acknowledged, but its block is not touched;
    // frozenId 0 never matches a unit.
    if (unit.id != m_faults.frozenId) std::memcpy(block + offset, payload, static_cast<std::size_t>(n));
    return true;
}

// Returns false for a payload too short for its item or an item with nowhere to store it;
// HandleFrame acknowledges either way.
bool CSimProcessor::HandleSystemWrite(Unit& unit, int program, ESystemItem item, int n, const std::uint8_t* payload) {
    ParameterImage& image = *unit.image;
    SystemItems& sys = image.system;
    switch (item) {
    case ESystemItem::ProgramName:
    case ESystemItem::EffectName: {
        std::uint8_t* name =
            item == ESystemItem::ProgramName ? image.ProgramNameFor(program) : image.EffectNameFor(program);
        // A null name means the program number has no slot. Only the first 15 bytes are kept and
        // byte 15 is forced to 0, so the stored name always ends.
        if (!name || n < NAME_CHARS) return false;
        std::memcpy(name, payload, NAME_CHARS);
        name[NAME_CHARS] = 0;
        return true;
    }
    case ESystemItem::MusicSource:
        if (n < 4) return false;
        // The first byte is the source; the three that follow go to the reserved bytes unchanged.
        sys.musicSource = payload[0];
        std::memcpy(sys.sourceReserved, payload + 1, 3);
        return true;
    case ESystemItem::DeviceInfo:
        if (n < DEVICE_INFO_SIZE) return false;
        std::memcpy(image.deviceInfo, payload, DEVICE_INFO_SIZE);
        return true;
    case ESystemItem::Backlight:
        if (n < 1) return false;
        sys.backlight = payload[0];
        return true;
    case ESystemItem::DeviceId:
        if (n < 1) return false;
        // Only recorded here; HandleFrame switches the unit's own ID after sending the
        // acknowledgement.
        sys.newDeviceId = payload[0];
        return true;
    case ESystemItem::SwCeilingHz:
        if (n < 2) return false;
        // Low byte first: bytes 0x10, 0x27 give 0x2710, that is 10000.
        sys.swCeilingHz = static_cast<std::int16_t>(payload[0] | (payload[1] << 8));
        return true;
    default:
        // Any other item with a one-byte field takes the first payload byte; an item without one
        // is refused.
        if (std::uint8_t* b = sys.ByteItem(item); b && n >= 1) {
            *b = payload[0];
            return true;
        }
        return false;
    }
}

// Builds the payload for a system read; an unknown item gives an empty payload, which HandleFrame
// still sends as a data frame.
std::vector<std::uint8_t> CSimProcessor::SystemItemPayload(Unit& unit, int program, ESystemItem item) {
    ParameterImage& image = *unit.image;
    SystemItems& sys = image.system;
    switch (item) {
    case ESystemItem::ProgramName:
    case ESystemItem::EffectName: {
        const std::uint8_t* name =
            item == ESystemItem::ProgramName ? image.ProgramNameFor(program) : image.EffectNameFor(program);
        if (!name) return {};
        // Returns the 15 characters with their terminating 0.
        return std::vector<std::uint8_t>(name, name + 16);
    }
    case ESystemItem::MusicSource:
        return {sys.musicSource, sys.sourceReserved[0], sys.sourceReserved[1], sys.sourceReserved[2]};
    case ESystemItem::Meters: {
        // Levels that move from one poll to the next, each meter at its own pace.
        std::vector<std::uint8_t> levels(METER_PAYLOAD, 0);
        // The phase moves on at every meter read of this unit, so two readings in a row differ.
        ++unit.meterPhase;
        for (int i = 0; i < METER_COUNT; ++i) {
            // A triangle wave over 0..99: step runs round 0..199 and the upper half is folded
            // back. Meter 0 at phase 40 gives (120 % 200) = 120, shown as 199 - 120 = 79; meter 1
            // at phase 1 gives 4 + 17 = 21.
            const int step = (unit.meterPhase * (3 + i) + i * 17) % 200;
            levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(step < 100 ? step : 199 - step);
        }
        return levels;
    }
    case ESystemItem::DeviceInfo:
        return std::vector<std::uint8_t>(image.deviceInfo, image.deviceInfo + DEVICE_INFO_SIZE);
    case ESystemItem::Backlight: return {sys.backlight};
    case ESystemItem::SwCeilingHz: {
        // Split low byte first, matching the write, so -1 goes out as 0xFF, 0xFF.
        const auto hz = static_cast<std::uint16_t>(sys.swCeilingHz);
        return {static_cast<std::uint8_t>(hz & 0xFF), static_cast<std::uint8_t>(hz >> 8)};
    }
    case ESystemItem::SwCeilingOn: return {0, sys.swCeilingOn}; // this item's value travels in the second byte
    default:
        if (const std::uint8_t* b = sys.ByteItem(item)) return {*b};
        return {};
    }
}

void CSimProcessor::Answer(std::vector<std::uint8_t> frame) {
    // Every answer takes a number, even one that is then dropped or silenced, so fault numbers
    // count all answers; 0 never matches because numbering starts at 1.
    const int number = ++m_nAnswers;
    if (m_faults.silent || number == m_faults.dropAnswer) return;
    // The XOR flips every bit, so the byte always differs; it is applied before the noise is
    // added, so the noise bytes are never changed.
    if (number == m_faults.corruptAnswer) frame[frame.size() - 2] ^= 0xFF;
    std::vector<std::uint8_t> bytes;
    if (m_faults.noise) bytes.assign(std::begin(NOISE), std::end(NOISE));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // The held answer keeps its noise prefix; if no further answer ever comes, it stays in m_held.
    if (number == m_faults.burstAnswer) {
        m_held.insert(m_held.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!m_held.empty()) {
        // Held bytes go in front, so the earlier answer still arrives first.
        bytes.insert(bytes.begin(), m_held.begin(), m_held.end());
        m_held.clear();
    }
    Emit(bytes);
}

void CSimProcessor::Emit(const std::vector<std::uint8_t>& bytes) {
    // A chunk size of 0 or less sends the whole answer as one chunk; 10 bytes with chunk size 4
    // arrive as 4, 4 and 2.
    const std::size_t chunk = m_faults.chunkSize > 0 ? static_cast<std::size_t>(m_faults.chunkSize) : bytes.size();
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        m_output.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), i + chunk)));
}
