#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>

#include "core/link/LineHealth.h"
#include "core/link/LinkTestUtil.h"

namespace {

using Snapshot = std::vector<std::uint8_t>;

Snapshot TakeSnapshot(const ParameterImage& image) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&image);
    return Snapshot(raw, raw + sizeof(image));
}

// Offsets of the image bytes that differ from the snapshot.
std::vector<std::size_t> ChangedBytes(const ParameterImage& image, const Snapshot& before) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&image);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (raw[i] != before[i]) changed.push_back(i);
    return changed;
}

std::size_t ImageOffset(const ParameterImage& image, const void* p) {
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) -
                                    reinterpret_cast<const std::uint8_t*>(&image));
}

Bytes Pattern(int n, int seed = 1) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 3 + seed) & 0x7F);
    return b;
}

class ReceiverTest : public LinkTest {};

} // namespace

void PrintTo(const ReceiveDiscards& d, std::ostream* os) {
    *os << "{end " << d.badEnd << ", checksum " << d.badChecksum << ", over-long " << d.overLong << ", address "
        << d.wrongAddress << ", unknown " << d.unknown << ", unmatched " << d.unmatched << "}";
}

namespace {

// One output block answer, delivered in the ways a serial line may cut it.
TEST_F(ReceiverTest, FrameIsFoundHoweverTheBytesArrive) {
    const Bytes payload = Pattern(120);
    const Bytes frame = SFrame(0, BLOCK_OUTPUT, 1, STORED_MARK, payload);
    auto split = [&](std::initializer_list<std::size_t> cuts) {
        std::vector<Bytes> chunks;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            chunks.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(from),
                                frame.begin() + static_cast<std::ptrdiff_t>(cut));
            from = cut;
        }
        chunks.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end());
        return chunks;
    };
    std::vector<Bytes> singles;
    for (std::uint8_t b : frame) singles.push_back({b});
    const Bytes noise = {0x00, 0x5B, 0xEE, 0x5B, 0x5B, 0x13, 0xAA, 0x5B, 0x5B, 0x5B, 0x00};
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
    };
    const Case cases[] = {
        {"whole", {frame}},
        {"halves", split({frame.size() / 2})},
        {"single bytes", singles},
        {"start mark split 5B 5B | 5B EE", split({2})},
        {"split right after the length byte", split({12, 13})},
        {"noise before", {Concat({noise, frame})}},
        {"noise in its own read, then the frame", {noise, frame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetImage();
        link.ResetReceiver();
        link.ClearQueue();
        QueueWrittenFor(frame);
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(link.QueueCount(), 1) << "acknowledged before the last byte, chunk " << i;
            Receive(c.chunks[i]);
        }
        EXPECT_EQ(link.QueueCount(), 0);
        EXPECT_EQ(Bytes(image.Live().out[1], image.Live().out[1] + 120), payload);
        EXPECT_FALSE(link.IsCollecting());
    }
}

TEST_F(ReceiverTest, FourMarkBytesAreNoStartMark) {
    const Bytes frame = SFrame(0, BLOCK_OUTPUT, 1, STORED_MARK, Pattern(120));
    QueueWrittenFor(frame);
    Bytes bad = frame;
    bad.insert(bad.begin(), 0x5B); // 5B 5B 5B 5B EE ...
    const Snapshot before = TakeSnapshot(image);
    Receive(bad);
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_TRUE(ChangedBytes(image, before).empty());
    Receive(frame); // the header search goes on and finds the next one
    EXPECT_EQ(link.QueueCount(), 0);
}

TEST_F(ReceiverTest, EveryCompleteFrameOfAReadCountsAndAPartialOneIsKept) {
    const Bytes f0 = SFrame(0, BLOCK_OUTPUT, 0, STORED_MARK, Pattern(120, 1));
    const Bytes f1 = SFrame(0, BLOCK_OUTPUT, 1, STORED_MARK, Pattern(120, 2));
    const Bytes f2 = SFrame(0, BLOCK_OUTPUT, 2, STORED_MARK, Pattern(120, 3));
    for (const Bytes& f : {f0, f1, f2}) QueueWrittenFor(f);
    // f0, noise, f1 and the first 20 bytes of f2 in one arrival of 300 bytes (two reads).
    Bytes burst = Concat({f0, {0x00, 0x5B, 0x17}, f1, Bytes(f2.begin(), f2.begin() + 20)});
    ASSERT_GT(burst.size(), static_cast<std::size_t>(RECEIVE_BUFFER_SIZE));
    Receive(burst);
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_TRUE(link.IsCollecting());
    Receive(Bytes(f2.begin() + 20, f2.end()));
    EXPECT_EQ(link.QueueCount(), 0);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(Bytes(image.Live().out[ch], image.Live().out[ch] + 120), Pattern(120, ch + 1)) << ch;
}

