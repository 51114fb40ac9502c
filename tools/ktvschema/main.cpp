// ktvschema: writes the JSON schema of the preset format, built from the same tables as export
// and import, to the named file or to stdout.
//
//   ktvschema [FILE]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "core/preset_json/PresetJson.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: ktvschema [FILE]\n";
        return 2;
    }
    const std::string schema = PresetJsonSchema();
    if (argc == 1) {
        std::cout << schema;
        return std::cout.flush() ? 0 : 1;
    }
    // Written aside and renamed, so a failed write leaves the old file whole.
    const std::filesystem::path path = argv[1];
    std::filesystem::path aside = path;
    aside += ".new";
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << schema;
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(aside, path, ec);
    if (!out || ec) {
        std::cerr << "ktvschema: cannot write " << path.string() << (ec ? ": " + ec.message() : "") << "\n";
        std::filesystem::remove(aside, ec);
        return 1;
    }
    return 0;
}
