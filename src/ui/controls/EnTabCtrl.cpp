#include "ui/controls/EnTabCtrl.h"

CEnTabCtrl::CEnTabCtrl(QWidget* parent) : CBaseTabCtrl(parent) {}

void CEnTabCtrl::EnableCustomLook(bool enable, unsigned bits) {
    if (enable) m_customLook |= bits;
    else m_customLook &= ~bits;
    update();
}

QColor CEnTabCtrl::TabColor() const {
    const QColor back = GetBackgroundColor();
    if (!(m_customLook & ETC_COLOR)) return back;
    // The coloured look builds its tab colour from the red and blue of the background: a background
    // of 227, 228, 238 gives 227, 227, 238, edged in white and 170, 170, 178.
    return QColor(back.red(), back.red(), back.blue());
}
