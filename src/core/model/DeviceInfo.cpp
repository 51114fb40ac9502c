/*
 * Builds and reads the processor's two-line display text. Each line is centred for a 16-character
 * display and written into its own 20-byte half of the image. Reading takes one half back out.
 */
#include "core/model/DeviceInfo.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/model/DataDefine.h"
#include "core/model/NameField.h"

static_assert(2 * DEVICE_INFO_LINE_SIZE == DEVICE_INFO_SIZE);

std::string CentreInfoLine(const std::string& text) {
    const int length = static_cast<int>(text.size());
    // Half the unused display width, rounded down. For a 10-character text that is (16 - 10) / 2 =
    // 3 spaces; for a 17-character text max(0, -1) = 0, so nothing is added.
    const int pad = std::max(0, DEVICE_INFO_LINE_CHARS - length) / 2;
    return std::string(static_cast<std::size_t>(pad), ' ') + text;
}

bool StoreDeviceInfo(ParameterImage& image, const std::string& line1, const std::string& line2) {
    // Both halves are built aside first, so a refused line leaves the stored text whole.
    std::array<std::uint8_t, DEVICE_INFO_SIZE> info;
    info.fill(' ');
    if (!PutTextField(info.data(), DEVICE_INFO_LINE_SIZE, CentreInfoLine(line1))) return false;
    if (!PutTextField(info.data() + DEVICE_INFO_LINE_SIZE, DEVICE_INFO_LINE_SIZE, CentreInfoLine(line2))) return false;
    std::copy(info.begin(), info.end(), image.deviceInfo);
    return true;
}

std::string DeviceInfoLine(const ParameterImage& image, int line) {
    // Only 0 and 1 are accepted, so the offset stays within the two halves.
    if (line < 0 || line > 1) return {};
    return GetTextField(image.deviceInfo + line * DEVICE_INFO_LINE_SIZE, DEVICE_INFO_LINE_SIZE);
}