// Any single flipped bit makes the frame count for nothing; the retry after ResetReceiver then
// gets through.
TEST_F(ReceiverTest, EverySingleBitErrorIsDropped) {
    const Bytes frame = SFrame(0, BLOCK_OUTPUT, 5, STORED_MARK, Pattern(120));
    for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        ResetImage();
        link.ResetReceiver();
        link.ClearQueue();
        sink.messages.clear();
        QueueWrittenFor(frame);
        Bytes bad = frame;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const Snapshot before = TakeSnapshot(image);
        Receive(bad);
        ASSERT_EQ(link.QueueCount(), 1);
        ASSERT_TRUE(ChangedBytes(image, before).empty());
        ASSERT_TRUE(sink.messages.empty());
        link.ResetReceiver();
        Receive(frame);
        ASSERT_EQ(link.QueueCount(), 0);
    }
}

TEST_F(ReceiverTest, LengthBeyondTheBufferIsDroppedAndTheSearchRestarts) {
    Bytes huge = {0x5B, 0x5B, 0x5B, 0xEE, CMD_DATA, 1, 0, BLOCK_OUTPUT, 0, STORED_MARK, 0, 140};
    const Bytes good = SFrame(0, BLOCK_OUTPUT, 0, STORED_MARK, Pattern(120));
    QueueWrittenFor(good);
    Receive(Concat({huge, good}));
    EXPECT_EQ(link.QueueCount(), 0);
    EXPECT_EQ(image.Live().out[0][1], Pattern(120)[1]);
}

