// Enter and Esc never close the editor's dialogs and pages: they only take the focus back to the
// window itself, so a stray key cannot dismiss work in progress.
#pragma once

#include <QKeyEvent>
#include <QWidget>

// Returns true when the key was Enter or Esc and has been taken; the caller passes every other key
// on to its base class.
inline bool TakeEnterAndEscape(QWidget* window, QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    window->setFocus();
    event->accept();
    return true;
}
