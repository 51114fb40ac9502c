// Text files as other systems save them: UTF-8 with or without a mark, UTF-16 either way round.
#include <gtest/gtest.h>

#include <string>

#include "core/tuning/TextLines.h"

namespace {

// UTF-16 code units as bytes, with the byte order mark first.
std::string Utf16(const std::u16string& units, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

TEST(TextLinesTest, ByteOrderMarksAreReadAndUtf16BecomesUtf8) {
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "100 1\r\n", "100 1\r\n"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "100 1\n",
         "100 1\n"},
        {"UTF-16 LE", Utf16(u"100 1\r\n", false), "100 1\r\n"},
        {"UTF-16 BE", Utf16(u"100 1\r\n", true), "100 1\r\n"},
        {"outside ASCII", Utf16(u"* 房间 \u00E9", false), "* \xE6\x88\xBF\xE9\x97\xB4 \xC3\xA9"},
        {"surrogate pair", Utf16(u"\U0001F600", true), "\xF0\x9F\x98\x80"},
        {"lone surrogates", Utf16(std::u16string{0xD800, u'a', 0xDC00}, false),
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
        {"odd last byte", Utf16(u"a", false) + "b", "a\xEF\xBF\xBD"},
        {"mark alone", "\xFF\xFE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextWithoutByteOrderMark(c.bytes), c.text) << c.what;

    // Line numbers count the lines of the text, blank ones included.
    const auto lines = TrimmedLines(Utf16(u"* comment\r\n\r\n  100 1\r\n", true));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].number, 3);
    EXPECT_EQ(lines[1].text, "100 1");
}

// Every line end counts as one, whichever system saved the file: LF, CRLF, a lone CR, and a mix.
TEST(TextLinesTest, LinesEndAtLfCrlfOrALoneCr) {
    for (const char* text : {"a\n\nb 1\nc\n", "a\r\n\r\nb 1\r\nc\r\n", "a\r\rb 1\rc\r", "a\r\n\rb 1\nc"}) {
        const auto lines = TrimmedLines(text);
        ASSERT_EQ(lines.size(), 3u) << text;
        EXPECT_EQ(lines[0].text, "a");
        EXPECT_EQ(lines[1].number, 3) << text;
        EXPECT_EQ(lines[1].text, "b 1");
        EXPECT_EQ(lines[2].number, 4) << text;
        EXPECT_EQ(lines[2].text, "c");
    }
}

} // namespace
