// The two-line information text the processor shows on its display: two 20-byte halves of
// ParameterImage::deviceInfo, each a line of at most 16 characters centred with leading spaces and padded with
// spaces, without a terminator.
#pragma once

#include <string>

struct ParameterImage;

constexpr int DEVICE_INFO_LINE_SIZE = 20;  // bytes of one half
constexpr int DEVICE_INFO_LINE_CHARS = 16; // characters the display shows per line

// (16 - length) / 2 spaces, then the text; a line of 16 characters or more is unchanged.
std::string CentreInfoLine(const std::string& text);

// Centres both lines and writes them into the image's text. A centred line longer than 20 bytes
// is refused with "char Len error!" and then the text is left as it was (false).
bool StoreDeviceInfo(ParameterImage& image, const std::string& line1, const std::string& line2);

// Line 0 or 1 of the image's text, cut at a NUL and trimmed at both ends; "" for any other line.
std::string DeviceInfoLine(const ParameterImage& image, int line);
