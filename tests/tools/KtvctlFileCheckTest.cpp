// ktvctl diff and import through the binary on files that differ only in length, hold names with
// control characters, or are JSON text that a lenient reader would take.
#include "tools/KtvctlRun.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ktvctl_test::ReadAll;
using ktvctl_test::Result;

class KtvctlFileCheckTest : public ktvctl_test::KtvctlRunTest {};

TEST_F(KtvctlFileCheckTest, DiffCountsMissingRecordsAndLengthAndEscapesNames) {
    const std::string effects = ReadAll(Example("demo.ALLEffFile"));
    ASSERT_EQ(effects.size(), 2240u);
    const std::string all = Example("demo.ALLEffFile");
    const std::string truncated = WriteText("cut.ALLEffFile", effects.substr(0, 2184)); // 19 whole records
    const std::string ten = WriteText("ten.ALLEffFile", effects.substr(0, 1120));
    const std::string program = Example("demo.DataFile");
    const std::string longer = WriteText("long.DataFile", ReadAll(program) + "extra");
    std::string named = ReadAll(program);
    named.replace(0, 8, "A\x1b[2JB\\ ");
    const std::string odd = WriteText("odd.DataFile", named);

    const struct {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string out;      // exactly, when not empty
        std::string mentions; // in the output
        std::size_t lines;    // of the output
    } cases[] = {
        {"a truncated effect library",
         {"diff", all, truncated},
         1,
         "           File size  2240 bytes  2184 bytes\n"
         "effect 30  Record     present     missing\n",
         "",
         2},
        {"the ten records an editor loads against twenty",
         {"diff", ten, all},
         1,
         "",
         "effect 21  Record     missing     present\n",
         11},
        {"bytes after the record", {"diff", longer, program}, 1, "File size  1077 bytes  1072 bytes\n", "", 1},
        {"control characters in a name", {"diff", odd, program}, 1, "", "Program name  A\\x1B[2JB\\x5C  KTV Hall\n", 1},
        {"a library and itself", {"diff", all, all}, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--lang", "en"});
        const Result r = Run(args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::ptrdiff_t(c.lines)) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    }
    // In Chinese and as CSV too.
    const Result csv = Run({"diff", all, truncated, "--format", "csv"});
    EXPECT_EQ(csv.exit, 1);
    EXPECT_NE(csv.out.find("\n,,文件大小,2240 字节,2184 字节\r\neffect 30,,记录,存在,缺少\r\n"), std::string::npos)
        << csv.out;
}

// Link trouble is trouble: exit status 2 as the help says, one message, nothing on stdout.
TEST_F(KtvctlFileCheckTest, DiffWithAPortThatFailsExitsTwo) {
    if (Run({"--help"}).out.find("read --port") == std::string::npos) GTEST_SKIP() << "ktvctl built without Qt";
    const Result r = Run({"diff", Example("demo.DataFile"), "--port", (dir / "no-such-tty").string()});
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no-such-tty"), std::string::npos) << r.err;
}

// A shelf is offered by the outputs only: on the music channel it is a value the editor cannot
// produce, which restore refuses before the port is opened and export keeps as its raw code.
TEST_F(KtvctlFileCheckTest, RestoreRefusesABandTypeTheChannelDoesNotOffer) {
    if (Run({"--help"}).out.find("read --port") == std::string::npos) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string demo = ReadAll(Example("demo.DataFile"));
    ASSERT_EQ(demo.size(), 1072u);
    constexpr std::size_t musicBand0Type = 240 + 7, outputBand0Type = 352 + 7;
    std::string music = demo, output = demo;
    music[musicBand0Type] = 1;
    output[outputBand0Type] = 1;
    const std::string port = (dir / "no-such-tty").string();
    const struct {
        const char* what;
        std::string file;
        int exit;
        std::string err; // part of stderr
    } cases[] = {
        {"the example", WriteText("demo.DataFile", demo), 3, "no-such-tty"},
        {"a low shelf on the music channel", WriteText("music.DataFile", music), 1,
         "music.DataFile: holds 1 value the editor cannot produce, first /music/bands/0/type (code 1); nothing was "
         "sent (--force-foreign sends it as it is)"},
        {"a low shelf on an output", WriteText("output.DataFile", output), 3, "no-such-tty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Run({"restore", "--port", port, "--live", c.file});
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    const Result exported = Run({"export", WriteText("m.DataFile", music)});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    const std::size_t music0 = exported.out.find("\"type\"", exported.out.find("\"music\""));
    const std::string raw = "\"type\": \"low_shelf\",\n        \"type_code\": 1\n";
    EXPECT_EQ(exported.out.substr(music0, raw.size()), raw);
}

TEST_F(KtvctlFileCheckTest, ImportRefusesJsonALenientReaderWouldTake) {
    const std::string json = Run({"export", Example("demo.DataFile")}).out;
    ASSERT_FALSE(json.empty());
    // The text after a key (its first place after the anchor) replaced.
    auto replaced = [&json](const std::string& anchor, const std::string& key, const std::string& value) {
        std::string text = json;
        const std::size_t at = text.find("\"" + key + "\"", text.find(anchor));
        const std::size_t colon = text.find(':', at) + 2;
        return text.replace(colon, text.find_first_of(",\n", colon) - colon, value);
    };
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a number beyond a double", replaced("\"mic\"", "gain_db", "1e400"),
         "/mic/bands/0/gain_db: expected a number, not 1e400 (out of range)"},
        {"a raw code of 2^64 - 1", replaced("\"mic\"", "gain_db", "0.0, \"gain_code\": 18446744073709551615"),
         "/mic/bands/0/gain_code: expected a whole number from -32768 to 32767, not 18446744073709551615"},
        {"a field twice", replaced("\"mic\"", "gain_db", "0.0, \"gain_db\": -6.0"),
         "/mic/bands/0/gain_db: appears twice"},
        {"a document after the document", json + "{}", "not valid JSON"},
        {"bytes after a NUL", json + std::string("\0garbage", 8), "not valid JSON: a NUL byte at line"},
    };
    const std::string out = (dir / "never.DataFile").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Run({"import", WriteText("in.json", c.text), "--out", out});
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("in.json: " + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(ktvctl_test::fs::exists(out));
    }
}

} // namespace
