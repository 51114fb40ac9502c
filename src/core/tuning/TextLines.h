// The lines of a text file as the tuning readers take them: numbered from 1 for messages, without
// a leading byte order mark, trimmed of blanks; lines end at LF, CRLF or a lone CR.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a frequency, a level or a gain in a tuning text file may be: beyond these a value is a
// fault of the file (sums of it would overflow into infinities), not a value to snap into range.
constexpr double TEXT_MIN_HZ = 1.0;
constexpr double TEXT_MAX_HZ = 100000.0;
constexpr double TEXT_MAX_ABS_DB = 200.0;

struct TextLine {
    int number = 0;
    std::string text; // never empty: blank lines are left out
};

// The text as UTF-8 without a byte order mark. A file that starts with the UTF-16 mark (little or
// big endian, as editors on other systems save text) is converted, with U+FFFD for a lone
// surrogate or an odd last byte; anything else is taken as it is, minus a UTF-8 mark.
std::string TextWithoutByteOrderMark(const std::string& text);

// Each line that is not blank, in order, until `take` returns false.
void ForEachTrimmedLine(const std::string& text, const std::function<bool(const TextLine&)>& take);
std::vector<TextLine> TrimmedLines(const std::string& text);

// A piece of a line for a message: at most `max` bytes (then "..."), control characters as \xNN,
// so that a message cannot carry them to a terminal.
std::string ShownText(const std::string& text, std::size_t max);
