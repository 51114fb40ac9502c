// The framed background with the program's custom look: its border colours follow the background.
#pragma once

#include "ui/controls/BaseTabCtrl.h"

class CEnTabCtrl : public CBaseTabCtrl {
    Q_OBJECT
public:
    // Custom-look bits; the owners enable all five on each control (the main view's panel host,
    // the device settings' frame).
    static constexpr unsigned ETC_FLAT = 0x01;
    static constexpr unsigned ETC_COLOR = 0x02;
    static constexpr unsigned ETC_SELECTION = 0x04;
    static constexpr unsigned ETC_GRADIENT = 0x08;
    static constexpr unsigned ETC_BACKTABS = 0x10;

    explicit CEnTabCtrl(QWidget* parent = nullptr);

    void EnableCustomLook(bool enable, unsigned bits);
    unsigned CustomLook() const { return m_customLook; }

    QColor TabColor() const override;

private:
    unsigned m_customLook = 0;
};
