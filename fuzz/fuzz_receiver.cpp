// Feeds arbitrary bytes, cut into arbitrary reads, to the link's receiver. Whatever arrives, the
// receiver may write only into the parameter image, the level table and the ID table, and only
// within them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/link/FrameBuilder.h"
#include "core/link/KTVCommand.h"
#include "core/link/LinkSink.h"
#include "core/link/MemoryPort.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/model/Notifier.h"
#include "core/wire/FrameFormat.h"

namespace {

class CCheckingSink : public CLinkSink {
public:
    void PostLinkMessage(int msg, int wParam, int lParam) override {
        switch (msg) {
        case WM_LINK_LIVE_RECEIVED:
        case WM_LINK_PROGRAMS_RECEIVED:
        case WM_LINK_SW_CEILING:
        case WM_LINK_METERS:
        case WM_LINK_ID_FOUND_LAST:
        case WM_LINK_EFFECT_RECEIVED:
        case WM_LINK_EFFECTS_RECEIVED: break;
        case WM_LINK_TRANSFER_DONE:
            if (lParam != 0 && lParam != 1) std::abort();
            break;
        default: std::abort();
        }
        if (wParam < 0 || wParam > 255) std::abort();
    }
};

class CQuietNotifier : public CNotifier {
public:
    void ShowMessage(const std::string&) override {}
};

// Everything of the link state the receiver has no business changing.
struct Untouchable {
    explicit Untouchable(const LinkState& s)
        : deviceId(s.deviceId), linked(s.linked), portName(s.portName), transferBusy(s.transferBusy) {}
    int deviceId;
    int linked;
    std::string portName;
    bool transferBusy;
    bool operator==(const Untouchable&) const = default;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CQuietNotifier quiet;
    SetNotifier(&quiet);
    static ParameterImage image;
    image.Init();
    LinkState state;
    const Untouchable before(state);

    CCheckingSink sink;
    CMemoryPort port;
    CKTVCommand link{image, state};
    link.SetPort(&port);
    link.OpenPort("fuzz", &sink);

    // Input: a flag byte, then records of (chunk length, chunk bytes). The flag bits decide
    // whether a search window listens and what the frames in flight announce when answered.
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    if (flags & 1) link.SetSearchWindow(&sink);
    std::size_t pos = 1;
    while (pos < size) {
        const std::size_t want = data[pos++] % 200 + 1;
        const std::size_t len = std::min(want, size - pos);
        if (link.QueueCount() < 2) {
            // Only the answer to the frame in flight reaches the image: let the chunk's own header
            // say what was asked, so that answers of every kind get that far.
            const std::uint8_t* c = data + pos;
            std::vector<std::uint8_t> request =
                MakeFrame(CMD_READ, 1, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::Meters), 0, nullptr, 8);
            if (len >= static_cast<std::size_t>(FrameOff::PAYLOAD + 1)) {
                const std::uint8_t probed = c[FrameOff::PAYLOAD];
                request =
                    MakeFrame(c[FrameOff::COMMAND] == CMD_DATA ? CMD_READ : CMD_WRITE, probed, c[FrameOff::PROGRAM],
                              c[FrameOff::TYPE], c[FrameOff::CHANNEL], c[FrameOff::MARKER], &probed, 1);
            }
            auto frame = std::make_unique<CSendData>(std::move(request));
            frame->pending = (flags & 2) && link.QueueCount() == 1;
            frame->notifyUp = flags & 4;
            frame->notifyDown = flags & 8;
            link.Enqueue(std::move(frame));
        }
        port.Inject(data + pos, static_cast<int>(len));
        link.OnReceive();
        if ((flags & 16) && len % 7 == 0) link.ResetReceiver();
        pos += len;
    }

    Check(Untouchable(state) == before);
    for (int v : state.meterLevels) Check(v >= 0 && v <= 255);
    for (int i = 0; i < DEVICE_ID_COUNT; ++i) Check(state.deviceIdTable[i] == 0 || state.deviceIdTable[i] == i + 1);
    // Names keep their terminator; the effect names inside stored programs have no number and
    // are never written by a received frame.
    Check(image.Live().name[15] == 0 && image.Live().effectName[15] == 0);
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
        Check(image.programs[p].name[15] == 0);
        for (std::uint8_t b : image.programs[p].effectName) Check(b == ' ');
    }
    for (const EffectRecord& e : image.library) Check(e.name[15] == 0);
    link.SetSearchWindow(nullptr);
    return 0;
}
