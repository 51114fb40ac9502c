// Feeds arbitrary band records, crossover fields and pointer positions to the band sets of every
// channel kind. Whatever arrives, every curve must stay finite, every pixel bounded, every text
// producible, and nothing may be read or written outside the sets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/model/Notifier.h"
#include "core/response/KTVEQ.h"

namespace {

// Discards every message so reports never block or print during fuzzing.
class CSilentNotifier : public CNotifier {
public:
    void ShowMessage(const std::string&) override {}
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    // Past the end every read yields 0, so an input of any length drives every operation.
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int Word() {
        std::uint8_t w[2] = {Byte(), Byte()};
        return Rd16(w);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Aborting makes the fuzzer record the input as a crash.
void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckBand(const CFilter& f) {
    for (int i = 0; i < CURVE_SIZE; ++i) Check(std::isfinite(f.CurveAt(i)));
    // Every pixel's height must stay within a fixed bound.
    for (int i = 0; i < POLYGON_SIZE; ++i) Check(std::abs(f.Points()[i].y) <= 1000100);
    const std::string texts = f.FrequencyText() + f.GainText() + f.BandwidthText() + f.QText() + f.FamilyText() +
                              f.ShelfSlopeText() + f.SlopeText() + f.TypeText() + f.LabelText();
    // Every text must be producible, and together they must not all be empty.
    Check(!texts.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // These objects persist across inputs, so state left by one input carries into the next. The
    // binding runs only once.
    static CSilentNotifier notifier;
    SetNotifier(&notifier);
    static CKTVEQ sets[] = {CKTVEQ(EqSetKind::Mic), CKTVEQ(EqSetKind::Effect), CKTVEQ(EqSetKind::Output),
                            CKTVEQ(EqSetKind::Subwoofer)};
    // The link state and system items the sets edit for; the ceiling comes from the input.
    static LinkState link;
    static SystemItems system{};
    static bool bound = [] {
        for (CKTVEQ& set : sets) set.BindTo(link, system);
        return true;
    }();
    (void)bound;
    Reader in(data, size);
    // Width ranges from 30 to 1050 and height from 12 to 522, set on a graph whose origin is at
    // (35, 10).
    const int width = 30 + in.Byte() * 4;
    const int height = 12 + in.Byte() * 2;
    for (CKTVEQ& set : sets) set.SetGraphSize({35, 10, 35 + width, 10 + height});
    system.swCeilingOn = in.Byte() & 1;
    // The cast can turn the input's word into a negative ceiling.
    system.swCeilingHz = static_cast<std::int16_t>(in.Word());

    while (!in.Empty()) {
        CKTVEQ& set = sets[in.Byte() % 4];
        const std::uint8_t op = in.Byte();
        // A signed byte gives indices from −128 to 127, so GetBand must take indices beyond the
        // band count.
        const int index = static_cast<int>(static_cast<std::int8_t>(in.Byte())); // also stray indices
        CFilter& band = set.GetBand(index);
        switch (op % 8) {
        case 0: {
            std::uint8_t record[8];
            for (std::uint8_t& b : record) b = in.Byte();
            set.DecodeBand(record, index);
            break;
        }
        case 1: band.SetFrequency(in.Word(), in.Byte() & 1); break;
        case 2: band.SetFamily(in.Byte(), true); break;
        case 3: band.SetSlope(in.Byte(), true); break;
        case 4: {
            // Handle positions are pointer minus grab offset, so either sign.
            band.DragHandle(in.Word() - in.Word(), in.Word() - in.Word());
            band.DragBandwidth(in.Word(), in.Byte() & 1);
            band.DragCrossover(in.Word() - in.Word(), in.Word());
            break;
        }
        // The target set can be the source set itself.
        case 5: sets[in.Byte() % 4].CopyFrom(set); break;
        case 6:
            band.SetGainIndex(in.Word());
            band.SetBandwidthIndex(in.Word());
            break;
        default:
            band.SetType(in.Byte());
            band.SetBandOff(in.Byte() & 1);
            band.SetCrossoverOff(in.Byte() & 1);
            break;
        }
        // After every operation the sum is recomputed, and it and its points must stay finite.
        set.SumCurve();
        for (int i = 0; i < CURVE_SIZE; ++i) {
            Check(std::isfinite(set.SumAt(i)));
            Check(std::isfinite(set.PointsF()[i].y));
        }
        CheckBand(band);
        std::uint8_t out[8];
        // Encoding runs with the same, possibly stray, index; its output is discarded.
        set.EncodeBand(index, out);
    }
    // A final pass checks every band of every set.
    for (CKTVEQ& set : sets)
        for (int i = 0; i < set.GetSize(); ++i) CheckBand(set.GetBand(i));
    return 0;
}
