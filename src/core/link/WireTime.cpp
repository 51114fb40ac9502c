/*
 * Sums each queued frame's bytes and the bytes of the answer it asks for, then converts the total
 * to line time.
 */
#include "core/link/WireTime.h"

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/wire/FrameFormat.h"

int AnswerBytes(const CSendData& frame) {
    if (frame.data.size() <= static_cast<std::size_t>(FrameOff::TYPE) || frame.data[FrameOff::COMMAND] != CMD_READ)
        return FRAME_OVERHEAD;
    const int type = frame.data[FrameOff::TYPE];
    // System reads are counted at the 40-byte device information; an unknown type adds nothing,
    // because BlockSize returns 0 for it.
    return FRAME_OVERHEAD + (type == BLOCK_SYSTEM ? DEVICE_INFO_SIZE : BlockSize(type));
}

std::chrono::microseconds QueueWireTime(const CSendDataQueue& queue) {
    std::size_t bytes = 0;
    for (int i = 0; i < queue.Count(); ++i)
        bytes += static_cast<std::size_t>(queue.At(i).length + AnswerBytes(queue.At(i)));
    return WireTime(bytes);
}
