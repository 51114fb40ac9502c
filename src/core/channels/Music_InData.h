// The music input channel (block type 3, wire channel 2). It has no feedback suppression: the
// block bytes 0x48 and 0x4A are never written by it.
#pragma once

#include "core/channels/InputChannel.h"
#include "core/model/DataDefine.h"

class CMusic_InData : public CInputChannel {
public:
    static constexpr int CHANNEL = MUSIC_CHANNEL_BASE;

    CMusic_InData();
};
