#include "ui/controls/EnTabCtrl.h"

namespace {
unsigned g_customLook = 0;
}

CEnTabCtrl::CEnTabCtrl(QWidget* parent) : CBaseTabCtrl(parent) {}

void CEnTabCtrl::EnableCustomLook(bool enable, unsigned bits) {
    if (enable) g_customLook |= bits;
    else g_customLook &= ~bits;
}

unsigned CEnTabCtrl::CustomLook() { return g_customLook; }

QColor CEnTabCtrl::TabColor() const {
    const QColor back = GetBackgroundColor();
    if (!(g_customLook & ETC_COLOR)) return back;
    // The coloured look builds its tab colour from the red and blue of the background: a background
    // of 227, 228, 238 gives 227, 227, 238, edged in white and 170, 170, 178.
    return QColor(back.red(), back.red(), back.blue());
}
