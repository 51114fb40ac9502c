// Fitting a window of fixed layout into a screen's free area: the title bar and borders the window
// system adds count, and scroll bars that show the rest stand out from the panels around them.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QAbstractScrollArea;
class QEvent;
class QWidget;

namespace WindowFit {

// The title bar and borders around the window, as the window system has told them; empty until
// it has (after the show, later on some systems).
QMargins FrameMargins(const QWidget& window);
// Whether `event` (already handled by the window) tells a frame other than the one the last fit
// counted: the window system tells the frame with a move or a resize of the window it wraps.
bool FrameChanged(const QWidget& window, const QEvent& event, const QMargins& fitted);
// Where a window whose frame (borders included) has the size whole and its top left at `at` lies
// in the area, moved only as far as it takes.
QPoint KeepInside(const QPoint& at, const QSize& whole, const QRect& area);
// Dark grooves and light handles on both bars of the area, clear against the panel grey and the
// dark lists alike.
void StyleScrollBars(QAbstractScrollArea& area);

} // namespace WindowFit
