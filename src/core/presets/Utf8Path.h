// Paths are UTF-8 text everywhere in the program. A std::filesystem::path built from a plain
// std::string would read it in the system's narrow code page on Windows (not UTF-8), so every
// conversion between the two goes through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
