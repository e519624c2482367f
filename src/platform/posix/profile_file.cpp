#include <fstream>

#include "platform/profile_reader.h"

TProfileReader::TProfileReader(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::string content(MaxFileBytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  Parse(content);
}

std::string TProfileReader::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
  return FindEntry(section, key, defaultValue);
}
