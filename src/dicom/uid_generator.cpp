/*
 * Builds UIDs from a root, a date text and a fixed suffix, and puts a finished UID into file
 * names. MakeUidRoot and FormatUidDateText both end their text with a dot, so GenerateMissingUids
 * joins the parts as they are. The UIDs it makes for one record differ only after the date text,
 * so telling runs apart rests on the date text passed in.
 */
#include "dicom/uid_generator.h"

#include "util/define_types.h"

namespace {

// The final 4 opens the component that the padded instance number continues, which keeps a zero
// from leading it.
constexpr std::string_view SopInstanceSuffix = "47914.4";
constexpr std::string_view StudyInstanceSuffix = "47912.21";
constexpr std::string_view SeriesInstanceSuffix = "47913.31";

}  // namespace

std::string FormatUidDateText(const TLocalTime& time) {
  // The day number opens its component, so adding 50 keeps it free of a leading zero.
  return FormatLocalTime("yyyyMMdd.", time) + std::to_string(time.day + 50) + FormatLocalTime("hhnnsszzz.", time);
}

std::string MakeUidDateText() { return FormatUidDateText(ReadLocalClock()); }

std::string MakeUidRoot(const std::string& prefix) {
  const std::string dotted = prefix + ".";
  std::string root;
  root.reserve(dotted.size());
  for (std::size_t index = 0; index < dotted.size(); ++index) {
    root += dotted[index];
    // Skips the second dot of a pair: the prefix "1.2." becomes "1.2.." and comes out as "1.2.".
    if (dotted[index] == '.' && index + 1 < dotted.size() && dotted[index + 1] == '.') ++index;
  }
  return root;
}

bool HasMissingUids(const TDcmConvertData& record) {
  return record.SOPInstanceUID.empty() || record.StudyInstanceUID.empty() || record.SeriesInstanceUID.empty();
}

void GenerateMissingUids(TDcmConvertData& record, const std::string& root, const std::string& dateText) {
  if (record.SOPInstanceUID.empty()) {
    // The zeros guarantee substr at least five characters: 7 becomes "000007" and ends as "00007".
    const std::string number = "00000" + std::to_string(record.InstanceNumber);
    record.SOPInstanceUID = root + dateText + std::string(SopInstanceSuffix) + number.substr(number.size() - 5);
  }
  if (record.StudyInstanceUID.empty()) record.StudyInstanceUID = root + dateText + std::string(StudyInstanceSuffix);
  if (record.SeriesInstanceUID.empty()) {
    record.SeriesInstanceUID = root + dateText + std::string(SeriesInstanceSuffix);
  }
}

std::string ReplaceImageInstanceUidPlaceholder(const std::string& path, std::string_view replacement) {
  const std::string upperPath = UpperCaseAscii(path);
  const std::string upperPlaceholder = UpperCaseAscii(std::string(ImageInstanceUidPlaceholder));
  std::string result;
  std::size_t start = 0;
  // Positions found in the upper-case copy index path too, so both must keep the same length.
  // Inserted text is not searched again.
  for (std::size_t found = upperPath.find(upperPlaceholder); found != std::string::npos;
       found = upperPath.find(upperPlaceholder, start)) {
    result.append(path, start, found - start);
    result += replacement;
    start = found + upperPlaceholder.size();
  }
  result.append(path, start, std::string::npos);
  return result;
}
