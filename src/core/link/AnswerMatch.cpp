#include "core/link/AnswerMatch.h"

#include "core/model/DataDefine.h"
#include "core/wire/FrameFormat.h"
#include "core/wire/SystemItem.h"

bool AnswersRequest(const std::vector<std::uint8_t>& request, const AnswerFields& answer) {
    if (request.size() < static_cast<std::size_t>(FRAME_OVERHEAD)) return false;
    const int command = request[FrameOff::COMMAND];
    if (command == CMD_WRITE) return answer.command == CMD_ACK_Q || answer.command == CMD_ACK_R;
    if (command != CMD_READ || answer.command != CMD_DATA) return false;

    const int program = request[FrameOff::PROGRAM];
    const int type = request[FrameOff::TYPE];
    const int channel = request[FrameOff::CHANNEL];
    if (answer.type != type || answer.program != program) return false;
    if (type == BLOCK_SYSTEM) {
        if (answer.channel != channel) return false;
        // Every processor of the line answers the same probe item; only the probed one is asked.
        if (ItemFromWire(channel) == ESystemItem::DeviceId)
            return answer.n >= 1 && answer.payload && answer.payload[0] == request[FrameOff::DEVICE];
        return true;
    }
    // The marker decides where the block lands, so an answer with another one is for another
    // request. The effect block has no channel; the receiver does not look at it either.
    const bool marked = request[FrameOff::MARKER] == STORED_MARK;
    if ((answer.marker == STORED_MARK) != marked) return false;
    return type == BLOCK_EFFECT || answer.channel == channel;
}
