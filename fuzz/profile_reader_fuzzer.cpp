// Settings files come from the site: any bytes must parse without harm.
#include <cstdint>
#include <string>

#include "platform/profile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  TProfileReader profile = TProfileReader::FromText(content);
  for (const char* key : {"LogLevel", "VideoWidth", "DcmCharacterSet", "DcmUIDPreFix"}) {
    std::string value = profile.ReadString("Tavrune", key, "default");
    if (value.size() > TProfileReader::MaxValueLength) __builtin_trap();
  }
  return 0;
}
