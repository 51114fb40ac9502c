// A panel fader that a band can move itself: when the graph drags a band, or a crossover is set
// as a user change, the band moves the faders attached to it (see CFilter::AttachControls).
#pragma once

#include "core/response/FilterFader.h"
#include "ui/controls/BitmapSlider.h"

class CBandFader : public CBitmapSlider, public CFilterFader {
public:
    explicit CBandFader(QWidget* parent = nullptr, int controlId = 0) : CBitmapSlider(parent, controlId) {}

    void SetFrequency(int hz) override { CBitmapSlider::SetFrequency(hz); }
    void SetPos(int pos) override { CBitmapSlider::SetPos(pos); }
};
