#include "ui/controls/ButtonRadio.h"

#include <QStyleOptionButton>
#include <QStylePainter>

CButtonRadio::CButtonRadio(QWidget* parent, Kind kind) : QCheckBox(parent), m_kind(kind) {
    // Radios of one parent exclude each other, as the platform's radio group does.
    setAutoExclusive(kind == Kind::Radio);
    setAutoFillBackground(false);
    SetTextColor(m_textColour);
}

CButtonRadio::CButtonRadio(const QString& text, QWidget* parent, Kind kind) : CButtonRadio(parent, kind) {
    setText(text);
}

void CButtonRadio::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    setPalette(pal);
    update();
}

void CButtonRadio::paintEvent(QPaintEvent* event) {
    if (m_kind == Kind::Check) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_NoChange | QStyle::State_Off | QStyle::State_On);
    option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    painter.drawControl(QStyle::CE_RadioButton, option);
}
