// The words of a text-protocol line and the way a word is written back: a word holding spaces,
// quotes or backslashes goes in double quotes, with \" and \\ inside.
#pragma once

#include <string>
#include <vector>

// False with `error` for an unclosed quote or a control character.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);
std::string QuoteWord(const std::string& word);
