// The lines of a text file as the tuning readers take them: numbered from 1 for messages, without
// a leading byte order mark, trimmed of blanks and of the CR of CRLF files.
#pragma once

#include <string>
#include <vector>

struct TextLine {
    int number = 0;
    std::string text; // never empty: blank lines are left out
};

std::vector<TextLine> TrimmedLines(const std::string& text);
