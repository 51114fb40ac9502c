// A group frame: an etched rectangle whose top edge runs through the middle of its caption.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class CSxGroupBox : public QWidget {
    Q_OBJECT
public:
    explicit CSxGroupBox(QWidget* parent = nullptr, Qt::Alignment captionAlign = Qt::AlignLeft);

    void SetText(const QString& text, bool redraw = true);
    QString GetText() const { return m_strText; }
    void SetCaptionAlign(Qt::Alignment align);
    void SetCaptionColor(const QColor& colour);
    QFont CaptionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    Qt::Alignment m_align;
    QColor m_captionColour = Qt::black;
    static constexpr int kInset = 8;
};
