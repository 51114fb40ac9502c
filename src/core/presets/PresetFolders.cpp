#include "core/presets/PresetFolders.h"

#include <filesystem>
#include <system_error>

#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

fs::path g_baseDir;
bool g_bBaseFixed = false;

const fs::path& BaseDir() {
    if (!g_bBaseFixed) {
        std::error_code ec;
        g_baseDir = fs::current_path(ec);
        if (ec) g_baseDir = fs::path(".");
        g_bBaseFixed = true;
    }
    return g_baseDir;
}

bool IsProgramKind(PresetKind kind) { return kind == PresetKind::Program || kind == PresetKind::AllPrograms; }

bool MakeFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    return !ec && fs::is_directory(folder, ec);
}

bool MakeBothFolders() {
    const bool program = MakeFolder(BaseDir() / PROGRAM_FILE_FOLDER);
    const bool effect = MakeFolder(BaseDir() / EFFECT_FILE_FOLDER);
    return program && effect;
}

} // namespace

bool PrepareFileFolders(const std::string& baseDir) {
    g_baseDir = PathFromUtf8(baseDir);
    g_bBaseFixed = true;
    return MakeBothFolders();
}

std::string PresetBaseDir() { return Utf8FromPath(BaseDir()); }

std::string PresetFolder(PresetKind kind) {
    return Utf8FromPath(BaseDir() / (IsProgramKind(kind) ? PROGRAM_FILE_FOLDER : EFFECT_FILE_FOLDER));
}

std::string PresetInitialFileName(PresetKind kind) {
    return Utf8FromPath(PathFromUtf8(PresetFolder(kind)) / (std::string("*") + PresetExtension(kind)));
}
