#include "core/link/FrameBuilder.h"

#include <cstring>

#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/wire/FrameFormat.h"

namespace {
constexpr int NAME_CHARS = NAME_FIELD_SIZE - 1; // a name item: the characters and a NUL

// Each frame is built in its own buffer, so building one never disturbs another.
SendDataPtr Frame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                  const std::uint8_t* payload, int n) {
    return std::make_unique<CSendData>(MakeFrame(command, id, program, type, channel, marker, payload, n));
}
} // namespace

SendDataPtr CFrameBuilder::GroupWrite(int type, int channel, int group) const {
    const std::uint8_t* block = m_image.BlockFor(type, channel, 0);
    if (!block || group < 0 || (group + 1) * GROUP_SIZE > BlockSize(type)) return nullptr;
    SendDataPtr frame =
        Frame(CMD_WRITE, m_link.deviceId, 0, type, channel, group, block + group * GROUP_SIZE, GROUP_SIZE);
    if (type == BLOCK_OUTPUT) frame->pauseAfter = group <= 8 || group == 10 || group == 13;
    return frame;
}

SendDataPtr CFrameBuilder::BlockWrite(int program, int type, int channel, bool fromLive, bool fromStore) const {
    const std::uint8_t* block = nullptr;
    if (fromLive) block = m_image.BlockFor(type, channel, 0);
    else if (type == BLOCK_EFFECT && !fromStore)
        block = m_image.EffectBlockFor(program >= FIRST_EFFECT_NUMBER ? program : -1);
    else if (program >= 1 && program <= STORED_PROGRAM_COUNT) block = m_image.BlockFor(type, channel, program);
    if (!block) return nullptr;
    const int n = BlockSize(type);
    return Frame(CMD_WRITE, m_link.deviceId, program, type, channel, 0, block, n);
}

SendDataPtr CFrameBuilder::ReadRequest(int program, int type, int channel, bool fromLive, bool fromStore) const {
    (void)fromStore;
    const int marker = (fromLive && program != 0) ? 0 : STORED_MARK;
    return Frame(CMD_READ, m_link.deviceId, program, type, channel, marker, nullptr, GROUP_SIZE);
}

SendDataPtr CFrameBuilder::SystemRead(ESystemItem item, int program, int id) const {
    if (item == ESystemItem::DeviceId) {
        const std::uint8_t probed = static_cast<std::uint8_t>(id);
        SendDataPtr frame = Frame(CMD_READ, id, program, BLOCK_SYSTEM, ItemNumber(item), 0, &probed, 1);
        frame->probeId = id;
        return frame;
    }
    return Frame(CMD_READ, m_link.deviceId, program, BLOCK_SYSTEM, ItemNumber(item), 0, nullptr, GROUP_SIZE);
}

SendDataPtr CFrameBuilder::SystemWrite(ESystemItem item, int program) const {
    const SystemItems& items = m_image.system;
    std::uint8_t payload[DEVICE_INFO_SIZE] = {};
    int n = 0;
    switch (item) {
    case ESystemItem::ProgramName:
    case ESystemItem::EffectName: {
        const std::uint8_t* name =
            item == ESystemItem::ProgramName ? m_image.ProgramNameFor(program) : m_image.EffectNameFor(program);
        if (!name) return nullptr;
        std::memcpy(payload, name, NAME_CHARS);
        n = NAME_FIELD_SIZE;
        break;
    }
    case ESystemItem::MusicSource:
        payload[0] = items.musicSource;
        std::memcpy(payload + 1, items.sourceReserved, 3);
        n = 4;
        break;
    case ESystemItem::DeviceInfo:
        std::memcpy(payload, m_image.deviceInfo, DEVICE_INFO_SIZE);
        n = DEVICE_INFO_SIZE;
        break;
    case ESystemItem::Backlight:
        payload[0] = items.backlight;
        n = 1;
        break;
    case ESystemItem::DeviceId:
        payload[0] = items.newDeviceId;
        n = 1;
        break;
    case ESystemItem::SwCeilingHz:
        Wr16(payload, items.swCeilingHz);
        n = 2;
        break;
    default: {
        const std::uint8_t* b = items.ByteItem(item);
        if (!b) return nullptr;
        payload[0] = *b;
        n = 1;
    }
    }
    return Frame(CMD_WRITE, m_link.deviceId, program, BLOCK_SYSTEM, ItemNumber(item), 0, payload, n);
}
