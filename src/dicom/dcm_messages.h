// Texts of the DICOM writer: its log lines and the messages of the failures it
// detects itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/exception.h"

// A record the writer refuses to write, such as a pixel stream whose lengths
// cannot be stated in the file.
class EDcmWriteError : public Exception {
 public:
  using Exception::Exception;
};

// The writer's own invariants broke (a full header block, a full element table,
// an unknown VR): a fault of this code, never of the input.
class EDcmInternalError : public Exception {
 public:
  using Exception::Exception;
};

namespace DcmMessages {

inline std::string SavingStart(const std::string& shownPath) { return "Saving file(" + shownPath + ") start"; }
inline const std::string SavingDone = "Saving DICOM file done";
inline std::string SavingError(const std::string& message) { return "Saving DICOM file error : " + message; }
inline std::string WriteError(const std::string& message) { return "Write DICOM file error : " + message; }

inline std::string UidStateUnusable(const std::string& path) {
  return "UID state file(" + path + ") cannot be read or written";
}
inline std::string UidStateLocked(const std::string& path) {
  return "UID state file(" + path + ") stays locked by another instance";
}
inline std::string UidStateFallback(const std::string& path) {
  return "UID state file(" + path + ") cannot be read or written; UIDs are claimed from the clock alone";
}
inline std::string UidClaimLocked() { return "UID claim lock stays held by another instance"; }
inline std::string InstallNumberDamaged(const std::string& path) {
  return "Install file(" + path + ") holds no install number; left as it is";
}
inline std::string InstallNumberForRun(const std::string& path) {
  return "Install file(" + path + ") cannot be read or written; UIDs get a number drawn for this run alone";
}

// Output paths the writer refuses to replace.
inline std::string OutputIsSource(const std::string& path) {
  return "Output file(" + path + ") is the source file, not replaced";
}
inline std::string OutputNotRegularFile(const std::string& path) {
  return "Output file(" + path + ") is not a regular file, not replaced";
}
inline std::string OutputNameUnsafe(const std::string& uid) {
  return "SOP instance UID(" + uid + ") would leave the output file name, not written";
}

inline std::string PixelDataTooLarge(std::int64_t size) {
  return "pixel data of " + std::to_string(size) + " bytes exceeds the 32-bit length limit";
}
inline std::string PixelDataSizeNegative(std::int64_t size) {
  return "pixel data size " + std::to_string(size) + " is negative";
}
inline const std::string NoPixelData = "no pixel data to write";

inline std::string HeaderBufferFull(std::size_t capacity) {
  return "internal error: DICOM header exceeds " + std::to_string(capacity) + " bytes";
}
inline std::string ElementTableFull(std::size_t capacity) {
  return "internal error: element table exceeds " + std::to_string(capacity) + " rows";
}
inline std::string MissingTableRow(std::int32_t group, std::int32_t element) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "(%04X,%04X)", static_cast<unsigned>(group & 0xFFFF),
                static_cast<unsigned>(element & 0xFFFF));
  return "internal error: element table has no row " + std::string(tag);
}
inline std::string UnknownValueRepresentation(std::string_view vr) {
  return "internal error: unknown value representation \"" + std::string(vr) + "\"";
}
inline std::string BadFrameIncrementPointer() {
  return "internal error: Frame Increment Pointer row must carry a 4-character placeholder";
}
inline std::string BadIntegerText(std::string_view text) {
  return "internal error: US value \"" + std::string(text) + "\" is not a number";
}

}  // namespace DcmMessages
