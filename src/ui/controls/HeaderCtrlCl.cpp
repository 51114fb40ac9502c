/*
 * Paints a horizontal header whose sections show titles kept in this class, not the model's header
 * data, over a gradient that darkens downward from a start colour. AppendTitle and ClearTitles
 * change the row height through sizeHint, which measures the titles. paintSection reads each title
 * and its alignment code by logical index, and paintEvent extends the gradient past the last
 * section. The alignment codes are filled from outside through AlignCodes.
 */
#include "ui/controls/HeaderCtrlCl.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "core/model/Language.h"
#include "ui/controls/SharedStyle.h"

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(g_fontPanelA);
    // Sections ignore clicks and are never highlighted, so selection in the view does not change
    // how they look.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void CHeaderCtrlCl::AppendTitle(const QString& title) {
    m_titles.append(title);
    // The height hint depends on the titles, so the hint is refreshed, and geometriesChanged makes
    // the table view lay the header out again.
    updateGeometry();
    emit geometriesChanged();
}

void CHeaderCtrlCl::ClearTitles() {
    m_titles.clear();
    updateGeometry();
    emit geometriesChanged();
}

void CHeaderCtrlCl::SetGradient(const QColor& start, int step) {
    m_gradientStart = start;
    m_nGradientStep = step;
    // Only a repaint is needed, because the gradient does not affect the height.
    viewport()->update();
}

void CHeaderCtrlCl::SetTitleColor(const QColor& colour) {
    m_titleColour = colour;
    viewport()->update();
}

void CHeaderCtrlCl::SetHeightFactor(double factor) {
    m_dHeightFactor = factor;
    // The factor only scales sizeHint, so a new layout pass is all that is needed.
    updateGeometry();
}

// In Chinese the titles use the panel font; in any other language they use the edit font.
QFont CHeaderCtrlCl::TitleFont() const { return g_bChinese ? QFont(g_fontPanelA) : QFont(g_fontEdit); }

QColor CHeaderCtrlCl::GradientRowColour(int y) const {
    // The product is taken in long long so that a large step times a tall row cannot overflow.
    // Example: start (180,179,179) with step 3 gives (150,149,149) at row 10, and from row 60
    // every channel is clamped to 0.
    const long long fall = static_cast<long long>(m_nGradientStep) * y;
    auto component = [fall](int start) { return static_cast<int>(std::clamp<long long>(start - fall, 0, 255)); };
    return QColor(component(m_gradientStart.red()), component(m_gradientStart.green()),
                  component(m_gradientStart.blue()));
}

int CHeaderCtrlCl::TitleLineHeight() const {
    // Measured on the titles themselves: a Chinese title is drawn from a fallback face whose line
    // is taller than the panel font's own, and the title row must hold it whole.
    const QFontMetrics metrics(TitleFont());
    int height = metrics.height();
    for (const QString& title : m_titles) height = std::max(height, metrics.boundingRect(title).height());
    return height;
}

QSize CHeaderCtrlCl::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // Example: a tallest title of 16 pixels needs 16 + 2 * 2 = 20 pixels, unless the base class
    // hint is larger.
    size.setHeight(std::max(size.height(), TitleLineHeight() + 2 * kTitlePad));
    // The factor scales the result and then truncates it: 20 at 1.5 gives 30.
    size.setHeight(static_cast<int>(size.height() * m_dHeightFactor));
    return size;
}

void CHeaderCtrlCl::FillGradient(QPainter* painter, const QRect& rect) const {
    // The fill goes in one-pixel rows counted from the rect's own top, so every section starts at
    // the start colour.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        painter->fillRect(QRect(rect.left(), y, rect.width(), 1), GradientRowColour(y - rect.top()));
}

void CHeaderCtrlCl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The font, pen and clip are changed below, and restore hands the painter back unchanged.
    painter->save();
    // The leftmost pixel column stays unpainted: it separates neighbouring titles.
    FillGradient(painter, rect.adjusted(1, 0, 0, 0));

    if (logicalIndex >= 0 && logicalIndex < m_titles.size()) {
        const QFont font = TitleFont();
        const QFontMetrics metrics(font);
        // A column without a code is centred.
        const QChar code = logicalIndex < m_alignCodes.size() ? m_alignCodes.at(logicalIndex) : QChar('1');
        Qt::Alignment align = Qt::AlignHCenter;
        QRect text = rect;
        if (code == QLatin1Char('0')) {
            align = Qt::AlignLeft;
            // Left- and right-aligned titles keep 3 pixels from the section edge.
            text.adjust(3, 0, 0, 0);
        } else if (code == QLatin1Char('2')) {
            align = Qt::AlignRight;
            text.adjust(0, 0, -3, 0);
        }
        // Centred on the whole line the title takes, fallback glyphs included; nothing is clipped
        // to the panel font's own height.
        const int line = std::max(metrics.height(), metrics.boundingRect(m_titles.at(logicalIndex)).height());
        // Example: a 30-pixel section and an 18-pixel line put the top of the text 6 pixels down.
        text.setTop(rect.top() + (rect.height() - line) / 2);
        text.setHeight(line);
        painter->setFont(font);
        painter->setPen(m_titleColour);
        // TextDontClip lets glyphs spill past the text rect; this clip keeps them inside the
        // section.
        painter->setClipRect(rect);
        painter->drawText(text, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip),
                          m_titles.at(logicalIndex));
    }
    painter->restore();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // The strip right of the last column gets the same gradient.
    const int end = length() - offset();
    if (end < viewport()->width()) {
        QPainter painter(viewport());
        FillGradient(&painter, QRect(end, 0, viewport()->width() - end, viewport()->height()));
    }
}
