// Builders of the frames the editor sends. Each builds a new frame object from g_frameTemplate with
// its header, payload, checksum and end mark.
//
// The frame layout is FrameFormat's.
#pragma once

#include <cstdint>

#include "link/FrameFormat.h"
#include "link/SendData.h"
#include "link/SystemItem.h"

SendDataPtr BuildGroupWrite(int type, int channel, int group);
SendDataPtr BuildBlockWrite(int program, int type, int channel, bool fromLive, bool fromStore);
SendDataPtr BuildReadRequest(int program, int type, int channel, bool fromLive, bool fromStore);
SendDataPtr BuildSystemRead(ESystemItem item, int program, int id);
// nullptr for an item that cannot be written.
SendDataPtr BuildSystemWrite(ESystemItem item, int program);
