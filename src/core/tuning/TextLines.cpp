#include "tuning/TextLines.h"

#include <sstream>

std::vector<TextLine> TrimmedLines(const std::string& text) {
    std::vector<TextLine> lines;
    std::istringstream in(text);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
        std::size_t b = 0, e = raw.size();
        while (b < e && blank(raw[b])) ++b;
        while (e > b && blank(raw[e - 1])) --e;
        if (e > b) lines.push_back({number, raw.substr(b, e - b)});
    }
    return lines;
}
