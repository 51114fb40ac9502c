#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/report/ReportText.h"

namespace {

TEST(ReportText, DisplayWidthCountsWideCharactersTwice) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"EQ1 Gain", 8},
        {"均衡1增益", 9},
        {"相  位", 6},
        {" 关闭 ", 6},
        {"FX 2", 4},
        {"\xEF\xBC\x81", 2}, // full-width exclamation mark
        {"e\xCC\x81", 1},    // e + combining acute
        {"\xE5\x9D", 2},     // a cut sequence counts byte by byte
        {"\xFF"
         "a",
         2},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(DisplayWidth(text), width) << text;
}

TEST(ReportText, CsvQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvRecord({"a", " OFF ", "", "R_30%"}), "a, OFF ,,R_30%\r\n");
    EXPECT_EQ(CsvRecord({"x,y", "say \"hi\"", "two\nlines"}), "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n");
    EXPECT_EQ(CsvRecord({""}), "\r\n");
}

ReportTable SmallTable() {
    ReportTable t;
    t.titles = {"参数", "话筒", "音乐", "效果", "左主", "右主", "辅左", "辅右", "中置", "低音"};
    t.cells[0] = {"均衡1类型", "参量均衡", "低架", "", "", "", "", "", "", "x"};
    t.cells[1] = {"Gain", "1.5dB", "", "", "", "", "", "", "", ""};
    t.cells[2] = {"Feedback", " OFF ", "", "", "", "", "", "", "", ""};
    return t;
}

TEST(ReportText, CsvHasTitleRowAndNinetyTwoRowsOfTenCells) {
    const std::string csv = ReportTableToCsv(SmallTable());
    std::istringstream in(csv);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 9) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 1 + REPORT_ROW_COUNT);
    EXPECT_EQ(csv.substr(0, csv.find('\r')), "参数,话筒,音乐,效果,左主,右主,辅左,辅右,中置,低音");
    EXPECT_NE(csv.find("\r\nFeedback, OFF ,,,,,,,,\r\n"), std::string::npos);
}

TEST(ReportText, TextColumnsLineUpOnATerminal) {
    const std::string text = ReportTableToText(SmallTable());
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u + REPORT_ROW_COUNT);
    // The second column starts at the same terminal column on every line that has it.
    const int col = DisplayWidth("均衡1类型") + 2; // the widest name of the first column
    EXPECT_EQ(DisplayWidth(lines[0].substr(0, lines[0].find("话筒"))), col);
    EXPECT_EQ(DisplayWidth(lines[2].substr(0, lines[2].find("参量均衡"))), col);
    EXPECT_EQ(DisplayWidth(lines[3].substr(0, lines[3].find("1.5dB"))), col);
    // The last column of row 0 ("x") lines up under its title.
    EXPECT_EQ(DisplayWidth(lines[2].substr(0, lines[2].find('x'))),
              DisplayWidth(lines[0].substr(0, lines[0].find("低音"))));
    // No padding at line ends; a cell's own blank stays; spacer rows are empty lines.
    EXPECT_EQ(lines[3].back(), 'B');
    EXPECT_EQ(lines[4].substr(lines[4].size() - 5), " OFF ");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[1].find_first_not_of('-'), std::string::npos);
}

} // namespace
