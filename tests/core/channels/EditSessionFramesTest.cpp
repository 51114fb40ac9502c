// A recorded editing session: a fixed run of edits over every block kind, linked, with the frames
// drained after each step. Every frame must match the recording byte for byte, so that a change
// to how the models keep their values cannot change what reaches the processor.
//
// The recording is EditSessionFrames.inc beside this file (compiled in, so the test needs no file
// at run time), one frame a line in hex; after a deliberate change to the wire, running the test
// with KTV_RECORD_FRAMES=1 in the source tree's build writes it anew from the current code.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/channels/KTV_Data.h"
#include "core/channels/ModelFixture.h"

namespace {

const char* const RECORDING_FILE = KTV_SOURCE_DIR "/tests/core/channels/EditSessionFrames.inc";
const char* const RECORDING =
#include "core/channels/EditSessionFrames.inc"
    ;

class EditSessionFramesTest : public ModelTest {
protected:
    // The frames one step queues, up to the meter poll.
    void Step(const char* what, const std::function<void()>& edit) {
        edit();
        lines.push_back(std::string("# ") + what);
        for (int guard = 0; guard < 200; ++guard) {
            SendDataPtr frame = data.NextPendingFrame();
            if (IsMeterPoll(frame)) return;
            std::string hex;
            for (std::uint8_t b : frame->data) {
                char two[3];
                std::snprintf(two, sizeof two, "%02x", b);
                hex += two;
            }
            lines.push_back(hex);
        }
        ADD_FAILURE() << what << ": the scan never ran dry";
    }

    CKTV_Data data{image, link};
    std::vector<std::string> lines;
};

TEST_F(EditSessionFramesTest, FramesMatchTheRecording) {
    link.deviceId = 3;
    data.LoadFromRecord(image.Live(), 0);
    link.linked = 1;

    CEffect_Data& fx = data.Effect();
    Step("effect echo", [&] {
        fx.SetEchoSpace(150);
        fx.SetEchoDelay(120);
        fx.SetEchoLevel(61);
        fx.SetEchoRepeat(40);
        fx.SetEchoLoRatio(7);
    });
    Step("effect reverb and volume", [&] {
        fx.SetReverbTime(25);
        fx.SetReverbLevel(70);
        fx.SetReverbLoRatio(3);
        fx.SetReverbPreDelay(90);
        fx.SetEffectVolume(66);
    });
    Step("effect bands and crossovers", [&] {
        fx.Band(0).SetGainIndex(420);
        fx.Band(2).SetFrequency(3000, true);
        fx.HighPass().SetFrequency(150, true);
        fx.LowPass().SetSlope(1, true);
    });
    Step("effect name and all groups", [&] { fx.SetAllPending(true); });
    Step("effect groups as restored", [&] {
        for (int g : {11, 10, 9, 8, 1}) fx.MarkGroupPending(g);
    });

    for (CInputChannel* in : {static_cast<CInputChannel*>(&data.Mic()), static_cast<CInputChannel*>(&data.Music())}) {
        Step("input settings", [&] {
            in->SetDelay(37);
            in->SetPolarity(1);
            in->SetVolume(0);
        });
        Step("input unmute and switch", [&] {
            in->SetVolume(55);
            in->SetSwitch(0);
        });
        Step("input gate and limiter", [&] {
            in->SetNoiseGate(12);
            in->SetLimitThreshold(-300);
            in->SetLimit2(9);
            in->SetLimit3(4);
        });
        Step("input name and bands", [&] {
            in->SetName("Voice 2");
            in->Band(4).SetBandwidthIndex(30);
            in->LowPass().SetFrequency(9000, true);
        });
        Step("input groups as restored", [&] {
            for (int g : {13, 12, 11, 10, 9, 3}) in->MarkGroupPending(g);
        });
    }
    Step("microphone feedback", [&] { data.Mic().SetFeedback(3); });

    data.OutputLinkGroup()[1] = 0; // outputs 1 and 2 follow output 0
    data.OutputLinkGroup()[2] = 0;
    for (int k : {0, 3, 5}) {
        CKTV_OutData& out = data.Output(k);
        Step("output settings", [&] {
            out.SetGain(40);
            out.SetDelay(250);
            out.SetPolarity(1);
            out.SetMicReduce(6);
            out.SetReduceThreshold(4);
        });
        Step("output mute and switch", [&] {
            out.SetGain(0);
            out.SetSwitch(0);
            out.SetGain(41);
            out.SetSwitch(1);
        });
        Step("output mix", [&] {
            out.SetMicMix(80);
            out.SetMusicMix(20);
            out.SetEffectMix(55);
        });
        Step("output mix paths off and on", [&] {
            out.SetMicMixOff(true);
            out.SetEffectMixOff(true);
        });
        Step("output mix paths back", [&] {
            out.SetMicMixOff(false);
            out.SetEffectMixOff(false);
            out.SetMusicMixOff(true);
        });
        Step("output limiter", [&] {
            out.SetLimitThreshold(-120);
            out.SetLimitAttack(14);
            out.SetLimitRelease(3);
        });
        Step("output name, bands and crossovers", [&] {
            out.SetName("Zone");
            out.Band(3).SetType(1);
            out.Band(5).SetGainIndex(250);
            out.HighPass().SetFamily(1, true);
            out.LowPass().SetFrequency(4000, true);
        });
        Step("output groups as restored", [&] {
            for (int g : {14, 13, 11, 10, 9, 6}) out.MarkGroupPending(g);
        });
        Step("output all groups", [&] { out.SetAllPending(true); });
    }
    Step("edits while not linked are not sent", [&] {
        link.linked = 0;
        fx.SetEchoDelay(3);
        data.Mic().SetDelay(3);
        data.Output(4).SetGain(3);
        link.linked = 1;
    });
    Step("the next edit sends its group only", [&] {
        fx.SetEchoDelay(4);
        data.Output(4).SetGain(4);
    });

    std::ostringstream recorded;
    for (const std::string& line : lines) recorded << line << '\n';
    if (std::getenv("KTV_RECORD_FRAMES")) {
        std::ofstream(RECORDING_FILE, std::ios::binary) << "R\"(" << recorded.str() << ")\"\n";
        GTEST_SKIP() << "recorded " << RECORDING_FILE;
    }
    // Line by line, so that a difference names its step.
    std::istringstream want(RECORDING), got(recorded.str());
    std::string w, g, step;
    int line = 0;
    while (std::getline(want, w)) {
        ++line;
        if (!std::getline(got, g)) g = "(no frame)";
        if (w.starts_with("# ")) step = w;
        EXPECT_EQ(g, w) << "line " << line << " in " << step;
    }
    EXPECT_FALSE(std::getline(got, g)) << "frames beyond the recording: " << g;
}

} // namespace
