#include "controls/ChEnEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

namespace {

bool IsSingleByte(QChar c) { return c.unicode() < 0x80; }

bool AllSingleByte(const QString& text) {
    for (const QChar c : text)
        if (!IsSingleByte(c))
            return false;
    return true;
}

}  // namespace

CChEnEdit::CChEnEdit(QWidget* parent) : QLineEdit(parent) {
    // Pasted or dropped text passes the same filter as typed characters.
    connect(this, &QLineEdit::textEdited, this, [this] { StripRefused(); });
}

void CChEnEdit::AllowDoubleByte(bool allow) {
    m_bAllowDoubleByte = allow;
    if (!allow)
        StripRefused();
}

void CChEnEdit::keyPressEvent(QKeyEvent* event) {
    if (!m_bAllowDoubleByte && !AllSingleByte(event->text())) {
        event->accept();   // the character is dropped
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CChEnEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!m_bAllowDoubleByte && !AllSingleByte(event->commitString())) {
        // Drop the composed text but let the input method finish its pre-edit cleanly.
        QInputMethodEvent dropped(QString(), {});
        QLineEdit::inputMethodEvent(&dropped);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void CChEnEdit::StripRefused() {
    if (m_bAllowDoubleByte)
        return;
    const QString current = text();
    if (AllSingleByte(current))
        return;
    QString kept;
    int cursor = cursorPosition();
    for (int i = 0; i < current.size(); ++i) {
        if (IsSingleByte(current.at(i)))
            kept.append(current.at(i));
        else if (i < cursorPosition())
            --cursor;
    }
    setText(kept);
    setCursorPosition(std::max(0, cursor));
}
