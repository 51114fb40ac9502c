#include "core/channels/Music_InData.h"

#include "core/model/DataDefine.h"

CMusic_InData::CMusic_InData() : CInputChannel(BLOCK_MUSIC, CHANNEL, EqSetKind::Music, {54, 121, 237, 255}) {
    SetName("Music 1");
}
