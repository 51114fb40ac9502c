// The framed background with the program's custom look: its border colours follow the background.
#pragma once

#include "ui/controls/BaseTabCtrl.h"

class CEnTabCtrl : public CBaseTabCtrl {
    Q_OBJECT
public:
    // Custom-look bits; the owners enable all five.
    static constexpr unsigned ETC_FLAT = 0x01;
    static constexpr unsigned ETC_COLOR = 0x02;
    static constexpr unsigned ETC_SELECTION = 0x04;
    static constexpr unsigned ETC_GRADIENT = 0x08;
    static constexpr unsigned ETC_BACKTABS = 0x10;

    explicit CEnTabCtrl(QWidget* parent = nullptr);

    // Shared by every such control, like the platform setting it stands for.
    static void EnableCustomLook(bool enable, unsigned bits);
    static unsigned CustomLook();

    QColor TabColor() const override;
};
