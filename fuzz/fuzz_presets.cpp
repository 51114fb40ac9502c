// Arbitrary bytes as every kind of preset file and as preset JSON text: the readers, the loaders of
// the model objects and the report table must take anything a file can hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/PresetFile.h"
#include "core/report/ReportTable.h"
#include "core/report/ReportText.h"

namespace {

// Never freed, so that the exit handler that removes it still finds it.
const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path* folder = [] {
        std::random_device rd;
        auto* p = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("fuzz-presets-" + std::to_string(rd())));
        std::filesystem::create_directories(*p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzFolder(), ec);
        });
        return p;
    }();
    return *folder;
}

void Report(CKTV_Data& data) {
    for (int zh : {0, 1}) {
        g_bChinese = zh;
        const ReportTable table = BuildReportTable(data);
        (void)ReportTableToCsv(table);
        (void)ReportTableToText(table);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An image and link state of the fuzzer's own, and the model on them.
    static const std::unique_ptr<SelfContainedModel> owned = [] {
        auto made = std::make_unique<SelfContainedModel>();
        made->image.Init();
        return made;
    }();
    ParameterImage& image = owned->image;
    CKTV_Data& model = owned->data;

    // The bytes as a file name, too: the extension rules take any text.
    const std::string asName(reinterpret_cast<const char*>(data), size < 256 ? size : 256);
    for (PresetKind kind : ALL_PRESET_KINDS) {
        (void)HasPresetExtension(asName, kind);
        (void)FixPresetExtension(asName, kind);
    }
    PresetKind named{};
    (void)PresetKindFromName(asName, &named);
    (void)DisplayWidth(asName);

    // The bytes as JSON text: a refusal carries a message; what is taken is a whole file of its
    // kind and survives export and import unchanged.
    const PresetJsonResult fromText = PresetFromJson(std::string(reinterpret_cast<const char*>(data), size));
    if (!fromText.ok && fromText.message.empty()) __builtin_trap();
    if (fromText.ok) {
        if (!PresetJsonSizeFits(fromText.kind, fromText.bytes.size())) __builtin_trap();
        const PresetJsonResult again = PresetFromJson(PresetToJson(fromText.kind, fromText.bytes));
        if (!again.ok || again.bytes != fromText.bytes) __builtin_trap();
    }

    for (PresetKind kind : ALL_PRESET_KINDS) {
        const std::filesystem::path path = FuzzFolder() / (std::string("input") + PresetExtension(kind));
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        std::vector<std::uint8_t> bytes(PresetLoadSize(kind));
        if (ReadPresetFile(path.string(), kind, bytes) != PresetResult::Ok) continue;
        if (LoadPresetIntoImage(image, path.string(), kind) != PresetResult::Ok)
            __builtin_trap(); // read once, must read again
        // Whatever a file holds comes back byte for byte through its JSON form.
        if (PresetJsonSizeFits(kind, bytes.size())) {
            const PresetJsonResult back = PresetFromJson(PresetToJson(kind, bytes));
            if (!back.ok || back.kind != kind || back.bytes != bytes) __builtin_trap();
        }

        switch (kind) {
        case PresetKind::Program:
            model.LoadFromRecord(image.Live(), 0);
            Report(model);
            break;
        case PresetKind::AllPrograms: {
            // One record per input keeps runs quick; the first byte picks which.
            const int which = data[0] % STORED_PROGRAM_COUNT;
            model.LoadFromRecord(image.programs[which], 0);
            Report(model);
            break;
        }
        case PresetKind::Effect:
            model.Effect().LoadFromBlock(image.Live().effect);
            Report(model);
            break;
        case PresetKind::AllEffects:
            model.Effect().LoadFromBlock(image.library[data[0] % LOADED_EFFECT_COUNT].effect);
            break;
        }
        model.StoreToImage();
    }
    return 0;
}
