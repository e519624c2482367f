#include <windows.h>

#include <vector>

#include "platform/profile_reader.h"
#include "platform/win32/wide_path.h"

// The system reads the file at each query; nothing is read here.
TProfileReader::TProfileReader(const std::string& fileName) : fileName_(fileName) {}

std::string TProfileReader::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
  if (fileName_.empty()) return FindEntry(section, key, defaultValue);
  // The wide reader, so the settings beside the executable are read in any folder.
  std::vector<wchar_t> value(MaxValueLength + 1);
  DWORD length = GetPrivateProfileStringW(WidenName(section).c_str(), WidenName(key).c_str(),
                                          WidenName(defaultValue).c_str(), value.data(),
                                          static_cast<DWORD>(value.size()), WidePath(fileName_).c_str());
  return NarrowName(std::wstring_view(value.data(), length));
}
