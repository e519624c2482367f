#include <algorithm>
#include <array>
#include <fstream>

#include "platform/profile_reader.h"

TProfileReader::TProfileReader(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  // Read in small pieces up to the limit: every conversion reads the settings,
  // and a buffer of the whole limit would be zeroed page by page on each start.
  std::string content;
  std::array<char, 16384> piece;
  while (content.size() < MaxFileBytes) {
    std::size_t wanted = std::min(piece.size(), MaxFileBytes - content.size());
    in.read(piece.data(), static_cast<std::streamsize>(wanted));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    content.append(piece.data(), static_cast<std::size_t>(got));
  }
  Parse(content);
}

std::string TProfileReader::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
  return FindEntry(section, key, defaultValue);
}
