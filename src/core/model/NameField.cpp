/*
 * Writes texts into fixed-width byte fields and reads them back trimmed. Each Put routine checks
 * the length first and, when it refuses, shows the length message through the notifier and returns
 * false before touching the field. The Get routines read up to the first NUL or the width limit,
 * then strip blanks from both ends. PrintableName trims only spaces and escapes every unprintable
 * byte.
 */
#include "core/model/NameField.h"

#include <cstdio>
#include <cstring>

#include "core/model/Language.h"
#include "core/model/Notifier.h"

namespace {

const BiText kLenError{"字符长度错误!", "char Len error!"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Strip(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Stops at the first NUL or after count bytes, so a field without a NUL is never read past count.
std::string TakeUntilNul(const std::uint8_t* field, int count) {
    std::string s;
    for (int i = 0; i < count && field[i] != 0; ++i) s.push_back(static_cast<char>(field[i]));
    return s;
}

bool RefuseLength() {
    ShowMessage(kLenError);
    return false;
}

} // namespace

bool PutNameField(std::uint8_t* field, int width, const std::string& text) {
    // The last byte is kept for the NUL, so text of exactly width characters is refused: width 8
    // takes at most 7.
    if (width <= 0 || static_cast<int>(text.size()) >= width) return RefuseLength();
    const int n = static_cast<int>(text.size());
    std::memcpy(field, text.data(), static_cast<std::size_t>(n));
    // Pads bytes n to width - 2 with spaces. For example, width 8 and "ab" give "ab", five spaces,
    // then a NUL.
    for (int i = n; i < width - 1; ++i) field[i] = ' ';
    field[width - 1] = 0;
    return true;
}

bool PutZeroField(std::uint8_t* field, int width, const std::string& text) {
    if (width <= 0 || static_cast<int>(text.size()) >= width) return RefuseLength();
    const int n = static_cast<int>(text.size());
    std::memcpy(field, text.data(), static_cast<std::size_t>(n));
    // Text is shorter than width, so at least one NUL always ends the field.
    for (int i = n; i < width; ++i) field[i] = 0;
    return true;
}

bool PutTextField(std::uint8_t* field, int width, const std::string& text) {
    // There is no terminator here, so the text may fill the whole width and only longer text is
    // refused.
    if (width <= 0 || static_cast<int>(text.size()) > width) return RefuseLength();
    const int n = static_cast<int>(text.size());
    std::memcpy(field, text.data(), static_cast<std::size_t>(n));
    for (int i = n; i < width; ++i) field[i] = ' ';
    return true;
}

std::string GetNameField(const std::uint8_t* field, int width) {
    if (width <= 1) return {};
    // The last byte, the NUL slot, is left out, so a name field holding no NUL still stops there.
    return Strip(TakeUntilNul(field, width - 1));
}

std::string GetTextField(const std::uint8_t* field, int width) {
    if (width <= 0) return {};
    return Strip(TakeUntilNul(field, width));
}

std::string PrintableName(const std::uint8_t* field, int width) {
    int end = 0;
    while (end < width - 1 && field[end] != 0) ++end;
    int begin = 0;
    while (begin < end && field[begin] == ' ') ++begin;
    while (end > begin && field[end - 1] == ' ') --end;
    std::string text;
    for (int i = begin; i < end; ++i) {
        const std::uint8_t c = field[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            // Four characters plus the terminator fit the five-byte buffer; byte 0x07 becomes
            // \x07, and a backslash becomes \x5C.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}
