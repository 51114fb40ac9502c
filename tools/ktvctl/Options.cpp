#include "Options.h"

#include <charconv>

#include "CommandTable.h"
#include "core/model/Language.h"

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted, ParsedArgs* out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            out->positional.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : accepted)
            if (name == s.name) spec = &s;
        if (!spec) {
            PrintError("unknown option '" + Shown(name) + "' (see ktvctl --help)");
            return false;
        }
        std::string value;
        if (!spec->form) {
            // A switch such as --verify takes no value.
            if (eq != std::string::npos) {
                PrintError(std::string("option ") + spec->name + " takes no value");
                return false;
            }
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            PrintError(std::string("option ") + spec->name + " needs a value: " + spec->name + " " + spec->form);
            return false;
        }
        out->options[name] = value;
    }
    return true;
}

bool ParseNumber(const std::string& text, int low, int high, int* value) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
    *value = v;
    return true;
}

bool ChoiceOption(const ParsedArgs& args, const std::string& name, const std::vector<std::string>& choices,
                  std::string* value) {
    *value = args.Has(name) ? args.options.at(name) : choices.front();
    for (const std::string& c : choices)
        if (*value == c) return true;
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    PrintError(name + " takes " + list + ", not '" + Shown(*value) + "'");
    return false;
}

bool LanguageOption(const ParsedArgs& args) {
    if (!args.Has("--lang")) return true;
    std::string lang;
    if (!ChoiceOption(args, "--lang", {"zh", "en"}, &lang)) return false;
    g_bChinese = lang == "zh" ? 1 : 0;
    return true;
}
