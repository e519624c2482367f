// Pillow as the independent reader the picture reader tests compare with.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pillow_testing {

struct TPillowImage {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top, four bytes per pixel
};

// Decodes every file in one run of the interpreter, keyed by the path as given.
// Writes FILE.rgba beside each file. Grey samples Pillow keeps at 16 bits are
// brought to 8 bits as v × 255 ÷ 65535, truncated.
std::map<std::string, TPillowImage> DecodeWithPillow(const std::vector<std::filesystem::path>& files);

}  // namespace pillow_testing
