// The time the serial line itself needs for frames and their answers, at 57600 baud with ten bits
// a byte (start bit, 8 data bits, stop bit): the floor under any exchange with the processor.
#pragma once

#include <chrono>
#include <cstddef>

#include "core/link/SendDataQueue.h"

constexpr int LINE_BAUD = 57600;
constexpr int LINE_BITS_PER_BYTE = 10;

constexpr std::chrono::microseconds WireTime(std::size_t bytes) {
    return std::chrono::microseconds(static_cast<long long>(bytes) * LINE_BITS_PER_BYTE * 1000000 / LINE_BAUD);
}

// The bytes of the answer a frame asks for: the block or system item for a read, an
// acknowledgement for a write. A system item is counted at the longest one (the information text).
int AnswerBytes(const CSendData& frame);

// The line time of every frame waiting in the queue and of the answer each asks for.
std::chrono::microseconds QueueWireTime(const CSendDataQueue& queue);
