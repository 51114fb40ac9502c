// A radio or check button whose text is drawn in a colour of its own over the parent's background.
#pragma once

#include <QCheckBox>
#include <QColor>

class CButtonRadio : public QCheckBox {
    Q_OBJECT
public:
    enum class Kind { Radio, Check };

    explicit CButtonRadio(QWidget* parent = nullptr, Kind kind = Kind::Radio);
    CButtonRadio(const QString& text, QWidget* parent = nullptr, Kind kind = Kind::Radio);

    void SetTextColor(const QColor& colour);
    QColor GetTextColor() const { return m_textColour; }
    Kind GetKind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QColor m_textColour = Qt::black;
};
