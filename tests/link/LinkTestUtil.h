// Shared pieces of the link tests: a sink and a notifier that record, and a link opened on an
// in-memory port with a freshly initialised image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/FrameBuilder.h"
#include "link/FrameFormat.h"
#include "link/KTVCommand.h"
#include "link/LinkSink.h"
#include "link/MemoryPort.h"
#include "model/DataDefine.h"
#include "model/EditorState.h"
#include "model/Language.h"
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

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEditorState();
        g_bChinese = 0;
        link.SetPort(&port);
        ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    }

    // Delivers bytes as one arrival and lets the receiver handle it.
    void Receive(const Bytes& bytes) {
        port.Inject(bytes);
        link.OnReceive();
    }
    // A frame already written, waiting for its answer.
    void QueueWritten(bool notifyUp = false, bool notifyDown = false) {
        SendDataPtr f = BuildSystemRead(ESystemItem::Meters, 0, 1);
        f->pending = false;
        f->notifyUp = notifyUp;
        f->notifyDown = notifyDown;
        link.Enqueue(std::move(f));
    }

    CMemoryPort port;
    CRecordingSink sink;
    CRecordingNotifier notifier;
    CKTVCommand link{g_Image, g_Link};
};
