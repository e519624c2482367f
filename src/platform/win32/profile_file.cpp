#include <windows.h>

#include <vector>

#include "platform/profile_reader.h"

// The system reads the file at each query; nothing is read here.
TProfileReader::TProfileReader(const std::string& fileName) : fileName_(fileName) {}

std::string TProfileReader::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
  if (fileName_.empty()) return FindEntry(section, key, defaultValue);
  std::vector<char> value(MaxValueLength + 1);
  DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), value.data(),
                                          static_cast<DWORD>(value.size()), fileName_.c_str());
  return std::string(value.data(), length);
}
