// Command-line arguments of one ktvctl command: positional arguments and --name value options.
#pragma once

#include <map>
#include <string>
#include <vector>

struct OptionSpec {
    const char* name; // "--program"
    const char* form; // what the value looks like, for messages: "N (1..10)"; nullptr: a switch without value
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // "--program" -> "3"
    bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Parses `args` against the accepted options ("--name value" or "--name=value"). On an unknown
// option or a missing value it writes one message to stderr and returns false.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted, ParsedArgs* out);

// The value of an option that takes one of a few words, the first being the default. Prints one
// message and returns false for any other word.
bool ChoiceOption(const ParsedArgs& args, const std::string& name, const std::vector<std::string>& choices,
                  std::string* value);

// Parses a whole decimal number in [low, high]; false for anything else.
bool ParseNumber(const std::string& text, int low, int high, int* value);

// --lang zh|en sets the language of the messages and texts; without the option it stays the
// locale's (set at start). Prints one message and returns false for any other value.
bool LanguageOption(const ParsedArgs& args);
