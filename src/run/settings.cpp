/*
 * Reads one section of a settings file into the run-state globals. LoadSettings opens the profile
 * and ReadAllKeys goes through the keys in a fixed order, with a small reader for each kind of
 * value. Unknown names are collected as notes rather than logged at once, because the log level
 * comes from the same file. The globals need their start values beforehand, since several readers
 * use the current value as the fallback.
 */
#include "run/settings.h"

#include <algorithm>
#include <vector>

#include "command/run_state.h"
#include "dicom/ophthalmic_photography.h"
#include "dicom/writer_settings.h"
#include "graphics/bitmap.h"
#include "platform/profile_reader.h"
#include "util/define_types.h"

namespace {

const char* const SettingsSection = "Tavrune";

// A missing key and an unparsable value both keep the current value.
void ReadInteger(const TProfileReader& profile, const char* key, std::int32_t& value) {
  // The current value goes in as the default text, so a missing key parses back to the same
  // number. Parsing into a separate variable leaves the setting untouched on failure.
  std::string text = profile.ReadString(SettingsSection, key, std::to_string(value));
  std::int32_t parsed;
  if (TryParseInt32(text, parsed)) value = parsed;
}

void ReadBoolean(const TProfileReader& profile, const char* key, bool& value) {
  value = TextToBool(profile.ReadString(SettingsSection, key, ""), value);
}

// An unknown value keeps the default and is reported once the log level is known.
void ReadStillObject(const TProfileReader& profile, std::vector<std::string>& notes) {
  const std::string text = profile.ReadString(SettingsSection, "DcmStillObject", "");
  // Only the comparison ignores case; the note quotes the text as it was written.
  const std::string upper = UpperCaseAscii(text);
  if (upper.empty() || upper == "SECONDARYCAPTURE") {
    DcmStillObject = TDcmStillObject::SecondaryCapture;
  } else if (upper == "OPHTHALMICPHOTOGRAPHY") {
    DcmStillObject = TDcmStillObject::OphthalmicPhotography;
  } else {
    DcmStillObject = TDcmStillObject::SecondaryCapture;
    notes.push_back("Settings : DcmStillObject=[" + text + "] is unknown; SecondaryCapture is used");
  }
}

void ReadStillCompression(const TProfileReader& profile, std::vector<std::string>& notes) {
  const std::string text = profile.ReadString(SettingsSection, "DcmStillCompression", "");
  const std::string upper = UpperCaseAscii(text);
  if (upper.empty() || upper == "JPEGBASELINE") {
    DcmStillCompression = TDcmStillCompression::JpegBaseline;
  } else if (upper == "JPEGLSLOSSLESS") {
    DcmStillCompression = TDcmStillCompression::JpegLsLossless;
  } else if (upper == "UNCOMPRESSED") {
    DcmStillCompression = TDcmStillCompression::Uncompressed;
  } else {
    DcmStillCompression = TDcmStillCompression::JpegBaseline;
    notes.push_back("Settings : DcmStillCompression=[" + text + "] is unknown; JpegBaseline is used");
  }
}

void ReadAcquisitionDevice(const TProfileReader& profile, std::vector<std::string>& notes) {
  const std::string text = profile.ReadString(SettingsSection, "DcmAcquisitionDevice", "");
  // An empty or missing entry keeps the current device and leaves no note, unlike an unknown one.
  if (text.empty()) return;
  if (const TCodedConcept* device = FindAcquisitionDevice(text)) {
    DcmAcquisitionDevice = device->value;
  } else {
    // The current code is looked up for its meaning, so the note names the device in words. This
    // needs DcmAcquisitionDevice to hold a code that the lookup knows.
    notes.push_back("Settings : DcmAcquisitionDevice=[" + text + "] is no ophthalmic photography device; " +
                    std::string(FindAcquisitionDevice(DcmAcquisitionDevice)->meaning) + " is used");
  }
}

// The ceiling on a picture's size, in megapixels; 0 lifts it, and a negative or
// unparsable value keeps the default.
void ReadPictureCeiling(const TProfileReader& profile) {
  // The default limit is turned into whole megapixels to serve as the fallback when the key is
  // missing or does not parse.
  std::int32_t megapixels = static_cast<std::int32_t>(DefaultBitmapPixelLimit / 1'000'000);
  ReadInteger(profile, "MaxPictureMegapixels", megapixels);
  // Widened to 64 bits before multiplying: 5000 megapixels are 5,000,000,000 pixels, more than 32
  // bits hold.
  if (megapixels >= 0) SetBitmapPixelLimit(static_cast<std::uint64_t>(megapixels) * 1'000'000);
}

// The order matters when a read throws: the keys before it have taken effect, those after it keep
// their earlier values.
void ReadAllKeys(const TProfileReader& profile, std::vector<std::string>& notes) {
  // Without the key the level is 0, not the start value 10.
  std::int32_t level = 0;
  // Set to 0 again on failure, so that nothing depends on what a failed parse leaves in the
  // variable.
  if (!TryParseInt32(profile.ReadString(SettingsSection, "LogLevel", "0"), level)) level = 0;
  LogLevel = level;
  ReadInteger(profile, "VideoHeight", VideoHeight);
  ReadInteger(profile, "VideoWidth", VideoWidth);
  ReadInteger(profile, "WriteYBRColor", WriteYBRColor);
  DcmCharacterSet = profile.ReadString(SettingsSection, "DcmCharacterSet", DcmCharacterSet);
  DcmUIDPreFix = profile.ReadString(SettingsSection, "DcmUIDPreFix", DcmUIDPreFix);
  ReadBoolean(profile, "DcmWriteNullPIID", DcmWriteNullPIID);
  ReadBoolean(profile, "DcmWriteSeriesDescription", DcmWriteSeriesDescription);
  ReadStillObject(profile, notes);
  ReadStillCompression(profile, notes);
  ReadAcquisitionDevice(profile, notes);
  ReadPictureCeiling(profile);
  // The key shared with the calling application; an empty entry keeps the current one.
  std::string cipherKey = profile.ReadString(SettingsSection, "ParamCipherKey", ParamCipherKey);
  if (!cipherKey.empty()) ParamCipherKey = cipherKey;
}

}  // namespace

void LoadSettings(const std::string& iniFileName) {
  std::vector<std::string> notes;
  try {
    TProfileReader profile(iniFileName);
    ReadAllKeys(profile, notes);
  } catch (...) {
    // Keys not yet read keep their start values.
  }
  // Runs even after a failed read, so the level ends up within 0 to 100: 250 becomes 100 and -5
  // becomes 0.
  LogLevel = std::clamp(LogLevel, 0, 100);
  // Only the exact level 44 turns debug output on; other levels leave the flag as it was.
  if (LogLevel == 44) DebugOutput = true;
  // Written last, when the final log level is in place; notes gathered before a failed read are
  // logged too.
  for (const std::string& note : notes) WriteLog(10, "W", note);
}
