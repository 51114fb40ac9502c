// The editor's fonts: each names faces every Windows has and the faces Debian has, and Chinese
// and English texts are drawn with real glyphs (no empty boxes) by whatever faces this system
// offers.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QTextLayout>

#include "ui/controls/SharedStyle.h"

namespace {

// Glyph 0 is the empty box a face draws for a character it lacks.
int MissingGlyphs(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0 ? 1 : 0;
    }
    return missing;
}

TEST(FontsTest, EveryFontHasWindowsAndDebianFacesAndDrawsBothLanguages) {
    const struct {
        const char* name;
        QFont font;
    } fonts[] = {{"panel", g_fontPanelA},
                 {"edit", g_fontEdit},
                 {"song", g_fontSong},
                 {"list", g_fontList},
                 {"sans", MakeSansFont(12, 700)}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        const QStringList families = f.font.families();
        EXPECT_TRUE(families.contains("Arial") || families.contains("Segoe UI")) << families.join(", ").toStdString();
        EXPECT_TRUE(families.contains("Microsoft YaHei") || families.contains("SimSun"));
        EXPECT_TRUE(families.contains("Noto Sans CJK SC"));
        EXPECT_EQ(MissingGlyphs(f.font, QString::fromUtf8("程序名 效果 话筒 音乐 均衡")), 0);
        EXPECT_EQ(MissingGlyphs(f.font, QStringLiteral("Program Effect MIC 0.0dB 1kHz")), 0);
    }
}

} // namespace
