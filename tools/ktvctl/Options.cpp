#include "Options.h"

#include <charconv>

#include "CommandTable.h"
#include "model/Language.h"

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
            PrintError("unknown option '" + name + "' (see ktvctl --help)");
            return false;
        }
        std::string value;
        if (eq != std::string::npos) {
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

bool LanguageOption(const ParsedArgs& args) {
    if (!args.Has("--lang")) return true;
    const std::string& lang = args.options.at("--lang");
    if (lang != "zh" && lang != "en") {
        PrintError("--lang takes zh or en, not '" + lang + "'");
        return false;
    }
    g_bChinese = lang == "zh" ? 1 : 0;
    return true;
}
