// SHA-256 of a byte string as 64 lowercase hexadecimal digits: the checksums of a backup's manifest.
#pragma once

#include <cstdint>
#include <span>
#include <string>

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
