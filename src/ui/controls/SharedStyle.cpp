#include "ui/controls/SharedStyle.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <cmath>

const CSharedFont g_fontPanelA(CSharedFont::Face::Sans, 15, 400);
const CSharedFont g_fontEdit(CSharedFont::Face::Sans, 15, 400);
const CSharedFont g_fontSong(CSharedFont::Face::Song, 13, 400);
const CSharedFont g_fontList(CSharedFont::Face::Sans, 15, 400);
const QBrush g_brushPanel(SkinColour::kPanel);

namespace {

QFont MakeFont(const QStringList& families, int pixelHeight, int weight) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    // Weights 400 (normal) and 700 (bold) map onto Qt's 1..1000 scale one to one.
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace

// The faces in order of preference; each text takes its characters from the first face that has
// them. Windows always has Arial, Segoe UI, Microsoft YaHei and SimSun; Debian the Liberation and
// Noto faces.
QFont MakeSansFont(int pixelHeight, int weight) {
    return MakeFont(
        {"Liberation Sans", "Arial", "Segoe UI", "Noto Sans CJK SC", "Noto Sans CJK TC", "Microsoft YaHei", "SimSun"},
        pixelHeight, weight);
}

QFont CSharedFont::Font() const {
    if (m_face == Face::Song)
        return MakeFont(
            {"SimSun", "Noto Sans CJK SC", "Noto Serif CJK SC", "Microsoft YaHei", "Liberation Sans", "Arial"},
            m_nPixelHeight, m_nWeight);
    return MakeSansFont(m_nPixelHeight, m_nWeight);
}

int DluX(int x) { return static_cast<int>(std::lround(x * 1.5)); }
int DluY(int y) { return static_cast<int>(std::lround(y * 1.625)); }

void SetPanelBackground(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setBrush(QPalette::Window, g_brushPanel);
    widget->setPalette(pal);
}

QRect DluRect(int x, int y, int w, int h) {
    const int left = DluX(x), top = DluY(y);
    return QRect(left, top, DluX(x + w) - left, DluY(y + h) - top);
}
