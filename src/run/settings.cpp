#include "run/settings.h"

#include <algorithm>

#include "command/run_state.h"
#include "dicom/writer_settings.h"
#include "platform/profile_reader.h"
#include "run/run_state.h"
#include "util/define_types.h"

namespace {

const char* const SettingsSection = "Tavrune";

// A missing key and an unparsable value both keep the current value.
void ReadInteger(const TProfileReader& profile, const char* key, std::int32_t& value) {
  std::string text = profile.ReadString(SettingsSection, key, std::to_string(value));
  std::int32_t parsed;
  if (TryParseInt32(text, parsed)) value = parsed;
}

void ReadBoolean(const TProfileReader& profile, const char* key, bool& value) {
  value = TextToBool(profile.ReadString(SettingsSection, key, ""), value);
}

void ReadAllKeys(const TProfileReader& profile) {
  // Without the key the level is 0, not the start value 10.
  std::int32_t level = 0;
  if (!TryParseInt32(profile.ReadString(SettingsSection, "LogLevel", "0"), level)) level = 0;
  LogLevel = level;
  ReadInteger(profile, "VideoHeight", VideoHeight);
  ReadInteger(profile, "VideoWidth", VideoWidth);
  ReadInteger(profile, "WriteYBRColor", WriteYBRColor);
  DcmCharacterSet = profile.ReadString(SettingsSection, "DcmCharacterSet", DcmCharacterSet);
  DcmUIDPreFix = profile.ReadString(SettingsSection, "DcmUIDPreFix", DcmUIDPreFix);
  ReadBoolean(profile, "DcmWriteNullPIID", DcmWriteNullPIID);
  ReadBoolean(profile, "DcmWriteSeriesDescription", DcmWriteSeriesDescription);
  // The key shared with the calling application; an empty entry keeps the current one.
  std::string cipherKey = profile.ReadString(SettingsSection, "ParamCipherKey", ParamCipherKey);
  if (!cipherKey.empty()) ParamCipherKey = cipherKey;
}

}  // namespace

void LoadSettings(const std::string& iniFileName) {
  try {
    TProfileReader profile(iniFileName);
    ReadAllKeys(profile);
  } catch (...) {
    // Keys not yet read keep their start values.
  }
  LogLevel = std::clamp(LogLevel, 0, 100);
  if (LogLevel == 44) DebugOutput = true;
}
