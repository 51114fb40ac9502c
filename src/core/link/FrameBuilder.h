// Builders of the frames the editor sends. Each builds a new frame object from g_frameTemplate with
// its header, payload, checksum and end mark.
//
// The frame layout is FrameFormat's.
#pragma once

#include <cstdint>

#include "core/link/SendData.h"
#include "core/wire/FrameFormat.h"
#include "core/wire/SystemItem.h"

struct ParameterImage;
struct LinkState;

// Builds frames from one parameter image, addressed to its link state's current processor. A
// controller builds from its own image, so two processors can be driven side by side.
class CFrameBuilder {
public:
    CFrameBuilder(const ParameterImage& image, const LinkState& link) : m_image(image), m_link(link) {}

    SendDataPtr GroupWrite(int type, int channel, int group) const;
    SendDataPtr BlockWrite(int program, int type, int channel, bool fromLive, bool fromStore) const;
    SendDataPtr ReadRequest(int program, int type, int channel, bool fromLive, bool fromStore) const;
    // The device ID probe goes to `id`; every other item to the current processor.
    SendDataPtr SystemRead(ESystemItem item, int program, int id) const;
    // nullptr for an item that cannot be written.
    SendDataPtr SystemWrite(ESystemItem item, int program) const;

private:
    const ParameterImage& m_image;
    const LinkState& m_link;
};
