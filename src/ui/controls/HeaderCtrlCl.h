// The column header of the coloured list: titles on a vertical grey gradient, in the panel font of
// the current language.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QStringList>

class CHeaderCtrlCl : public QHeaderView {
    Q_OBJECT
public:
    explicit CHeaderCtrlCl(QWidget* parent = nullptr);

    // The row's height follows the titles (see TitleLineHeight).
    void AppendTitle(const QString& title);
    void ClearTitles();
    const QStringList& Titles() const { return m_titles; }
    // One character per inserted column: '0' left, '1' centred, '2' right.
    QString& AlignCodes() { return m_alignCodes; }
    const QString& AlignCodes() const { return m_alignCodes; }

    void SetGradient(const QColor& start, int step);
    QColor GradientStart() const { return m_gradientStart; }
    int GradientStep() const { return m_nGradientStep; }
    // Colour of pixel row y (0 = top) of the gradient.
    QColor GradientRowColour(int y) const;
    void SetTitleColor(const QColor& colour);
    void SetHeightFactor(double factor);
    double HeightFactor() const { return m_dHeightFactor; }
    QFont TitleFont() const;
    // Height of the tallest title's line in the title font (at least the font's own line).
    int TitleLineHeight() const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kTitlePad = 2; // pixels above and below the tallest title
    void FillGradient(QPainter* painter, const QRect& rect) const;

    QStringList m_titles;
    QString m_alignCodes;
    QColor m_gradientStart{180, 179, 179};
    int m_nGradientStep = 3;
    QColor m_titleColour = Qt::black;
    double m_dHeightFactor = 1.0;
};
