// ktvctl through its binary: the commands engineers run on preset files.
#include "tools/KtvctlRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

using ktvctl_test::ReadAll;
using ktvctl_test::Result;

class KtvctlTest : public ktvctl_test::KtvctlRunTest {
protected:
    std::string MakeFile(const std::string& name, std::size_t size) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << std::string(size, '\0');
        return p.string();
    }
};

TEST_F(KtvctlTest, HelpAndNoArguments) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* word : {"usage: ktvctl", "report FILE", "curves FILE", "info FILE", "--lang zh|en"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("ktvctl ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
    const Result none = Run({});
    EXPECT_NE(none.exit, 0);
    EXPECT_NE(none.err.find("usage: ktvctl"), std::string::npos);
    EXPECT_EQ(none.out, "");
}

// A report that cannot be written (a full disk behind standard output) is a failure.
TEST_F(KtvctlTest, OutputThatCannotBeWrittenFails) {
    const Result r = Run({"report", Example("demo.DataFile")}, "exec >/dev/full; ");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("standard output: cannot be written"), std::string::npos) << r.err;
}

TEST_F(KtvctlTest, ReportCsvHasTitlesAndNinetyTwoRowsOfTenCells) {
    const Result en = Run({"report", Example("demo.DataFile"), "--lang", "en", "--format", "csv"});
    ASSERT_EQ(en.exit, 0) << en.err;
    EXPECT_EQ(en.err, "");
    EXPECT_EQ(std::count(en.out.begin(), en.out.end(), '\n'), std::count(en.out.begin(), en.out.end(), '\r'));
    const auto lines = Lines(en.out);
    ASSERT_EQ(lines.size(), 93u);
    EXPECT_EQ(lines[0], "PARAM,MIC,MUSIC,EFFECT,ML,MR,SL,SR,CE,SW");
    for (const std::string& l : lines) EXPECT_EQ(Fields(l).size(), 10u) << l;
    EXPECT_EQ(Fields(lines[1])[0], "EQ1 Type");
    EXPECT_EQ(Fields(lines[6]), std::vector<std::string>(10)); // spacer row: ten empty cells
    EXPECT_EQ(Fields(lines[92])[0], "Reverb LoRatio");
    EXPECT_NE(Fields(lines[92])[3], "");

    const Result zh = Run({"report", Example("demo.DataFile"), "--format=csv"});
    ASSERT_EQ(zh.exit, 0) << zh.err;
    EXPECT_EQ(Lines(zh.out)[0], "参数,话筒,音乐,效果,左主,右主,辅左,辅右,中置,低音");
    EXPECT_EQ(Lines(zh.out).size(), 93u);
}

TEST_F(KtvctlTest, ReportTextAndProgramsOfAnAllProgramsFile) {
    const Result text = Run({"report", Example("demo.DataFile"), "--lang", "en"});
    ASSERT_EQ(text.exit, 0) << text.err;
    const auto lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 94u); // titles, rule, 92 rows
    EXPECT_EQ(lines[0].rfind("PARAM", 0), 0u);
    for (const std::string& l : lines) EXPECT_TRUE(l.empty() || l.back() != ' ') << "padding at the end: " << l;

    // Program 1 of the all-programs file is the demo program; another program differs.
    const Result single = Run({"report", Example("demo.DataFile"), "--format", "csv"});
    const Result first = Run({"report", Example("demo.ALLDataFile"), "--program", "1", "--format", "csv"});
    const Result fifth = Run({"report", Example("demo.ALLDataFile"), "--program", "5", "--format", "csv"});
    ASSERT_EQ(first.exit, 0) << first.err;
    ASSERT_EQ(fifth.exit, 0) << fifth.err;
    EXPECT_EQ(first.out, single.out);
    EXPECT_NE(fifth.out, first.out);
}

TEST_F(KtvctlTest, CurvesGiveTheGridAndNineChannels) {
    const Result r = Run({"curves", Example("demo.DataFile")});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 242u);
    EXPECT_EQ(lines[0], "hz,mic,music,effect,ML,MR,SL,SR,CE,SW");
    EXPECT_EQ(Fields(lines[1])[0], "19.7");
    EXPECT_EQ(Fields(lines[12])[0], "27");
    EXPECT_EQ(Fields(lines[137])[0], "1000");
    EXPECT_EQ(Fields(lines[241])[0], "20000");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 10u) << lines[i];
        for (std::size_t c = 1; c < f.size(); ++c) {
            const std::size_t dot = f[c].find('.');
            ASSERT_NE(dot, std::string::npos) << f[c];
            EXPECT_EQ(f[c].size() - dot - 1, 4u) << f[c];
        }
    }
    // The demo subwoofer has a 90 Hz low-pass: deep cut at 20 kHz, none of that on ML.
    EXPECT_LT(std::stod(Fields(lines[241])[9]), -60.0);
    EXPECT_GT(std::stod(Fields(lines[241])[4]), -1.0);

    const Result all = Run({"curves", Example("demo.ALLDataFile"), "--program", "1"});
    EXPECT_EQ(all.out, r.out);
}