// Every dropped frame is counted once under its reason; accepted frames, also ignored system
// items, count nothing. A new open starts the count afresh.
TEST_F(ReceiverTest, DiscardedFramesAreCountedByReason) {
    const Bytes good = SFrame(0, BLOCK_OUTPUT, 0, STORED_MARK, Pattern(8));
    Bytes badChecksum = good, badEnd = good;
    badChecksum[static_cast<std::size_t>(FrameOff::Checksum(8))] ^= 0x01;
    badEnd[static_cast<std::size_t>(FrameOff::End(8))] = 0xAB;
    const Bytes overLong = {FRAME_MARK, FRAME_MARK,   FRAME_MARK, FRAME_START, CMD_DATA, 1,
                            0,          BLOCK_OUTPUT, 0,          0,           0,        MAX_RECEIVE_PAYLOAD + 1};
    const Bytes item42 = SFrame(0, BLOCK_SYSTEM, 42, 0, {1});
    struct Case {
        const char* what;
        std::vector<Bytes> requested; // the answers the frames in the queue wait for, in order
        Bytes bytes;
        ReceiveDiscards expected;
        // The line's health shown for it: damaged, discarded, of those unmatched.
        int damaged, discarded, unmatched;
    };
    const Case cases[] = {
        {"accepted", {good, AckFrame(), item42}, Concat({good, AckFrame(), item42}), {}, 0, 0, 0},
        {"bad checksum", {good}, badChecksum, {.badChecksum = 1}, 1, 0, 0},
        {"bad end", {good}, badEnd, {.badEnd = 1}, 1, 0, 0},
        {"over-long", {good}, overLong, {.overLong = 1}, 1, 0, 0},
        {"no output 6", {good}, SFrame(0, BLOCK_OUTPUT, 6, STORED_MARK, Pattern(8)), {.wrongAddress = 1}, 0, 1, 0},
        {"longer than the block",
         {good},
         SFrame(0, BLOCK_EFFECT, 0, STORED_MARK, Pattern(97)),
         {.wrongAddress = 1},
         0,
         1,
         0},
        {"other command", {good}, MakeFrame(0x54, 1, 0, BLOCK_OUTPUT, 0, 0, Pattern(8)), {.unknown = 1}, 0, 1, 0},
        {"S of type 5", {good}, SFrame(0, 5, 0, 0, Pattern(8)), {.unknown = 1}, 0, 1, 0},
        {"nothing in flight", {}, AckFrame(), {.unmatched = 1}, 0, 1, 1},
        {"answer to another request", {good}, Concat({AckFrame(), item42}), {.unmatched = 2}, 0, 2, 2},
        {"a second answer", {good}, Concat({good, good}), {.unmatched = 1}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        link.ClearQueue();
        for (const Bytes& answer : c.requested) QueueWrittenFor(answer);
        Receive(c.bytes);
        EXPECT_EQ(link.Discards(), c.expected);
        EXPECT_EQ(link.Discards().Total(), c.expected.badEnd + c.expected.badChecksum + c.expected.overLong +
                                               c.expected.wrongAddress + c.expected.unknown + c.expected.unmatched);
        const LineHealth health = MeasureLineHealth(link.RoundTrip(), link.Discards());
        EXPECT_EQ(health.damaged, c.damaged);
        EXPECT_EQ(health.discarded, c.discarded);
        EXPECT_EQ(health.unmatched, c.unmatched);
        EXPECT_EQ(health.overflow, 0);
    }
    // Counts add up until the next open.
    Receive(badChecksum);
    Receive(badEnd);
    EXPECT_EQ(link.Discards(), (ReceiveDiscards{.badEnd = 1, .badChecksum = 1, .unmatched = 1}));
    ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    EXPECT_EQ(link.Discards(), ReceiveDiscards{});
}

TEST_F(ReceiverTest, CommandsAndBlockTypes) {
    struct Case {
        const char* what;
        Bytes frame;
        bool acknowledges;
    };
    const Case cases[] = {
        {"Q", MakeFrame(CMD_ACK_Q, 1, 0, 0, 0, 0, nullptr, 0), true},
        {"R", MakeFrame(CMD_ACK_R, 9, 3, 4, 5, 6, Pattern(5)), true},
        {"other command", MakeFrame(0x54, 1, 0, BLOCK_OUTPUT, 0, 0, Pattern(8)), false},
        {"editor's own write", MakeFrame(CMD_WRITE, 1, 0, BLOCK_OUTPUT, 0, 0, Pattern(8)), false},
        {"S of type 5", SFrame(0, 5, 0, 0, Pattern(8)), false},
        {"S of type 0", SFrame(0, 0, 0, 0, Pattern(8)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetImage();
        link.ClearQueue();
        QueueWrittenFor(c.frame);
        const Snapshot before = TakeSnapshot(image);
        Receive(c.frame);
        EXPECT_EQ(link.QueueCount(), c.acknowledges ? 0 : 1);
        EXPECT_TRUE(ChangedBytes(image, before).empty());
        EXPECT_FALSE(link.IsCollecting());
    }
}

// An answer is taken only for the frame in flight: what the processor answers to that frame. Any
// other valid frame is counted and leaves the image, the messages and the queue as they were;
// the right answer after it is still taken.
TEST_F(ReceiverTest, OnlyTheAnswerToTheFrameInFlightIsTaken) {
    const std::uint8_t M = STORED_MARK;
    const int name = ItemNumber(ESystemItem::ProgramName), probe = ItemNumber(ESystemItem::DeviceId);
    const Bytes mic = Pattern(MIC_BLOCK_SIZE), out = Pattern(OUTPUT_BLOCK_SIZE), fx = Pattern(EFFECT_BLOCK_SIZE);
    const Bytes title(16, 'T');
    struct Case {
        const char* what;
        SendDataPtr request;
        Bytes answer;
        bool taken;
    };
    Case cases[] = {
        {"group write, Q", frames.GroupWrite(BLOCK_MIC, 0, 9), AckFrame(), true},
        {"block write, R", frames.BlockWrite(3, BLOCK_OUTPUT, 5, true, true), MakeFrame(CMD_ACK_R, 1, 9, 9, 9, 9, {}),
         true},
        {"write, a block", frames.GroupWrite(BLOCK_MIC, 0, 9), SFrame(0, BLOCK_MIC, 0, M, mic), false},
        {"block read, its block", frames.ReadRequest(0, BLOCK_OUTPUT, 5, true, true),
         SFrame(0, BLOCK_OUTPUT, 5, M, out), true},
        {"block read, an acknowledgement", frames.ReadRequest(0, BLOCK_OUTPUT, 5, true, true), AckFrame(), false},
        {"block read, another channel", frames.ReadRequest(0, BLOCK_OUTPUT, 5, true, true),
         SFrame(0, BLOCK_OUTPUT, 4, M, out), false},
        {"block read, another program", frames.ReadRequest(3, BLOCK_OUTPUT, 5, false, true),
         SFrame(4, BLOCK_OUTPUT, 5, M, out), false},
        {"block read, another block", frames.ReadRequest(0, BLOCK_MUSIC, 2, true, true),
         SFrame(0, BLOCK_MIC, 0, M, mic), false},
        {"marked read, unmarked block", frames.ReadRequest(3, BLOCK_MIC, 0, false, true),
         SFrame(3, BLOCK_MIC, 0, 0, mic), false},
        {"recall, unmarked block", frames.ReadRequest(3, BLOCK_MIC, 0, true, true), SFrame(3, BLOCK_MIC, 0, 0, mic),
         true},
        {"recall, marked block", frames.ReadRequest(3, BLOCK_MIC, 0, true, true), SFrame(3, BLOCK_MIC, 0, M, mic),
         false},
        {"effect read, any channel byte", frames.ReadRequest(12, BLOCK_EFFECT, 0, false, true),
         SFrame(12, BLOCK_EFFECT, 7, M, fx), true},
        {"name read, its name", frames.SystemRead(ESystemItem::ProgramName, 3, 1),
         SFrame(3, BLOCK_SYSTEM, name, 0, title), true},
        {"name read, another program's", frames.SystemRead(ESystemItem::ProgramName, 3, 1),
         SFrame(2, BLOCK_SYSTEM, name, 0, title), false},
        {"name read, another item", frames.SystemRead(ESystemItem::ProgramName, 3, 1),
         SFrame(3, BLOCK_SYSTEM, name + 1, 0, title), false},
        {"probe, its ID", frames.SystemRead(ESystemItem::DeviceId, 0, 17), SFrame(0, BLOCK_SYSTEM, probe, 0, {17}),
         true},
        {"probe, another ID", frames.SystemRead(ESystemItem::DeviceId, 0, 17), SFrame(0, BLOCK_SYSTEM, probe, 0, {16}),
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetImage();
        std::fill(std::begin(state.deviceIdTable), std::end(state.deviceIdTable), 0);
        Open();
        sink.messages.clear();
        link.ClearQueue();
        QueueWritten(link, std::move(c.request), true);
        const Snapshot before = TakeSnapshot(image);
        Receive(c.answer);
        EXPECT_EQ(link.QueueCount(), c.taken ? 0 : 1);
        EXPECT_EQ(link.Discards(), (ReceiveDiscards{.unmatched = c.taken ? 0 : 1}));
        if (c.taken) continue;
        EXPECT_TRUE(ChangedBytes(image, before).empty());
        EXPECT_TRUE(sink.messages.empty());
    }
    // After a stray answer the frame's own is still taken.
    link.ClearQueue();
    QueueWritten(link, frames.SystemRead(ESystemItem::ProgramName, 3, 1));
    Receive(Concat({SFrame(2, BLOCK_SYSTEM, name, 0, Bytes(16, 'x')), SFrame(3, BLOCK_SYSTEM, name, 0, title)}));
    EXPECT_EQ(link.QueueCount(), 0);
    EXPECT_EQ(Bytes(image.programs[2].name, image.programs[2].name + 15), Bytes(title.begin(), title.begin() + 15));
    EXPECT_NE(image.programs[1].name[0], 'x');
}

TEST_F(ReceiverTest, AnswerWithNothingWrittenAcknowledgesNothing) {
    Receive(AckFrame()); // empty queue
    EXPECT_EQ(link.QueueCount(), 0);
    link.Enqueue(RequestFor(AckFrame())); // queued, not yet written
    Receive(AckFrame());
    ASSERT_EQ(link.QueueCount(), 1);
    EXPECT_TRUE(link.Head().pending);
    EXPECT_EQ(link.Discards().unmatched, 2);
}

TEST_F(ReceiverTest, BatchEndMarksPostTransferDone) {
    QueueWrittenFor(AckFrame(), true, false);
    QueueWrittenFor(AckFrame(), false, true);
    Receive(AckFrame());
    Receive(AckFrame());
    EXPECT_EQ(sink.messages, (std::vector<LinkMessage>{{WM_LINK_TRANSFER_DONE, 0, 0}, {WM_LINK_TRANSFER_DONE, 0, 1}}));
}

// Where each block answer lands, what it posts, and which answers address nothing.
TEST_F(ReceiverTest, BlockAnswersLandWhereProgramChannelAndMarkerSay) {
    const std::uint8_t M = STORED_MARK;
    struct Case {
        int program, type, channel, marker, n;
        std::function<std::uint8_t*()> target; // nullptr: dropped
        std::vector<LinkMessage> messages;
    };
    auto live = [this] { return &image.Live(); };
    const Case cases[] = {
        {0, BLOCK_MIC, 0, M, 112, [=] { return live()->mic; }, {}},
        {3, BLOCK_MIC, 0, M, 112, [this] { return image.programs[2].mic; }, {}},
        {3, BLOCK_MIC, 0, 0, 112, [=] { return live()->mic; }, {}},
        {200, BLOCK_MIC, 0, 0x76, 112, [=] { return live()->mic; }, {}},
        {11, BLOCK_MIC, 0, M, 112, nullptr, {}},
        {0, BLOCK_MIC, 1, M, 112, nullptr, {}},
        {0, BLOCK_MIC, 0, M, 113, nullptr, {}},
        {0, BLOCK_MUSIC, 2, M, 112, [=] { return live()->music; }, {}},
        {10, BLOCK_MUSIC, 2, M, 112, [this] { return image.programs[9].music; }, {}},
        {0, BLOCK_MUSIC, 0, M, 112, nullptr, {}},
        {0, BLOCK_MUSIC, 3, 0, 112, nullptr, {}},
        {0, BLOCK_EFFECT, 0, M, 96, [=] { return live()->effect; }, {}},
        {0, BLOCK_EFFECT, 7, M, 96, [=] { return live()->effect; }, {}},
        {5, BLOCK_EFFECT, 0, M, 96, [this] { return image.programs[4].effect; }, {}},
        {11, BLOCK_EFFECT, 0, M, 96, [this] { return image.library[0].effect; }, {}},
        {20, BLOCK_EFFECT, 0, M, 96, [this] { return image.library[9].effect; }, {{WM_LINK_EFFECTS_RECEIVED, 20, 0}}},
        {30, BLOCK_EFFECT, 0, M, 96, [this] { return image.library[19].effect; }, {}},
        {31, BLOCK_EFFECT, 0, M, 96, nullptr, {}},
        {0, BLOCK_EFFECT, 0, M, 97, nullptr, {}},
        {10, BLOCK_EFFECT, 0, 0, 96, [=] { return live()->effect; }, {}},
        {12, BLOCK_EFFECT, 0, 0, 96, [=] { return live()->effect; }, {{WM_LINK_EFFECT_RECEIVED, 12, 0}}},
        {0, BLOCK_OUTPUT, 2, M, 120, [=] { return live()->out[2]; }, {}},
        {0, BLOCK_OUTPUT, 5, M, 120, [=] { return live()->out[5]; }, {{WM_LINK_LIVE_RECEIVED, 0, 0}}},
        {10,
         BLOCK_OUTPUT,
         5,
         M,
         120,
         [this] { return image.programs[9].out[5]; },
         {{WM_LINK_PROGRAMS_RECEIVED, 10, 0}}},
        {4, BLOCK_OUTPUT, 5, M, 120, [this] { return image.programs[3].out[5]; }, {}},
        {4, BLOCK_OUTPUT, 5, 0, 120, [=] { return live()->out[5]; }, {{WM_LINK_LIVE_RECEIVED, 4, 0}}},
        {0, BLOCK_OUTPUT, 0, M, 8, [=] { return live()->out[0]; }, {}},
        {0, BLOCK_OUTPUT, 6, M, 120, nullptr, {}},
        {11, BLOCK_OUTPUT, 0, M, 120, nullptr, {}},
        {0, BLOCK_OUTPUT, 0, M, 121, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("P" + std::to_string(c.program) + " type " + std::to_string(c.type) + " ch " +
                     std::to_string(c.channel) + " marker " + std::to_string(c.marker) + " N " + std::to_string(c.n));
        ResetImage();
        std::fill(std::begin(state.deviceIdTable), std::end(state.deviceIdTable), 0); // as during a search
        sink.messages.clear();
        Bytes payload(static_cast<std::size_t>(c.n));
        for (int i = 0; i < c.n; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 50 + 1);
        if (c.n > 0x4F) payload[0x4F] = 0xFF; // a negative volume word: no ceiling applies
        const Bytes answer = SFrame(c.program, c.type, c.channel, c.marker, payload);
        link.ClearQueue();
        QueueWrittenFor(answer);
        const Snapshot before = TakeSnapshot(image);
        Receive(answer);
        const std::vector<std::size_t> changed = ChangedBytes(image, before);
        if (!c.target) {
            EXPECT_EQ(link.QueueCount(), 1);
            EXPECT_TRUE(changed.empty());
            EXPECT_TRUE(sink.messages.empty());
            continue;
        }
        EXPECT_EQ(link.QueueCount(), 0);
        const std::uint8_t* t = c.target();
        EXPECT_EQ(Bytes(t, t + c.n), payload);
        const std::size_t from = ImageOffset(image, t);
        for (std::size_t off : changed) EXPECT_TRUE(off >= from && off < from + static_cast<std::size_t>(c.n)) << off;
        EXPECT_EQ(sink.messages, c.messages);
    }
}

TEST_F(ReceiverTest, VolumeCeilingsApplyOnlyWhereTheyShould) {
    image.system.maxMicVolume = 90;
    image.system.maxMusicVolume = 80;
    image.system.maxEffectVolume = 100;
    struct Case {
        int program, type, channel, marker, stored, expected;
    };
    const Case cases[] = {
        {0, BLOCK_MIC, 0, 0, 95, 90},
        {0, BLOCK_MIC, 0, STORED_MARK, 95, 95},
        {0, BLOCK_MIC, 0, 0, 90, 90},
        {0, BLOCK_MIC, 0, 0, -5, -5},
        {0, BLOCK_MUSIC, 2, 0, 95, 80},
        {0, BLOCK_MUSIC, 2, STORED_MARK, 95, 95},
        {0, BLOCK_EFFECT, 0, STORED_MARK, 120, 100},
        {0, BLOCK_EFFECT, 0, 0, 120, 120},
        {5, BLOCK_EFFECT, 0, STORED_MARK, 120, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " marker " + std::to_string(c.marker) + " value " +
                     std::to_string(c.stored));
        Bytes payload(static_cast<std::size_t>(BlockSize(c.type)), 0);
        std::uint8_t* target = c.type == BLOCK_EFFECT ? image.EffectBlockFor(c.marker ? c.program : 0)
                                                      : image.BlockFor(c.type, c.channel, 0);
        if (c.type == BLOCK_EFFECT) {
            payload[EffectOff::EFFECT_VOLUME] = static_cast<std::uint8_t>(c.stored);
            Answer(SFrame(c.program, c.type, c.channel, c.marker, payload));
            EXPECT_EQ(target[EffectOff::EFFECT_VOLUME], c.expected);
        } else {
            Wr16(payload.data() + MicOff::VOLUME, c.stored);
            Answer(SFrame(c.program, c.type, c.channel, c.marker, payload));
            EXPECT_EQ(Rd16(target + MicOff::VOLUME), c.expected);
        }
    }
}

// Two receivers side by side, as two processors driven in one process: each writes only the image
// and link state it was given, and takes the volume ceilings from its own image.
TEST_F(ReceiverTest, ReceiverWritesOnlyTheImageItWasGiven) {
    ParameterImage otherImage;
    otherImage.Init();
    LinkState otherState;
    CMemoryPort otherPort;
    CRecordingSink otherSink;
    CKTVCommand other{otherImage, otherState};
    other.SetPort(&otherPort);
    ASSERT_EQ(other.OpenPort("mem2", &otherSink), 1);
    image.system.maxMicVolume = 10; // only the editor's image has this low a ceiling
    state.deviceIdTable[16] = 0;
    const Snapshot editorImage = TakeSnapshot(image);

    Bytes mic = Pattern(MIC_BLOCK_SIZE, 5);
    Wr16(mic.data() + MicOff::VOLUME, 80);
    Bytes meters(METER_COUNT + 2, 0);
    meters[0] = 33;
    const Bytes answers[] = {SFrame(0, BLOCK_MIC, 0, 0, mic), SFrame(0, BLOCK_SYSTEM, 3, 0, meters),
                             SFrame(0, BLOCK_SYSTEM, 21, 0, Bytes{17}),
                             SFrame(3, BLOCK_OUTPUT, 2, STORED_MARK, Pattern(OUTPUT_BLOCK_SIZE, 9))};
    for (const Bytes& a : answers) {
        QueueWritten(other, RequestFor(a));
        otherPort.Inject(a);
    }
    other.OnReceive();
    Answer(SFrame(0, BLOCK_SYSTEM, 34, 0, Bytes{11}));

    // 80 stays: it is under this image's own ceiling of 90.
    EXPECT_EQ(Bytes(otherImage.Live().mic, otherImage.Live().mic + MIC_BLOCK_SIZE), mic);
    EXPECT_EQ(Bytes(otherImage.programs[2].out[2], otherImage.programs[2].out[2] + OUTPUT_BLOCK_SIZE),
              Pattern(OUTPUT_BLOCK_SIZE, 9));
    EXPECT_EQ(otherState.meterLevels[0], 33);
    EXPECT_EQ(otherState.deviceIdTable[16], 17);
    EXPECT_EQ(otherImage.system.maxMicVolume, 90);
    EXPECT_EQ(otherSink.messages, (std::vector<LinkMessage>{{WM_LINK_METERS, 0, 0}}));

    // The editor's receiver took its own frame; nothing else of the editor's state moved.
    EXPECT_EQ(ChangedBytes(image, editorImage),
              std::vector<std::size_t>{ImageOffset(image, &image.system.maxMicVolume)});
    EXPECT_EQ(image.system.maxMicVolume, 11);
    EXPECT_EQ(state.meterLevels[0], 0);
    EXPECT_EQ(state.deviceIdTable[16], 0);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ReceiverTest, SystemItems) {
    using enum ESystemItem;
    CRecordingSink searchSink;
    const Bytes name = {'A', 0x0D, 'b', 0xA0, 0x7F, 0x80, '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Z'};
    const Bytes nameSeen = {'A', ' ', 'b', ' ', 0x7F, ' ', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Bytes info(40, 'x');
    info[0] = 0x0D;
    info[1] = 0x85;
    info[39] = 0xFF;
    Bytes infoSeen = info;
    infoSeen[0] = ' ';
    auto field = [](const std::uint8_t* p, int n) { return Bytes(p, p + n); };
    struct Case {
        const char* what;
        ESystemItem item;
        int program;
        Bytes payload;
        std::function<void()> check;
        std::vector<LinkMessage> messages;
    };
    const Case cases[] = {
        {"live name",
         ProgramName,
         0,
         name,
         [&] {
             EXPECT_EQ(field(image.Live().name, 15), nameSeen);
             EXPECT_EQ(image.Live().name[15], 0);
         },
         {}},
        {"program 10 name", ProgramName, 10, name, [&] { EXPECT_EQ(field(image.programs[9].name, 15), nameSeen); }, {}},
        {"live effect name", EffectName, 0, name, [&] { EXPECT_EQ(field(image.Live().effectName, 15), nameSeen); }, {}},
        {"library name", EffectName, 30, name, [&] { EXPECT_EQ(field(image.library[19].name, 15), nameSeen); }, {}},
        {"music source",
         MusicSource,
         0,
         {3, 4, 5, 6},
         [&] {
             EXPECT_EQ(image.system.musicSource, 3);
             EXPECT_EQ(field(image.system.sourceReserved, 3), (Bytes{4, 5, 6}));
         },
         {}},
        {"levels",
         Meters,
         0,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 200, 0, 0},
         [this] {
             EXPECT_EQ(state.meterLevels[0], 10);
             EXPECT_EQ(state.meterLevels[11], 200);
         },
         {{WM_LINK_METERS, 0, 0}}},
        {"more than twelve levels",
         Meters,
         0,
         Bytes(30, 7),
         [this] {
             for (int v : state.meterLevels) EXPECT_EQ(v, 7);
             for (int id : state.deviceIdTable) EXPECT_EQ(id, 0);
         },
         {{WM_LINK_METERS, 0, 0}}},
        {"device info", DeviceInfo, 0, info, [&] { EXPECT_EQ(field(image.deviceInfo, 40), infoSeen); }, {}},
        {"backlight", Backlight, 0, {1}, [this] { EXPECT_EQ(image.system.backlight, 1); }, {}},
        {"id 7", DeviceId, 0, {7}, [this] { EXPECT_EQ(state.deviceIdTable[6], 7); }, {}},
        {"max mic volume", MaxMicVolume, 0, {77}, [this] { EXPECT_EQ(image.system.maxMicVolume, 77); }, {}},
        {"item 49", Item49, 0, {9}, [this] { EXPECT_EQ(image.system.item49, 9); }, {}},
        {"sw ceiling", SwCeilingHz, 0, {0xF4, 0x01}, [this] { EXPECT_EQ(image.system.swCeilingHz, 500); }, {}},
        {"sw switch in the second byte",
         SwCeilingOn,
         0,
         {0x00, 0x01},
         [this] { EXPECT_EQ(image.system.swCeilingOn, 1); },
         {{WM_LINK_SW_CEILING, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetImage();
        std::fill(std::begin(state.deviceIdTable), std::end(state.deviceIdTable), 0); // as during a search
        link.ClearQueue();
        sink.messages.clear();
        Answer(SFrame(c.program, BLOCK_SYSTEM, ItemNumber(c.item), 0, c.payload));
        EXPECT_EQ(link.QueueCount(), 0);
        c.check();
        EXPECT_EQ(sink.messages, c.messages);
    }

    // Items that change nothing still acknowledge: unknown items, names for numbers without a
    // name, IDs outside 1..250 and payloads shorter than the item.
    const struct {
        ESystemItem item;
        int program;
        Bytes payload;
    } ignored[] = {
        {ItemFromWire(42), 0, {1}},
        {ProgramName, 11, name},
        {EffectName, 5, name},
        {DeviceId, 0, {0}},
        {DeviceId, 0, {251}},
        {ProgramName, 0, Bytes(8, 'x')},
        {DeviceInfo, 0, Bytes(39, 'x')},
        {SwCeilingOn, 0, {1}},
        {SwCeilingHz, 0, {1}},
        {MusicSource, 0, {1, 2, 3}},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE("ignored item " + std::to_string(ItemNumber(c.item)));
        ResetImage();
        std::fill(std::begin(state.deviceIdTable), std::end(state.deviceIdTable), 0); // as during a search
        link.ClearQueue();
        sink.messages.clear();
        const Bytes answer = SFrame(c.program, BLOCK_SYSTEM, ItemNumber(c.item), 0, c.payload);
        QueueWrittenFor(answer);
        const Snapshot before = TakeSnapshot(image);
        Receive(answer);
        EXPECT_EQ(link.QueueCount(), 0);
        EXPECT_TRUE(ChangedBytes(image, before).empty());
        for (int id : state.deviceIdTable) EXPECT_EQ(id, 0);
        EXPECT_TRUE(sink.messages.empty());
    }

    // ID 250 tells the search window, and only it, that the search is over.
    sink.messages.clear();
    Answer(SFrame(0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, {250}));
    EXPECT_TRUE(sink.messages.empty());
    link.SetSearchWindow(&searchSink);
    Answer(SFrame(0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, {250}));
    EXPECT_EQ(state.deviceIdTable[249], 250);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(searchSink.messages, (std::vector<LinkMessage>{{WM_LINK_ID_FOUND_LAST, 0, 0}}));
    link.SetSearchWindow(nullptr);
}

TEST_F(ReceiverTest, PortOpenAndClose) {
    // A port that cannot be opened is reported in the current language.
    CMemoryPort missing;
    missing.SetOpenError(PORT_ERROR_FILE_NOT_FOUND);
    CKTVCommand other{image, state};
    other.SetPort(&missing);
    for (int chinese : {0, 1}) {
        g_bChinese = chinese;
        notifier.messages.clear();
        EXPECT_EQ(other.OpenPort("COM9", &sink), 0);
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(notifier.messages, std::vector<std::string>{chinese ? "不能打开串口！" : "Unable to open COM-port"});
    }
    CKTVCommand none{image, state}; // no port object serves any name
    EXPECT_EQ(none.OpenPort("COM1", &sink), 0);
    EXPECT_EQ(none.ClosePort(), 0);

    // Opening again closes and reopens; the receive state starts afresh.
    Receive(Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0x53});
    EXPECT_TRUE(link.IsCollecting());
    const int purges = port.PurgeCount();
    EXPECT_EQ(link.OpenPort("mem2", &sink), 1);
    EXPECT_EQ(port.Name(), "mem2");
    EXPECT_GT(port.PurgeCount(), purges);
    EXPECT_FALSE(link.IsCollecting());

    // Closed: nothing is read and nothing reaches the old sink.
    EXPECT_EQ(link.ClosePort(), 1);
    EXPECT_EQ(link.ClosePort(), 0);
    EXPECT_FALSE(link.IsOpen());
    QueueWrittenFor(AckFrame(), true);
    link.OnReceive();
    link.AckHead();
    EXPECT_TRUE(sink.messages.empty());
}

// The port tells its owner of arriving bytes each time, and of a breakdown only once per open.
TEST_F(ReceiverTest, PortNotifiesArrivalsAndOneFatalErrorPerOpen) {
    int arrivals = 0;
    std::vector<int> errors;
    port.SetReadyReadHandler([&] { ++arrivals; });
    port.SetFatalErrorHandler([&](int code) { errors.push_back(code); });
    port.Inject(Bytes{1});
    port.Inject(Bytes{2, 3});
    EXPECT_EQ(arrivals, 2);
    std::uint8_t buf[8];
    EXPECT_EQ(port.Read(buf, 8, 0), 1); // one arrival per read
    EXPECT_EQ(port.Read(buf, 8, 0), 2);
    EXPECT_EQ(port.Read(buf, 8, 0), 0);
    port.Fail(PORT_ERROR_ACCESS_DENIED);
    port.Fail(PORT_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(link.IsOpen());
    port.Inject(Bytes{4}); // nothing arrives on a closed port
    EXPECT_EQ(arrivals, 2);
    ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    port.Fail(PORT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(errors, (std::vector<int>{PORT_ERROR_ACCESS_DENIED, PORT_ERROR_FILE_NOT_FOUND}));
}

} // namespace
