// Date texts for generated UIDs that no other conversion on this host gets.
//
// Several instances run at once and the date text carries only milliseconds, so
// each millisecond is claimed host-wide: a small state file beside the executable
// holds the last claimed one, and under its lock a run takes the current
// millisecond of the local clock or, when that is not later, the one after the
// last claim (after the clock was put back). The text keeps its form
// ("yyyyMMdd." + (day + 50) + "hhnnsszzz.").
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
// fallback one) and gives its UID date text. Every claim is taken under a lock of
// the host that its holder keeps until the clock has left the claimed
// millisecond. When neither state file can be opened (a folder the account may
// only read), the claim is the clock's millisecond under that lock, with a
// level-10 "W" line: unique among all instances as long as the clock does not
// step back. Raises Exception when a state file cannot be locked or written, or
// when neither a state file nor the host lock can be had.
std::string ClaimUidDateText(const std::string& stateFileName, const std::string& fallbackFileName = {});

// The millisecond to claim: now, or the one after lastClaim when now is not later.
TLocalTime NextUidClaim(const TLocalTime& now, const std::optional<TLocalTime>& lastClaim);

// The state file's text for a claim ("yyyyMMddhhnnsszzz") and back; a text that
// is not a valid time of the years 1 to 9999 gives none.
std::string FormatUidClaim(const TLocalTime& claim);
std::optional<TLocalTime> ParseUidClaim(const std::string& text);
