#include "core/presets/PresetFolders.h"

#include <filesystem>
#include <system_error>

#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

bool IsProgramKind(PresetKind kind) { return kind == PresetKind::Program || kind == PresetKind::AllPrograms; }

bool MakeFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    return !ec && fs::is_directory(folder, ec);
}

} // namespace

const fs::path& CPresetFolders::Base() const {
    if (!m_bBaseFixed) {
        std::error_code ec;
        m_base = fs::current_path(ec);
        if (ec) m_base = fs::path(".");
        m_bBaseFixed = true;
    }
    return m_base;
}

bool CPresetFolders::Prepare(const std::string& baseDir) {
    m_base = PathFromUtf8(baseDir);
    m_bBaseFixed = true;
    const bool program = MakeFolder(m_base / PROGRAM_FILE_FOLDER);
    const bool effect = MakeFolder(m_base / EFFECT_FILE_FOLDER);
    return program && effect;
}

std::string CPresetFolders::BaseDir() const { return Utf8FromPath(Base()); }

std::string CPresetFolders::Folder(PresetKind kind) const {
    return Utf8FromPath(Base() / (IsProgramKind(kind) ? PROGRAM_FILE_FOLDER : EFFECT_FILE_FOLDER));
}

std::string CPresetFolders::InitialFileName(PresetKind kind) const {
    return Utf8FromPath(PathFromUtf8(Folder(kind)) / (std::string("*") + PresetExtension(kind)));
}
