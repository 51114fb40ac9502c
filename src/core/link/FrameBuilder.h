// Builders of the frames the editor sends. Each builds a new frame object from g_frameTemplate with
// its header, payload, checksum and end mark.
//
// Frame layout: 5B 5B 5B EE, command, device id, program, block type, channel or item, group or
// marker, 0, N, N payload bytes, XOR of bytes 4..11+N, AA.
#pragma once

#include <cstdint>

#include "link/SendData.h"

constexpr std::uint8_t CMD_WRITE = 0xA1;
constexpr std::uint8_t CMD_READ = 0xA2;
constexpr std::uint8_t CMD_ACK_Q = 0x51;
constexpr std::uint8_t CMD_ACK_R = 0x52;
constexpr std::uint8_t CMD_DATA = 0x53;
constexpr int FRAME_OVERHEAD = 14; // a frame is N + 14 bytes
constexpr int SYSTEM_ITEM_METERS = 3;
constexpr int SYSTEM_ITEM_ID_PROBE = 21;

// XOR of bytes 4 .. length-3.
std::uint8_t FrameChecksum(const std::uint8_t* frame, int length);

SendDataPtr BuildGroupWrite(int type, int channel, int group);
SendDataPtr BuildBlockWrite(int program, int type, int channel, bool fromLive, bool fromStore);
SendDataPtr BuildReadRequest(int program, int type, int channel, bool fromLive, bool fromStore);
SendDataPtr BuildSystemRead(int item, int program, int id);
// nullptr for an item that cannot be written.
SendDataPtr BuildSystemWrite(int item, int program);
