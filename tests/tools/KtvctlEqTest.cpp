// ktvctl eq export | import | auto through the binary.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/KtvctlRun.h"

namespace {

using ktvctl_test::ReadAll;
using ktvctl_test::Result;
using ktvctl_test::fs::path;

constexpr std::size_t kProgramSize = 1072;
constexpr std::size_t kMicBands = 128;     // the mic block's band records: 9 x 8 bytes
constexpr std::size_t kOutputBlocks = 352; // six output blocks of 120 bytes; bands first, 7 x 8

class KtvctlEqTest : public ktvctl_test::KtvctlRunTest {
protected:
    // A room measured as a text export: a +9 dB resonance at 120 Hz, a -4 dB dip at 2.5 kHz and
    // +6 dB at 7 kHz on a level of 80 dB.
    std::string RoomFile() {
        std::string text = "* Measurement data\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
        for (int k = 0; k < 300; ++k) {
            const double f = 20.0 * std::pow(2.0, k / 30.0);
            if (f > 20000.0) break;
            auto bump = [f](double hz, double width) { return std::exp(-std::pow(std::log2(f / hz) / width, 2)); };
            char line[64];
            std::snprintf(line, sizeof line, "%.3f\t%.3f\t0.0\n", f,
                          80.0 + 9 * bump(120, 0.25) - 4 * bump(2500, 0.3) + 6 * bump(7000, 0.2));
            text += line;
        }
        return WriteText("room.txt", text);
    }

    // Byte offsets at which two files differ.
    static std::vector<std::size_t> Differences(const std::string& a, const std::string& b) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) at.push_back(i);
        return at;
    }
};

TEST_F(KtvctlEqTest, ExportPrintsBandsAndCrossovers) {
    const Result r = Run({"eq", "export", Example("demo.DataFile"), "--channel", "ML"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Filter 1: ON PK Fc 47 Hz Gain 1.5 dB Q "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Filter 2: OFF PK Fc 112 Hz Gain 0.0 dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# Filter 8: high-pass, Linkwitz-Riley 24dB/Oct\nFilter 8: ON HP Fc 80 Hz\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Filter 9: OFF LP Fc 20000 Hz\n"), std::string::npos);
    // Channel names in any case; program 1 of the all-programs file is the demo program.
    const Result all = Run({"eq", "export", Example("demo.ALLDataFile"), "--program", "1", "--channel", "ml"});
    EXPECT_EQ(all.out, r.out);
}

