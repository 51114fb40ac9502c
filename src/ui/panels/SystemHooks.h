// The main view's operations the device-wide pages call. The view fills them in when it opens the
// device settings; an empty hook does nothing, so a page works without a view (and in tests).
#pragma once

#include <functional>

#include "core/wire/SystemItem.h"

struct SystemHooks {
    // Queues system item `item` of program `program` (nothing while unlinked).
    std::function<void(ESystemItem item, int program)> sendSystemItem;
    // Holds the live volume of a maximum-volume item to its new maximum.
    std::function<void(ESystemItem item)> clampVolumeToMaximum;
    // Puts output `output` into link group `group`.
    std::function<void(int group, int output)> setOutputLink;
    // The device page's choice: a new ID for the processor, or another processor.
    std::function<void(int mode, int id)> applyDeviceChoice;

    void SendSystemItem(ESystemItem item, int program = 0) const {
        if (sendSystemItem) sendSystemItem(item, program);
    }
    void ClampVolumeToMaximum(ESystemItem item) const {
        if (clampVolumeToMaximum) clampVolumeToMaximum(item);
    }
    void SetOutputLink(int group, int output) const {
        if (setOutputLink) setOutputLink(group, output);
    }
};
