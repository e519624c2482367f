// UIDs made up from the configured root and the local clock when the command
// gives none, and the placeholder that names the output file after the SOP
// instance UID.
#pragma once

#include <string>
#include <string_view>

#include "command/caller_contract.h"
#include "command/convert_data.h"
#include "util/date_time.h"

inline constexpr std::string_view SopInstanceUidLogPlaceholder = "%SOPInstanceUID%";

// "yyyyMMdd." + (day + 50) + "hhnnsszzz.", 21 characters, from one clock reading.
std::string FormatUidDateText(const TLocalTime& time);
// FormatUidDateText of the local clock.
std::string MakeUidDateText();

// prefix + ".", with every pair of dots collapsed to one in a single left-to-right scan.
std::string MakeUidRoot(const std::string& prefix);

// Whether GenerateMissingUids would make up any UID for the record.
bool HasMissingUids(const TDcmConvertData& record);

// Fills SOPInstanceUID, StudyInstanceUID and SeriesInstanceUID when they are
// empty (a field of blanks is a value); each result is cut to the field's width.
void GenerateMissingUids(TDcmConvertData& record, const std::string& root, const std::string& dateText);

// Replaces every "%ImageInstanceUID%", in any letter case, by replacement.
std::string ReplaceImageInstanceUidPlaceholder(const std::string& path, std::string_view replacement);
