// Shared pieces of the link tests: a sink and a notifier that record, and a link opened on an
// in-memory port with a freshly initialised image and link state of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/FrameBuilder.h"
#include "core/link/KTVCommand.h"
#include "core/link/LinkSink.h"
#include "core/link/MemoryPort.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/wire/FrameFormat.h"
#include "support/RecordingNotifier.h"

struct LinkMessage {
    int msg, wParam, lParam;
    bool operator==(const LinkMessage&) const = default;
};

inline void PrintTo(const LinkMessage& m, std::ostream* os) {
    *os << std::hex << "{0x" << m.msg << ", " << std::dec << m.wParam << ", " << m.lParam << "}";
}

class CRecordingSink : public CLinkSink {
public:
    void PostLinkMessage(int msg, int wParam, int lParam) override { messages.push_back({msg, wParam, lParam}); }
    std::vector<LinkMessage> messages;
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An answer frame from the processor.
inline Bytes SFrame(int program, int type, int channel, int marker, const Bytes& payload) {
    return MakeFrame(CMD_DATA, 1, program, type, channel, marker, payload);
}
inline Bytes AckFrame() { return MakeFrame(CMD_ACK_Q, 1, 0, 0, 0, 0, nullptr, 0); }

// The request a frame of the processor answers, as the editor would have written it: a write for
// an acknowledgement, the read of the same block or item for data, the probe of the ID it names.
inline SendDataPtr RequestFor(const Bytes& answer) {
    const int program = answer[FrameOff::PROGRAM], type = answer[FrameOff::TYPE];
    const int channel = answer[FrameOff::CHANNEL], marker = answer[FrameOff::MARKER];
    if (answer[FrameOff::COMMAND] != CMD_DATA)
        return std::make_unique<CSendData>(MakeFrame(CMD_WRITE, 1, program, type, channel, marker, Bytes(8, 0)));
    if (type == BLOCK_SYSTEM && ItemFromWire(channel) == ESystemItem::DeviceId) {
        const std::uint8_t id = answer[FrameOff::PAYLOAD];
        return std::make_unique<CSendData>(MakeFrame(CMD_READ, id, program, type, channel, 0, &id, 1));
    }
    return std::make_unique<CSendData>(MakeFrame(CMD_READ, 1, program, type, channel, marker, Bytes(8, 0)));
}

// Queues a frame as written once, waiting for its answer.
inline void QueueWritten(CKTVCommand& link, SendDataPtr f, bool notifyUp = false, bool notifyDown = false) {
    f->pending = false;
    f->writes = 1;
    f->notifyUp = notifyUp;
    f->notifyDown = notifyDown;
    link.Enqueue(std::move(f));
}

// Time for the line to settle after an open: no request goes out before.
inline void SettleLine(CKTVCommand& link) {
    for (int i = 0; i < 100 && !link.IsLineFree(); ++i) link.PassTime(SEND_TICK_MS);
    ASSERT_TRUE(link.IsLineFree());
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init();
        g_bChinese = 0;
        link.SetPort(&port);
        Open();
    }
    void Open() {
        ASSERT_EQ(link.OpenPort("mem", &sink), 1);
        SettleLine(link);
    }

    // Delivers bytes as one arrival and lets the receiver handle it.
    void Receive(const Bytes& bytes) {
        port.Inject(bytes);
        link.OnReceive();
    }
    // A frame already written, waiting for `answer`.
    void QueueWrittenFor(const Bytes& answer, bool notifyUp = false, bool notifyDown = false) {
        QueueWritten(link, RequestFor(answer), notifyUp, notifyDown);
    }
    // Writes the request `answer` answers, then lets it arrive.
    void Answer(const Bytes& answer) {
        QueueWrittenFor(answer);
        Receive(answer);
    }

    // The image's start-up contents, no meter levels, every ID offered.
    void ResetImage() {
        image.Init();
        state.ClearMeters();
        state.OfferAllIds();
    }

    ParameterImage image{};
    LinkState state;
    CFrameBuilder frames{image, state};
    CMemoryPort port;
    CRecordingSink sink;
    CRecordingNotifier notifier;
    CKTVCommand link{image, state};
};
