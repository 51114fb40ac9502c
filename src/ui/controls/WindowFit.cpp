#include "ui/controls/WindowFit.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace WindowFit {

QMargins FrameMargins(const QWidget& window) {
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool FrameChanged(const QWidget& window, const QEvent& event, const QMargins& fitted) {
    return (event.type() == QEvent::Move || event.type() == QEvent::Resize) && window.isVisible() &&
           FrameMargins(window) != fitted;
}

QPoint KeepInside(const QPoint& at, const QSize& whole, const QRect& area) {
    return {std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - whole.width())),
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - whole.height()))};
}

void StyleScrollBars(QAbstractScrollArea& area) {
    const QString sheet = QStringLiteral(
        "QScrollBar { background: rgb(64, 64, 60); border: none; }"
        "QScrollBar:vertical { width: 14px; }"
        "QScrollBar:horizontal { height: 14px; }"
        "QScrollBar::handle { background: rgb(222, 222, 214); border: 1px solid rgb(24, 24, 24);"
        " border-radius: 4px; }"
        "QScrollBar::handle:hover { background: rgb(250, 250, 242); }"
        "QScrollBar::handle:vertical { min-height: 32px; margin: 2px 1px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; margin: 1px 2px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    area.verticalScrollBar()->setStyleSheet(sheet);
    area.horizontalScrollBar()->setStyleSheet(sheet);
}

} // namespace WindowFit
