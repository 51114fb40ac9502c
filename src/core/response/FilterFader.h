// What a band needs of a panel fader: the band moves the faders attached to it when it changes
// itself (graph drags, loading). The Qt fader implements this; the core never owns one.
#pragma once

class CFilterFader {
public:
    virtual ~CFilterFader() = default;
    // Frequency faders: move to the position of hz on the fader's own log scale.
    virtual void SetFrequency(int hz) = 0;
    // Gain and bandwidth faders: move to a step.
    virtual void SetPos(int pos) = 0;
};
