// Feeds arbitrary text to the measurement, target and filter text readers, and whatever they
// accept on to the import plan and the automatic EQ of an output. Accepted curves must be finite,
// planned bands inside the processor's ranges, and a refusal must carry a message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/channels/KTV_OutData.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/tuning/AutoEq.h"
#include "core/tuning/FilterImport.h"
#include "core/tuning/MeasuredResponse.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The image (its subwoofer ceiling) and link state the output edits for.
    static const std::unique_ptr<ParameterImage> image = [] {
        auto made = std::make_unique<ParameterImage>();
        made->Init();
        return made;
    }();
    static LinkState link;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const ResponseLoad measurement = MeasurementFromText(text, "m.txt");
    Check(measurement.ok || !measurement.error.Empty());
    const ResponseLoad target = TargetFromText(text, "t.csv");
    Check(target.ok || !target.error.Empty());
    for (const ResponseLoad* load : {&measurement, &target})
        if (load->ok)
            for (double v : load->response.db) Check(std::isfinite(v));

    CKTV_OutData output(size % OUTPUT_COUNT);
    output.BindTo(*image, link);
    const FilterTextParse filters = ParseFilterText(text, "f.txt");
    Check(filters.ok || !filters.error.Empty());
    if (filters.ok) {
        const FilterImportPlan plan = PlanFilterImport(filters.text, output, "f.txt", "ML");
        for (const BandSetting& b : plan.bands) {
            Check(b.hz >= FREQ_MIN && b.hz <= FREQ_MAX);
            Check(b.gainStep >= GAIN_STEP_MIN && b.gainStep <= GAIN_STEP_MAX);
            Check(b.bwStep >= BW_STEP_MIN && b.bwStep <= BW_STEP_MAX);
        }
        Check(!ImportSummaryText(plan).empty());
        ApplyFilterImport(plan, output);
    }
    // The optimiser is slow next to the parsers; run it on a few accepted inputs only.
    if (measurement.ok && size % 16 == 0) {
        const AutoEqResult eq = ComputeAutoEq(measurement.response, FlatTarget(), output);
        Check(eq.ok || !eq.error.Empty());
        if (eq.ok) Check(std::isfinite(eq.rmsAfter) && eq.rmsAfter <= eq.rmsBefore + 1e-9);
    }
    return 0;
}
