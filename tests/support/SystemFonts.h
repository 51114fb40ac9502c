// Whether this test process sees the system's fonts. Console programs under Wine may see none:
// every glyph is then a box as wide as the font is high, and a text's width says nothing about
// how the real program draws it (the Windows leg's screenshots show that).
#pragma once

#include <QFontDatabase>

inline bool SystemFontsPresent() { return !QFontDatabase::families().isEmpty(); }
