// What the command line prints reaches a Windows console whole: Chinese text read back from the
// screen is what was written, however long it is and wherever the writes cut it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ConsoleOutput.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr SHORT WIDTH = 160;
constexpr SHORT HEIGHT = 120;

// stdout sent to a console screen buffer of its own, read back row by row.
class ConsoleOutputTest : public testing::Test {
protected:
    void SetUp() override {
        // A test program whose output is redirected may have a console that shows nothing (Wine)
        // or none at all: it gets a new one, as a program started from a command prompt has.
        if (!::GetConsoleWindow()) {
            ::FreeConsole();
            ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
            m_bAllocated = true;
        }
        // As the command line does before it prints.
        ::SetConsoleOutputCP(CP_UTF8);
        m_screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(m_screen, INVALID_HANDLE_VALUE) << ::GetLastError();
        ASSERT_TRUE(::SetConsoleActiveScreenBuffer(m_screen)) << ::GetLastError();
        ASSERT_TRUE(::SetConsoleScreenBufferSize(m_screen, COORD{WIDTH, HEIGHT})) << ::GetLastError();
        ConsoleOutputTo(stdout, m_screen);
    }

    void TearDown() override {
        ConsoleOutputTo(stdout, nullptr);
        if (m_screen != INVALID_HANDLE_VALUE) ::CloseHandle(m_screen);
        if (m_bAllocated) ::FreeConsole();
    }

    // The screen's rows as UTF-8 without trailing blanks, up to the last that holds anything.
    std::vector<std::string> Screen() const {
        std::vector<std::string> rows;
        for (SHORT y = 0; y < HEIGHT; ++y) {
            wchar_t cells[WIDTH];
            DWORD read = 0;
            if (!::ReadConsoleOutputCharacterW(m_screen, cells, WIDTH, COORD{0, y}, &read)) break;
            std::wstring row(cells, read);
            while (!row.empty() && (row.back() == L' ' || row.back() == L'\0')) row.pop_back();
            std::string text;
            if (!row.empty()) {
                const int size = ::WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), nullptr, 0,
                                                       nullptr, nullptr);
                text.resize(static_cast<std::size_t>(size));
                ::WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), text.data(), size, nullptr,
                                      nullptr);
            }
            rows.push_back(text);
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    HANDLE m_screen = INVALID_HANDLE_VALUE;
    bool m_bAllocated = false;
};

// A report is longer than the runtime's 4 KiB buffer, and every character of it is three bytes.
TEST_F(ConsoleOutputTest, LongChineseTextInOneWriteShowsWhole) {
    const std::string chars = "场地二号包厢话筒音乐效果混响回声延时均衡器高低通滤波输出音量主副";
    std::vector<std::string> lines;
    std::string text;
    for (int n = 1; n <= 40; ++n) {
        // Each line starts elsewhere in the characters, so a cut shows wherever it falls.
        const std::size_t shift = static_cast<std::size_t>(n % 11) * 3;
        lines.push_back("行 " + std::to_string(n) + "：" + chars.substr(shift) + chars.substr(0, shift));
        text += lines.back() + "\n";
    }
    ASSERT_GT(text.size(), 4096u);
    ConsoleWrite(stdout, text);
    ConsoleFlush();
    EXPECT_EQ(Screen(), lines);
}

// Lines that come in pieces cut inside characters; a line not yet ended shows once flushed, as far
// as its last whole character.
TEST_F(ConsoleOutputTest, LinesWrittenInPiecesShowWhole) {
    const std::string text = "设备 3（COM5）\n当前程序 \"卡拉OK\"，效果 \"大厅\"\n音乐输入 2（光纤）\n";
    const std::size_t cuts[] = {1, 2, 4, 5, 7};
    for (std::size_t at = 0, k = 0; at < text.size(); at += cuts[k++ % 5])
        ConsoleWrite(stdout, text.substr(at, cuts[k % 5]));
    ConsolePrintf(stdout, "%s %d%%", "进度：", 40);
    EXPECT_EQ(Screen(),
              (std::vector<std::string>{"设备 3（COM5）", "当前程序 \"卡拉OK\"，效果 \"大厅\"", "音乐输入 2（光纤）"}));

    const std::string done = "，完成";
    ConsoleWrite(stdout, done.substr(0, done.size() - 1)); // the last character without its last byte
    ConsoleFlush();
    EXPECT_EQ(Screen().back(), "进度： 40%，完");
    ConsoleWrite(stdout, done.substr(done.size() - 1) + "\n");
    EXPECT_EQ(Screen().back(), "进度： 40%，完成");
}
#endif

} // namespace
