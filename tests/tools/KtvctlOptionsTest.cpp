// ktvctl's options at their edges: the language from the locale, every bounded number at its
// bounds and one past, malformed addresses, and input quoted back in messages.
#include "tools/KtvctlRun.h"

#include <string>
#include <vector>

namespace {

using ktvctl_test::Result;

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LINK = 3;
// A port that does not exist: a command that got past its options fails to open it (status 3).
constexpr const char* NO_PORT = "/dev/ttyKTV-none";

class KtvctlOptionsTest : public ktvctl_test::KtvctlRunTest {
protected:
    bool WithDevices() { return Run({"--help"}).out.find("read --port") != std::string::npos; }
    std::string Joined(const std::vector<std::string>& args) {
        std::string j;
        for (const auto& a : args) j += a + " ";
        return j;
    }
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides: zh* is Chinese,
// anything else English; --lang overrides it either way.
TEST_F(KtvctlOptionsTest, LanguageFollowsTheLocaleUnlessLangIsGiven) {
    const std::string a = Example("demo.DataFile"), b = WriteText("b.DataFile", "");
    // b: a copy of a with one byte changed, so that the diff has one row to name.
    std::string bytes = ktvctl_test::ReadAll(a);
    bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
    WriteText("b.DataFile", bytes);
    const struct {
        const char* locale;
        std::vector<std::string> extra;
        bool chinese;
    } cases[] = {
        {"LANG=en_US.UTF-8", {}, false},
        {"LANG=zh_CN.UTF-8", {}, true},
        {"LANG=zh_TW.UTF-8", {}, true},
        {"LANG=C.UTF-8", {}, false},
        {"", {}, false},
        {"LC_ALL=en_GB.UTF-8 LANG=zh_CN.UTF-8", {}, false},
        {"LC_MESSAGES=zh_CN.UTF-8 LANG=en_US.UTF-8", {}, true},
        {"LC_ALL= LC_MESSAGES= LANG=zh_CN.UTF-8", {}, true},
        {"LANG=zh_CN.UTF-8", {"--lang", "en"}, false},
        {"LANG=en_US.UTF-8", {"--lang", "zh"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + Joined(c.extra));
        std::vector<std::string> args = {"diff", a, b, "--format", "csv"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args, "", c.locale);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_EQ(r.out.find("Program name") == std::string::npos, c.chinese) << r.out;
    }
}

// Every number an option takes is refused one past each end with the same note, and taken at the
// end itself (the command then goes on to the port, which does not exist).
TEST_F(KtvctlOptionsTest, NumbersAreRefusedJustPastEachBoundAndTakenAtIt) {
    if (!WithDevices()) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string id = "ktvctl: --id needs a device ID from 1 to 250, not '";
    const std::string scale = "ktvctl: --timeout-scale needs a factor from 0.01 to 1000, such as 0.5 or 3, not '";
    const std::string ids = "ktvctl: --ids needs device IDs from 1 to 250 separated by commas (3,7,12) or as ranges "
                            "(1..8), not '";
    const std::string venue = dir.string() + "/venue";
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string err; // the whole of stderr for a refusal
    } cases[] = {
        {{"info", "--port", NO_PORT, "--id", "0"}, EXIT_USAGE, id + "0'\n"},
        {{"info", "--port", NO_PORT, "--id", "1"}, EXIT_LINK, ""},
        {{"info", "--port", NO_PORT, "--id", "250"}, EXIT_LINK, ""},
        {{"info", "--port", NO_PORT, "--id", "251"}, EXIT_USAGE, id + "251'\n"},
        {{"info", "--port", NO_PORT, "--id", "-1"}, EXIT_USAGE, id + "-1'\n"},
        // 2^64 + 1: out of range, however the number is read.
        {{"info", "--port", NO_PORT, "--id", "18446744073709551617"}, EXIT_USAGE, id + "18446744073709551617'\n"},
        {{"info", "--port", NO_PORT, "--timeout-scale", "0.009"}, EXIT_USAGE, scale + "0.009'\n"},
        {{"info", "--port", NO_PORT, "--timeout-scale", "0.01"}, EXIT_LINK, ""},
        {{"info", "--port", NO_PORT, "--timeout-scale", "1000"}, EXIT_LINK, ""},
        {{"info", "--port", NO_PORT, "--timeout-scale", "1000.01"}, EXIT_USAGE, scale + "1000.01'\n"},
        {{"info", "--port", NO_PORT, "--timeout-scale", "1e3"}, EXIT_USAGE, scale + "1e3'\n"},
        {{"info", "--port", NO_PORT, "--timeout-scale", "0x10"}, EXIT_USAGE, scale + "0x10'\n"},
        {{"info", "--port", NO_PORT, "--timeout-scale", "inf"}, EXIT_USAGE, scale + "inf'\n"},
        {{"set-id", "--port", NO_PORT, "--new", "0"},
         EXIT_USAGE,
         "ktvctl: set-id needs --new M, the new device ID from 1 to 250, not '0'\n"},
        {{"set-id", "--port", NO_PORT, "--new", "251"},
         EXIT_USAGE,
         "ktvctl: set-id needs --new M, the new device ID from 1 to 250, not '251'\n"},
        {{"set-id", "--port", NO_PORT, "--new", "250"}, EXIT_LINK, ""},
        {{"backup", "--port", NO_PORT, "--all", "--dir", venue, "--ids", "0"}, EXIT_USAGE, ids + "0'\n"},
        {{"backup", "--port", NO_PORT, "--all", "--dir", venue, "--ids", "3,251"}, EXIT_USAGE, ids + "3,251'\n"},
        {{"backup", "--port", NO_PORT, "--all", "--dir", venue, "--ids", "7..3"}, EXIT_USAGE, ids + "7..3'\n"},
        {{"backup", "--port", NO_PORT, "--all", "--dir", venue, "--ids", "1,250"}, EXIT_LINK, ""},
        {{"report", Example("demo.ALLDataFile"), "--program", "0"},
         EXIT_USAGE,
         "ktvctl: --program needs a number from 1 to 10, not '0'\n"},
        {{"report", Example("demo.ALLDataFile"), "--program", "11"},
         EXIT_USAGE,
         "ktvctl: --program needs a number from 1 to 10, not '11'\n"},
        {{"eq", "auto", Example("demo.DataFile"), "--channel", "ML", "--measurement", "m.txt", "--out", "n.DataFile",
          "--range", "19-16000"},
         EXIT_USAGE,
         "ktvctl: --range takes LO-HI in hertz, 20..20000 with LO below HI (40-16000), not '19-16000'\n"},
        {{"eq", "auto", Example("demo.DataFile"), "--channel", "ML", "--measurement", "m.txt", "--out", "n.DataFile",
          "--range", "40-20001"},
         EXIT_USAGE,
         "ktvctl: --range takes LO-HI in hertz, 20..20000 with LO below HI (40-16000), not '40-20001'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args, "", "LANG=en_US.UTF-8");
        EXPECT_EQ(r.exit, c.exit) << r.err;
        if (c.exit == EXIT_USAGE) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// A port that cannot be opened is told once for a whole venue run, not once for each ID named.
TEST_F(KtvctlOptionsTest, AnUnreachablePortIsToldOnceForAllIds) {
    if (!WithDevices()) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string venue = (dir / "venue").string();
    const Result r =
        Run({"backup", "--port", NO_PORT, "--all", "--dir", venue, "--ids", "1..8"}, "", "LANG=en_US.UTF-8");
    EXPECT_EQ(r.exit, EXIT_LINK);
    EXPECT_EQ(r.out, "0 of 8 backed up into " + venue + "\n");
    EXPECT_EQ(r.err, "ktvctl: processor 1: Unable to open COM-port\n" + std::string(NO_PORT) +
                         ": no such port\nktvctl: could not reach " + NO_PORT + "; no processor was tried\n");
}

// A network address that cannot be one is a fault of the command line, told before anything is
// opened; a well-formed one that nobody serves is a link fault.
TEST_F(KtvctlOptionsTest, MalformedNetworkAddressesAreUsageFaults) {
    if (!WithDevices()) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string note = "' is not a network address: write tcp://HOST:PORT or rfc2217://HOST:PORT (PORT 1..65535; "
                             "an IPv6 host in brackets)\n";
    for (const std::string port :
         {"tcp://:x", "tcp://127.0.0.1:", "tcp://127.0.0.1:65536", "rfc2217://host", "tcp://::1:4001"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", "--port", port},
              std::vector<std::string>{"backup", "--port", port, "--all", "--dir", (dir / "v").string()}}) {
            SCOPED_TRACE(Joined(args));
            const Result r = Run(args, "", "LANG=en_US.UTF-8");
            EXPECT_EQ(r.exit, EXIT_USAGE);
            EXPECT_EQ(r.err, "ktvctl: --port '" + port + note);
        }
    }
    EXPECT_FALSE(ktvctl_test::fs::exists(dir / "v")); // refused before the folder was made
}

// Whatever a message quotes back is shown with its control characters escaped: an escape sequence
// typed or planted never reaches the terminal.
TEST_F(KtvctlOptionsTest, InputQuotedInMessagesHasItsControlCharactersEscaped) {
    const std::string esc = "\x1b[2J\x1b]0;owned\x07\r\n\xc2\x9b";
    const std::string shown = "\\x1b[2J\\x1b]0;owned\\x07\\x0d\\x0a\\xc2\\x9b";
    std::vector<std::vector<std::string>> commands = {
        {"report", Example("demo.ALLDataFile"), "--program", esc},
        {"report", Example("demo.DataFile"), "--format", esc},
        {"report", Example("demo.DataFile"), "--" + esc},
        {esc},
        {"eq", "export", Example("demo.DataFile"), "--channel", esc},
    };
    if (WithDevices()) {
        commands.push_back({"info", "--port", NO_PORT, "--id", esc});
        commands.push_back({"backup", "--port", NO_PORT, "--all", "--dir", (dir / "v").string(), "--ids", esc});
    }
    for (const auto& args : commands) {
        SCOPED_TRACE(Joined(args));
        const Result r = Run(args, "", "LANG=en_US.UTF-8");
        EXPECT_EQ(r.exit, EXIT_USAGE);
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
    }
}

// The venue manifest is read as strictly as a preset's JSON: nothing after a NUL byte is passed
// over, and a number too large for 64 bits is called out of range. Each refusal comes before any
// port is opened.
TEST_F(KtvctlOptionsTest, ManifestReaderRefusesWhatALenientReaderWouldTake) {
    if (!WithDevices()) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string head =
        "{\"format\": \"ktv-venue-backup\", \"version\": 1, \"created\": \"2026-01-02T03:04:05Z\",\n"
        " \"port\": \"/dev/ttyUSB0\", \"processors\": [";
    const struct {
        const char* what;
        std::string text;
        std::string error; // after "ktvctl: <D>/manifest.json: "
    } cases[] = {
        {"NUL and garbage", head + "]}\n" + std::string(1, '\0') + "garbage",
         "not JSON: a NUL byte at line 3, column 1"},
        {"NUL inside", head + "]" + std::string(1, '\0') + "}", "not JSON: a NUL byte at line 2, column 42"},
        {"2^64 + 1", head + "{\"id\": 18446744073709551617, \"result\": \"failed\"}]}",
         "/processors/0/id: expected a whole number from 1 to 250, not a number out of range"},
        {"a fraction", head + "{\"id\": 3.5, \"result\": \"failed\"}]}",
         "/processors/0/id: expected a whole number from 1 to 250, not a number with a fraction"},
        {"escape in a key", head + "{\"id\": 3, \"result\": \"failed\", \"\\u001b[2J\": 1}]}",
         "/processors/0/\\x1b[2J: expected no field of this name (the fields are id, result, port, backed_up, "
         "last_run, reason, device_info, files)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ktvctl_test::fs::path venue = dir / c.what;
        ktvctl_test::fs::create_directories(venue);
        {
            std::ofstream out(venue / "manifest.json", std::ios::binary);
            out << c.text;
        }
        const Result r = Run({"restore", "--port", NO_PORT, "--all", "--dir", venue.string()}, "", "LANG=en_US.UTF-8");
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, "ktvctl: " + (venue / "manifest.json").string() + ": " + c.error + "; nothing was sent\n");
    }
}

} // namespace