TEST_F(KtvctlTest, InfoNamesKindAndNames) {
    const Result program = Run({"info", Example("demo.DataFile")});
    ASSERT_EQ(program.exit, 0) << program.err;
    EXPECT_NE(program.out.find("program file (.DataFile), 1072 bytes"), std::string::npos) << program.out;
    EXPECT_NE(program.out.find("\"KTV Hall\""), std::string::npos) << program.out;
    EXPECT_NE(program.out.find("SW \"ULF\""), std::string::npos) << program.out;

    const Result all = Run({"info", Example("demo.ALLDataFile")});
    ASSERT_EQ(all.exit, 0);
    EXPECT_NE(all.out.find("program 10 "), std::string::npos);
    const Result effect = Run({"info", Example("demo.EffFile")});
    EXPECT_NE(effect.out.find("effect file (.EffFile), 112 bytes"), std::string::npos) << effect.out;
    const Result effects = Run({"info", Example("demo.ALLEffFile")});
    EXPECT_NE(effects.out.find("effect 30 "), std::string::npos) << effects.out;

    // Foreign bytes in a name are shown escaped, never raw.
    std::string bytes(1072, '\0');
    bytes.replace(0, 4, "A\x1b[B");
    const fs::path odd = dir / "odd.DataFile";
    std::ofstream(odd, std::ios::binary) << bytes;
    const Result escaped = Run({"info", odd.string()});
    EXPECT_NE(escaped.out.find("\"A\\x1B[B\""), std::string::npos) << escaped.out;
}

TEST_F(KtvctlTest, BadInputGivesOneClearMessageAndNoOutput) {
    const std::string shortFile = MakeFile("short.DataFile", 1000);
    const std::string shortAll = MakeFile("short.ALLEffFile", 1119);
    const std::string noKind = MakeFile("notes.txt", 1072);
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> mentions; // each must appear in the message
    };
    const Case cases[] = {
        {{"report", (dir / "missing.DataFile").string()}, 1, {"missing.DataFile", "no such file"}},
        {{"report", shortFile}, 1, {"short.DataFile", "1000 bytes", "1072 bytes"}},
        {{"info", shortAll}, 1, {"short.ALLEffFile", "1119", "2240", "1120"}},
        {{"curves", noKind}, 1, {"notes.txt", ".DataFile"}},
        {{"report", Example("demo.EffFile")}, 1, {"demo.EffFile", ".DataFile or an .ALLDataFile"}},
        {{"report", Example("demo.ALLDataFile")}, 2, {"--program N"}},
        {{"report", Example("demo.ALLDataFile"), "--program", "11"}, 2, {"--program", "1 to 10", "'11'"}},
        {{"curves", Example("demo.ALLDataFile"), "--program", "x"}, 2, {"--program", "'x'"}},
        {{"report", Example("demo.DataFile"), "--program", "1"}, 2, {"--program", ".ALLDataFile"}},
        {{"report", Example("demo.DataFile"), "--lang", "fr"}, 2, {"--lang", "zh or en"}},
        {{"report", Example("demo.DataFile"), "--format", "xml"}, 2, {"--format", "text or csv"}},
        {{"report", Example("demo.DataFile"), "--colour"}, 2, {"--colour"}},
        {{"report", Example("demo.DataFile"), "--program"}, 2, {"--program", "needs a value"}},
        {{"info"}, 2, {"FILE"}},
        {{"frobnicate"}, 2, {"frobnicate"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = Run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << m << " in: " << r.err;
    }
}

// A save that fails for want of room names the file the user asked for and the system's reason,
// and leaves nothing behind: a file size limit stands in for a full disk.
TEST_F(KtvctlTest, FullDiskNamesThePathAndTheReason) {
    if (Run({"--help"}).out.find("read --port") == std::string::npos) GTEST_SKIP() << "ktvctl built without Qt";
    const std::string target = (dir / "full.DataFile").string();
    const Result r = Run({"read", "--port", "sim", "--lang", "en", "--out", target}, "ulimit -f 1; trap '' XFSZ; ");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ktvctl: Save MusicFile Error!\n" + target + ": File too large\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"stderr.txt"});
}

TEST_F(KtvctlTest, LongerFileIsUsedWithAWarning) {
    std::string bytes = ReadAll(Example("demo.DataFile"));
    bytes += "extra";
    const fs::path longer = dir / "long.DataFile";
    std::ofstream(longer, std::ios::binary) << bytes;
    const Result r = Run({"report", longer.string(), "--format", "csv"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, Run({"report", Example("demo.DataFile"), "--format", "csv"}).out);
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1077 bytes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1072"), std::string::npos) << r.err;

    // An all-effects file of exactly ten records is complete: no warning.
    const std::string ten = ReadAll(Example("demo.ALLEffFile")).substr(0, 1120);
    const fs::path tenFile = dir / "ten.ALLEffFile";
    std::ofstream(tenFile, std::ios::binary) << ten;
    const Result info = Run({"info", tenFile.string()});
    EXPECT_EQ(info.exit, 0);
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("effect 20 "), std::string::npos);
    EXPECT_EQ(info.out.find("effect 21 "), std::string::npos);
}