TEST_F(KtvctlEqTest, ImportReplacesOnlyTheChannelsBandsAndPrintsTheSummary) {
    const std::string filters = WriteText("f.txt", "Preamp: -3 dB\n"
                                                   "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\n"
                                                   "Filter 2: ON LSC Fc 80 Hz Gain 3 dB Q 0.7\n"
                                                   "Filter 3: ON PK Fc 2000 Hz Gain 20 dB BW Oct 0.5\n");
    const path out = dir / "new";
    const Result r = Run({"eq", "import", Example("demo.DataFile"), "--channel", "mic", "--filters", filters, "--out",
                          out.string(), "--lang", "en"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* line :
         {"f.txt -> mic: 2 of 9 bands from the file\n", "  band 1: PK 100Hz -3.0dB 0.50Oct (line 2)\n",
          "  band 2: PK 2000Hz 15.0dB 0.25Oct (line 4)\n", "  line 3: mic has peaking bands only; LSC left out\n",
          "  line 4: gain +20.0 dB is outside -30..+15 dB: +15.0 dB\n",
          "  bands 3..9 get no filter from the file and are switched off\n", "  Preamp -3.0 dB is not applied"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;

    // The extension is added; only the mic's band records changed.
    const std::string before = ReadAll(Example("demo.DataFile"));
    const std::string after = ReadAll(dir / "new.DataFile");
    ASSERT_EQ(after.size(), kProgramSize);
    const auto diff = Differences(before, after);
    ASSERT_FALSE(diff.empty());
    for (std::size_t at : diff) EXPECT_TRUE(at >= kMicBands && at < kMicBands + 9 * 8) << at;
    const Result back = Run({"eq", "export", (dir / "new.DataFile").string(), "--channel", "mic"});
    EXPECT_NE(back.out.find("Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.4142\n"), std::string::npos) << back.out;

    // In an all-programs file only the chosen program's record changes.
    const path allOut = dir / "all.ALLDataFile";
    const Result all = Run({"eq", "import", Example("demo.ALLDataFile"), "--program", "3", "--channel", "SW",
                            "--filters", filters, "--out", allOut.string()});
    ASSERT_EQ(all.exit, 0) << all.err;
    EXPECT_NE(all.err.find("频段"), std::string::npos) << all.err; // Chinese unless told otherwise
    const std::size_t sw = 2 * kProgramSize + kOutputBlocks + 5 * 120;
    for (std::size_t at : Differences(ReadAll(Example("demo.ALLDataFile")), ReadAll(allOut)))
        EXPECT_TRUE(at >= sw && at < sw + 7 * 8) << at;
}

TEST_F(KtvctlEqTest, AutoWritesBandsThatFlattenTheRoom) {
    const path out = dir / "auto.DataFile";
    const Result r = Run({"eq", "auto", Example("demo.DataFile"), "--channel", "MR", "--measurement", RoomFile(),
                          "--out", out.string(), "--lang", "en"});
    ASSERT_EQ(r.exit, 0) << r.err;
    double before = 0, after = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(), "MR: RMS deviation from the target over 40..16000 Hz %lf dB -> %lf dB",
                          &before, &after),
              2)
        << r.err;
    EXPECT_LE(after, 1.5);
    EXPECT_LT(after, before);
    const std::size_t mr = kOutputBlocks + 120;
    const auto diff = Differences(ReadAll(Example("demo.DataFile")), ReadAll(out));
    ASSERT_FALSE(diff.empty());
    for (std::size_t at : diff) EXPECT_TRUE(at >= mr && at < mr + 7 * 8) << at;
    // The 120 Hz resonance gets a cut.
    const Result bands = Run({"eq", "export", out.string(), "--channel", "MR"});
    EXPECT_NE(bands.out.find("ON PK Fc 12"), std::string::npos) << bands.out;

    // A house curve and a range of one's own.
    const std::string target = WriteText("house.csv", "hz,db\n20,6\n200,0\n20000,-3\n");
    const Result house =
        Run({"eq", "auto", Example("demo.DataFile"), "--channel", "CE", "--measurement", RoomFile(), "--target", target,
             "--range", "60-12000", "--out", (dir / "house").string(), "--lang", "en"});
    ASSERT_EQ(house.exit, 0) << house.err;
    EXPECT_EQ(house.err.rfind("CE: RMS deviation from the target over 60..12000 Hz", 0), 0u) << house.err;
}

// Files saved as UTF-16 (with the byte order mark) give what their UTF-8 form gives; a level or a
// frequency no measurement holds is refused naming the line, whatever the encoding.
TEST_F(KtvctlEqTest, Utf16FilesAreReadAndImpossibleValuesRefused) {
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    const std::string demo = Example("demo.DataFile");
    const std::string filterText = "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\r\n";
    const std::string room = ReadAll(RoomFile());
    const std::string loud = room + "20500 1e300 0\n";
    const std::string high = room + "120000 80 0\n";
    const std::size_t loudLine = std::size_t(std::count(room.begin(), room.end(), '\n')) + 1;
    const struct {
        const char* what;
        std::vector<std::string> args; // "F" stands for the file written from `text`
        std::string text;
        int exit;
        std::string sameAs; // the UTF-8 file whose output it must equal
        std::string message;
    } cases[] = {
        {"filters, UTF-16 LE",
         {"import", demo, "--channel", "ML", "--filters", "F"},
         utf16(filterText, false),
         0,
         filterText,
         "band 1: PK 100Hz -3.0dB"},
        {"filters, UTF-16 BE",
         {"import", demo, "--channel", "ML", "--filters", "F"},
         utf16(filterText, true),
         0,
         filterText,
         "band 1: PK 100Hz -3.0dB"},
        {"measurement, UTF-16 BE",
         {"auto", demo, "--channel", "MR", "--measurement", "F"},
         utf16(room, true),
         0,
         room,
         "MR: RMS deviation"},
        {"measurement, UTF-8 with its mark",
         {"auto", demo, "--channel", "MR", "--measurement", "F"},
         "\xEF\xBB\xBF" + room,
         0,
         room,
         "MR: RMS deviation"},
        {"a level of 1e300 dB",
         {"auto", demo, "--channel", "MR", "--measurement", "F"},
         utf16(loud, false),
         1,
         "",
         "F.txt, line " + std::to_string(loudLine) + ": level 1e+300 dB lies outside -200..+200 dB"},
        {"a frequency of 120 kHz",
         {"auto", demo, "--channel", "MR", "--measurement", "F"},
         high,
         1,
         "",
         "F.txt, line " + std::to_string(loudLine) + ": frequency 120000 Hz lies outside 1 Hz..100 kHz"},
        {"a target level of 1e300 dB",
         {"auto", demo, "--channel", "MR", "--measurement", RoomFile(), "--target", "F"},
         "hz,db\n100,1e300\n",
         1,
         "",
         "F.txt, line 2: level 1e+300 dB"},
        {"a filter file of more than 1 MiB",
         {"import", demo, "--channel", "ML", "--filters", "F"},
         std::string((1 << 20) + 1, '#'),
         1,
         "",
         "F.txt: larger than 1 MiB"},
        {"a gain of 1e300 dB",
         {"import", demo, "--channel", "ML", "--filters", "F"},
         utf16("Filter 1: ON PK Fc 100 Hz Gain 1e300 dB Q 1\n", true),
         1,
         "",
         "F.txt, line 1: gain 1e+300 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](const std::string& text, const std::string& out) {
            std::vector<std::string> args = {"eq"};
            for (const std::string& a : c.args) args.push_back(a == "F" ? WriteText("F.txt", text) : a);
            args.insert(args.end(), {"--out", out, "--lang", "en"});
            return Run(args);
        };
        const path out = dir / "out.DataFile";
        const Result r = run(c.text, out.string());
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.exit != 0) {
            EXPECT_FALSE(ktvctl_test::fs::exists(out));
            continue;
        }
        const path plain = dir / "plain.DataFile";
        const Result expected = run(c.sameAs, plain.string());
        EXPECT_EQ(r.err, expected.err);
        EXPECT_EQ(ReadAll(out), ReadAll(plain));
        ktvctl_test::fs::remove(out);
    }
}

