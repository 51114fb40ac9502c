// A text label in its own font, colour and alignment, with an optional background fill.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class CFontStatic : public QWidget {
    Q_OBJECT
public:
    // Style bits of SetLabel.
    static constexpr unsigned STYLE_CENTRE = 0x20;
    static constexpr unsigned STYLE_LEFT = 0x40;
    static constexpr unsigned STYLE_RIGHT = 0x80;

    // rightAligned: the label was laid out right-aligned (otherwise it starts centred).
    explicit CFontStatic(QWidget* parent = nullptr, bool rightAligned = false);

    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    void SetLabel(const QString& text, int height, const QColor& colour, unsigned styleBits);
    void SetTextColor(const QColor& colour);
    QColor GetTextColor() const { return m_textColour; }
    // Also switches the background fill on.
    void SetBackColor(const QColor& colour);
    void SetLeftAlign(bool left);
    void SetRightAlign(bool right);
    void SetWeight(int weight);
    int GetWeight() const { return m_nWeight; }
    int GetHeight() const { return m_nHeight; }
    Qt::Alignment GetAlignment() const { return m_align; }
    QFont LabelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    int m_nHeight = 15;
    int m_nWeight = 600;
    QColor m_textColour = Qt::black;
    QColor m_backColour;
    bool m_bFillBack = false;
    Qt::Alignment m_align = Qt::AlignHCenter;
};