TEST_F(KtvctlTest, ExportImportRoundTripAndRefusedJson) {
    for (const char* name : {"demo.DataFile", "demo.ALLDataFile", "demo.EffFile", "demo.ALLEffFile"}) {
        SCOPED_TRACE(name);
        const std::string json = (dir / (std::string(name) + ".json")).string();
        const Result toStdout = Run({"export", Example(name)});
        ASSERT_EQ(toStdout.exit, 0) << toStdout.err;
        ASSERT_EQ(Run({"export", Example(name), "--out", json}).exit, 0);
        EXPECT_EQ(ReadAll(json), toStdout.out);
        // The kind comes from the JSON; the extension is added as a save adds it.
        const Result back = Run({"import", json, "--out", (dir / "back").string()});
        ASSERT_EQ(back.exit, 0) << back.err;
        const std::string written = (dir / "back").string() + std::string(name).substr(4);
        EXPECT_EQ(back.out, written + "\n");
        EXPECT_EQ(ReadAll(written), ReadAll(Example(name)));
    }

    std::string edited = Run({"export", Example("demo.DataFile")}).out;
    const std::size_t at = edited.find("\"gain_db\"", edited.find("\"mic\""));
    edited.replace(edited.find(':', at) + 2, edited.find(',', at) - edited.find(':', at) - 2, "\"loud\"");
    std::ofstream(dir / "bad.json") << edited;
    std::ofstream(dir / "syntax.json") << "{\"format\": ";
    for (const char* input : {"bad.json", "syntax.json"}) {
        const Result bad = Run({"import", (dir / input).string(), "--out", (dir / "never.DataFile").string()});
        EXPECT_EQ(bad.exit, 1);
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_FALSE(fs::exists(dir / "never.DataFile"));
        if (std::string(input) == "bad.json") {
            EXPECT_NE(bad.err.find("/mic/bands/0/gain_db: expected a number from -30.0 to 15.0"), std::string::npos)
                << bad.err;
        }
    }
}

TEST_F(KtvctlTest, DiffNamesEachValueAndExitsLikeDiff) {
    // An edited copy through the JSON form: two values and the program name changed.
    std::string json = Run({"export", Example("demo.DataFile")}).out;
    auto replaceAfter = [&json](const std::string& anchor, const std::string& key, const std::string& value) {
        const std::size_t at = json.find("\"" + key + "\"", json.find(anchor));
        const std::size_t colon = json.find(':', at) + 2;
        json.replace(colon, json.find_first_of(",\n", colon) - colon, value);
    };
    replaceAfter("\"mic\"", "gain_db", "-6.0");
    replaceAfter("\"echo_level_pct\"", "echo_level_pct", "77");
    replaceAfter("\"kind\"", "name", "\"Party\"");
    std::ofstream(dir / "edited.json") << json;
    const std::string edited = (dir / "edited.DataFile").string();
    ASSERT_EQ(Run({"import", (dir / "edited.json").string(), "--out", edited}).exit, 0);

    const Result same = Run({"diff", Example("demo.DataFile"), Example("demo.DataFile")});
    EXPECT_EQ(same.exit, 0);
    EXPECT_EQ(same.out, "");
    const Result text = Run({"diff", Example("demo.DataFile"), edited, "--lang", "en"});
    EXPECT_EQ(text.exit, 1) << text.err;
    EXPECT_EQ(text.out, "        Program name  KTV Hall  Party\n"
                        "MIC     EQ1 Gain      0.0dB     -6.0dB\n"
                        "EFFECT  Echo Level    55%       77%\n");
    const Result csv = Run({"diff", Example("demo.DataFile"), edited, "--format", "csv"});
    EXPECT_EQ(csv.exit, 1);
    EXPECT_EQ(Lines(csv.out)[0], "record,channel,parameter," + Example("demo.DataFile") + "," + edited);
    EXPECT_EQ(Lines(csv.out)[2], ",话筒,均衡1增益,0.0dB,-6.0dB");
    // Every stored program is compared, each line saying which.
    const Result all = Run({"diff", Example("demo.ALLDataFile"), Example("demo.ALLDataFile"), "--lang", "en"});
    EXPECT_EQ(all.exit, 0);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"diff", Example("demo.DataFile"), Example("demo.EffFile")},
          {"diff", Example("demo.DataFile")},
          {"diff", Example("demo.DataFile"), (dir / "missing.DataFile").string()},
          {"diff", Example("demo.DataFile"), edited, "--format", "xml"}}) {
        const Result bad = Run(args);
        EXPECT_EQ(bad.exit, 2) << args.back();
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    }
}

} // namespace
