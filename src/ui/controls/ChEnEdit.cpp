#include "ui/controls/ChEnEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

namespace {

bool IsSingleByte(QChar c) { return c.unicode() < 0x80; }

bool AllSingleByte(const QString& text) {
    for (const QChar c : text)
        if (!IsSingleByte(c)) return false;
    return true;
}

} // namespace

CChEnEdit::CChEnEdit(QWidget* parent) : QLineEdit(parent) {
    // The length an edit started from: Qt reports a user's edit before the change of text, but
    // nothing promises that order, so either is taken.
    // The text itself is read rather than the signal's copy, which is stale when a handler has
    // already replaced it.
    connect(this, &QLineEdit::textChanged, this, [this] {
        const QString now = text();
        if (now == m_lastText) return;
        m_nLengthBefore = static_cast<int>(m_lastText.size());
        m_lastText = now;
    });
    // Pasted or dropped text passes the same filters as typed characters.
    connect(this, &QLineEdit::textEdited, this, [this] {
        EnforceTypedLimit(text() == m_lastText ? m_nLengthBefore : static_cast<int>(m_lastText.size()));
        StripRefused();
    });
}

void CChEnEdit::EnforceTypedLimit(int lengthBefore) {
    if (m_nTypedLimit <= 0) return;
    const QString current = text();
    const int allowed = std::max(m_nTypedLimit, lengthBefore);
    const int excess = static_cast<int>(current.size()) - allowed;
    if (excess <= 0) return;
    // What was just typed or pasted sits before the caret: its tail is what does not fit.
    const int cursor = cursorPosition();
    const int from = std::max(0, cursor - excess);
    QString kept = current;
    kept.remove(from, cursor - from);
    setText(kept);
    setCursorPosition(from);
}

void CChEnEdit::AllowDoubleByte(bool allow) {
    m_bAllowDoubleByte = allow;
    if (!allow) StripRefused();
}

void CChEnEdit::keyPressEvent(QKeyEvent* event) {
    if (!m_bAllowDoubleByte && !AllSingleByte(event->text())) {
        event->accept(); // the character is dropped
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
    if (m_bAllowDoubleByte) return;
    const QString current = text();
    if (AllSingleByte(current)) return;
    QString kept;
    int cursor = cursorPosition();
    for (int i = 0; i < current.size(); ++i) {
        if (IsSingleByte(current.at(i))) kept.append(current.at(i));
        else if (i < cursorPosition()) --cursor;
    }
    setText(kept);
    setCursorPosition(std::max(0, cursor));
}
