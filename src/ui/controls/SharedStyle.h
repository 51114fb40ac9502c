// The fonts, the panel brush and the named colours every window of the editor draws with, and the
// helper that turns dialog units into pixels.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QRect>

class QWidget;

// A shared font described by plain data, so the globals below need no application object at
// static-initialisation time; a QFont is made wherever one is used.
class CSharedFont {
public:
    enum class Face { Sans, Song };
    constexpr CSharedFont(Face face, int pixelHeight, int weight)
        : m_face(face), m_nPixelHeight(pixelHeight), m_nWeight(weight) {}

    QFont Font() const;
    operator QFont() const { return Font(); } // NOLINT: used like the font object itself
    int PixelHeight() const { return m_nPixelHeight; }

private:
    Face m_face;
    int m_nPixelHeight;
    int m_nWeight;
};

// Heights in pixels; the sans faces stand in for "Arial", the Song face for the Chinese dialog font.
extern const CSharedFont g_fontPanelA; // panel labels, report dialog, list headers (Chinese)
extern const CSharedFont g_fontEdit;   // numeric edits, list headers (English)
extern const CSharedFont g_fontSong;   // program dialog and its lists in Chinese
extern const CSharedFont g_fontList;   // list controls
// Background of every dialog.
extern const QBrush g_brushPanel;
// Gives a dialog or panel the panel grey as its own filled background.
void SetPanelBackground(QWidget* widget);

// A sans font in the editor's stand-in for "Arial" (Liberation Sans, then CJK fallback).
QFont MakeSansFont(int pixelHeight, int weight);

namespace SkinColour {
constexpr QColor kPanel(170, 169, 169);
constexpr QColor kPanelHost(227, 228, 238);
constexpr QColor kListBack(30, 30, 25);
constexpr QColor kListText(128, 220, 128);
constexpr QColor kListSelectedBack(250, 250, 250);
constexpr QColor kMeterFrame(178, 178, 178);
constexpr QColor kMeterLit(40, 140, 40);
constexpr QColor kMeterTop(255, 255, 0);
constexpr QColor kMeterUnlit(50, 50, 50);
constexpr QColor kLampAmber(255, 176, 32);
constexpr QColor kLampGreen(64, 208, 64);
constexpr QColor kFaderTint(64, 150, 210);
} // namespace SkinColour

// Dialog units of the 8-point dialog font to pixels (x * 1.5, y * 1.625).
int DluX(int x);
int DluY(int y);
// A rectangle in dialog units; edges are converted, so neighbouring rectangles stay adjacent.
QRect DluRect(int x, int y, int w, int h);
