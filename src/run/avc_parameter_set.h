// Reads the picture size from an AVC sequence parameter set (ITU-T H.264
// 7.3.2.1.1): the size in macroblocks, less the frame cropping.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct TAvcPictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// nalUnit: the NAL unit as an MP4 file stores it (header byte first, emulation
// prevention bytes still in). None when it is no sequence parameter set, is cut
// short or states an impossible size. Never raises.
std::optional<TAvcPictureSize> ReadAvcPictureSize(std::span<const std::uint8_t> nalUnit);
