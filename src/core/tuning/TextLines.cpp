#include "core/tuning/TextLines.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf16(const std::string& text, bool bigEndian) {
    constexpr std::uint32_t REPLACEMENT = 0xFFFD;
    std::string out;
    out.reserve(text.size() / 2);
    const std::size_t units = text.size() / 2;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(text[2 * i]), b = static_cast<unsigned char>(text[2 * i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (std::size_t i = 1; i < units; ++i) { // unit 0 is the mark
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? REPLACEMENT : u);
        }
    }
    if (text.size() % 2 != 0) AppendUtf8(out, REPLACEMENT);
    return out;
}

} // namespace

std::string TextWithoutByteOrderMark(const std::string& text) {
    if (text.rfind("\xFF\xFE", 0) == 0) return FromUtf16(text, false);
    if (text.rfind("\xFE\xFF", 0) == 0) return FromUtf16(text, true);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return text.substr(3);
    return text;
}

void ForEachTrimmedLine(const std::string& text, const std::function<bool(const TextLine&)>& take) {
    // Lines are taken one at a time from a view of the text: a large file is not copied line by line.
    std::string converted;
    std::string_view view(text);
    if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) {
        converted = TextWithoutByteOrderMark(text);
        view = converted;
    } else if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        view.remove_prefix(3);
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    int number = 0;
    for (std::size_t at = 0; at < view.size();) {
        // A line ends at LF, CRLF or a lone CR (files saved by older Mac programs).
        std::size_t end = view.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = view.size();
        ++number;
        std::size_t b = at, e = end;
        while (b < e && blank(view[b])) ++b;
        while (e > b && blank(view[e - 1])) --e;
        if (e > b && !take({number, std::string(view.substr(b, e - b))})) return;
        at = end + (view.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

std::vector<TextLine> TrimmedLines(const std::string& text) {
    std::vector<TextLine> lines;
    ForEachTrimmedLine(text, [&lines](const TextLine& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::string ShownText(const std::string& text, std::size_t max) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += text[i];
        }
    }
    return text.size() > max ? shown + "..." : shown;
}
