// Small helpers shared by the control tests.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "core/model/Language.h"
#include "support/RecordingNotifier.h"

// Delivers posted events and queued signals.
inline void Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Sets the language flag for one scope.
class LanguageScope {
public:
    explicit LanguageScope(int chinese) : m_saved(g_bChinese) { g_bChinese = chinese; }
    ~LanguageScope() { g_bChinese = m_saved; }

private:
    int m_saved;
};

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

// Mouse and wheel events delivered straight to the widget, independent of window focus.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove        ? Qt::MouseButtons(Qt::LeftButton)
                                                                     : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void SendWheel(QWidget& widget, int delta) {
    const QPointF pos(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent event(pos, widget.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}
