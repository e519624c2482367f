// The thumbnail of a DICOM file as the archive will show it: its first frame
// decoded from the file's own pixel data and brought within a square of about
// 256 pixels, as a small JPEG for the report's pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/dicom_facts.h"

inline constexpr int ThumbnailSide = 256;

struct TThumbnail {
  std::vector<std::uint8_t> jpeg;  // empty when the pixels cannot be shown
  int width = 0;
  int height = 0;
  std::string reason;              // why there is none
};

// JPEG data is decoded scaled down by libjpeg, native data reduced row band by
// row band as it is read; other encodings get no thumbnail, with the reason.
TThumbnail MakeThumbnail(const TDicomFacts& facts);
