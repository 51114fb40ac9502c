// Running the ktvctl binary from a test: its exit status, stdout and stderr, in a scratch folder
// removed after the test.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ktvctl_test {

namespace fs = std::filesystem;

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KtvctlRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("ktvctl-test-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // shellPrefix runs before the tool in the same shell (limits, signal dispositions). The tool
    // runs in a Chinese locale unless `locale` says otherwise: its language follows the locale.
    Result Run(const std::vector<std::string>& args, const std::string& shellPrefix = "",
               const std::string& locale = "LANG=zh_CN.UTF-8") {
        std::string cmd = shellPrefix + "env -u LC_ALL -u LC_MESSAGES -u LANG " + locale + " " + Quote(KTVCTL_PATH);
        for (const std::string& a : args) cmd += " " + Quote(a);
        const fs::path errFile = dir / "stderr.txt";
        cmd += " 2>" + Quote(errFile.string());
        Result r;
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return r;
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
        const int status = pclose(pipe);
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadAll(errFile);
        return r;
    }

    static std::string Example(const char* name) { return std::string(KTV_SOURCE_DIR) + "/examples/" + name; }

    std::string WriteText(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    fs::path dir;
};

} // namespace ktvctl_test