TEST_F(KtvctlEqTest, BadInputWritesNothing) {
    const std::string demo = Example("demo.DataFile");
    const std::string filters = WriteText("f.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 1\n");
    const std::string broken =
        WriteText("broken.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 1\nFilter 2: ON PK Fc x\n");
    const std::string nan = WriteText("nan.txt", "20 0\n40 1\n80 nan\n");
    const std::string few = WriteText("few.txt", "hz,db\n100,0\n200,1\n");
    const std::string out = (dir / "out.DataFile").string();
    const std::string room = RoomFile();
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"eq"}, 2, "eq needs export, import or auto"},
        {{"eq", "mix", demo}, 2, "not 'mix'"},
        {{"eq", "export", demo}, 2, "needs --channel"},
        {{"eq", "export", demo, "--channel", "left"},
         2,
         "--channel takes mic|music|effect|ML|MR|SL|SR|CE|SW, not 'left'"},
        {{"eq", "export", demo, "--channel", "ML", "--program", "2"}, 2, "--program applies to .ALLDataFile"},
        {{"eq", "import", demo, "--channel", "ML", "--filters", filters}, 2, "needs --out"},
        {{"eq", "import", demo, "--channel", "ML", "--out", out}, 2, "needs --filters"},
        {{"eq", "auto", demo, "--channel", "ML", "--measurement", room, "--range", "500-100", "--out", out},
         2,
         "--range takes LO-HI"},
        {{"eq", "auto", demo, "--channel", "ML", "--measurement", room, "--range", "10-100", "--out", out},
         2,
         "--range takes LO-HI"},
        {{"eq", "import", (dir / "none.DataFile").string(), "--channel", "ML", "--filters", filters, "--out", out},
         1,
         "no such file"},
        {{"eq", "import", demo, "--channel", "ML", "--filters", (dir / "none.txt").string(), "--out", out},
         1,
         "none.txt: cannot be read"},
        {{"eq", "import", demo, "--channel", "ML", "--filters", broken, "--out", out},
         1,
         "broken.txt, line 2: expected a number after Fc, not 'x'"},
        {{"eq", "auto", demo, "--channel", "ML", "--measurement", nan, "--out", out},
         1,
         "nan.txt, line 3: not a finite number"},
        {{"eq", "auto", demo, "--channel", "ML", "--measurement", few, "--out", out}, 1, "few.txt: only 2 points"},
        {{"eq", "auto", demo, "--channel", "ML", "--measurement", room, "--target", nan, "--out", out},
         1,
         "nan.txt, line 3"},
        {{"eq", "import", demo, "--channel", "ML", "--filters", filters, "--out",
          (dir / "no/such/x.DataFile").string()},
         1,
         "x.DataFile: cannot be written"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--lang", "en"});
        const Result r = Run(args);
        EXPECT_EQ(r.exit, c.exit) << args[1] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(ktvctl_test::fs::exists(out)) << r.err;
    }
    EXPECT_FALSE(ktvctl_test::fs::exists(dir / "no"));
}

} // namespace
