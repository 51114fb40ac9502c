/*
 * Splits a command line into words and quotes words back for answers, so a room name with spaces
 * or quotes round-trips: SplitWords reads what QuoteWord writes.
 */
#include "venued/ControlWords.h"

bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next byte as it is: `"b c\"d"` gives the word `b c"d`; a
                // backslash at the end stays itself.
                if (d == '\\' && i < line.size()) d = line[i++];
                word += d;
            }
            if (!closed) {
                *error = "unclosed quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        // Checked after unquoting, so a quote cannot carry a control byte into a word.
        for (const char w : word)
            if (static_cast<unsigned char>(w) < 0x20 || w == 0x7F) {
                *error = "control character";
                return false;
            }
        words->push_back(std::move(word));
    }
    return true;
}

std::string QuoteWord(const std::string& word) {
    // An empty word or one with blank, quote or backslash is quoted: "" stays visible, and `a b`
    // becomes `"a b"`.
    const bool plain = !word.empty() && word.find_first_of(" \t\"\\") == std::string::npos;
    if (plain) return word;
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}
