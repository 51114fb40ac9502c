// Acting on a modal file dialog from a test: the dialog runs its own event loop, so the test's
// action is queued before the click that opens it and looks for it every 10 ms for 10 s.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>

inline void WhenFileDialogShows(QObject* context, std::function<void(QFileDialog*)> act, int tries = 1000) {
    QTimer::singleShot(10, context, [context, act, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                act(dialog);
                return;
            }
        if (tries > 0) WhenFileDialogShows(context, act, tries - 1);
    });
}
