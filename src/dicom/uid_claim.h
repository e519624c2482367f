// Date texts for generated UIDs that no other conversion on this host gets.
//
// Several instances run at once and the date text carries only milliseconds, so
// each millisecond is claimed host-wide: a small state file beside the executable
// holds the last claimed one, and under its lock a run takes the current
// millisecond of the local clock or, when that is not later, the one after the
// last claim. The text keeps its form ("yyyyMMdd." + (day + 50) + "hhnnsszzz.")
// and runs ahead of the clock only while claims come faster than milliseconds pass.
#pragma once

#include <optional>
#include <string>

#include "util/date_time.h"

// ExePath + ExeFileName with the extension ".uidstate".
std::string UidStateFileName();
// The same name in the working folder, used when the executable's folder holds
// no usable state file, as the log does for its lines.
std::string FallbackUidStateFileName();

// Claims a millisecond in the state file (or, when that cannot be opened, in the
// fallback one) and gives its UID date text. Raises Exception when no state file
// can be opened, locked or written.
std::string ClaimUidDateText(const std::string& stateFileName, const std::string& fallbackFileName = {});

// The millisecond to claim: now, or the one after lastClaim when now is not later.
TLocalTime NextUidClaim(const TLocalTime& now, const std::optional<TLocalTime>& lastClaim);

// The state file's text for a claim ("yyyyMMddhhnnsszzz") and back; a text that
// is not a valid time of the years 1 to 9999 gives none.
std::string FormatUidClaim(const TLocalTime& claim);
std::optional<TLocalTime> ParseUidClaim(const std::string& text);
