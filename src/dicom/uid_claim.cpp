#include "dicom/uid_claim.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "dicom/dcm_messages.h"
#include "dicom/uid_generator.h"
#include "platform/exception.h"
#include "platform/host_lock.h"
#include "platform/locked_file.h"
#include "util/define_types.h"
#include "util/log_writer.h"

namespace {

// A holder keeps the lock for one read and one write; this bounds a stuck one.
constexpr int StateLockTimeoutMilliseconds = 5000;
constexpr std::size_t StateFileLimit = 64;
constexpr std::size_t ClaimDigits = 17;
// Every instance on the host, of any install folder, takes its claim under this lock.
constexpr const char* ClaimLockName = "qxTavruneUidClaimLock";
constexpr auto ClockPollInterval = std::chrono::microseconds(100);

using TMilliseconds = std::chrono::milliseconds;

// Milliseconds of local wall-clock time since the calendar's epoch, so claims
// compare and step across seconds, days and months.
std::int64_t ClaimKey(const TLocalTime& time) {
  using namespace std::chrono;
  const local_days day{year{time.year} / month{static_cast<unsigned>(time.month)} / static_cast<unsigned>(time.day)};
  const auto moment =
      day + hours{time.hour} + minutes{time.minute} + seconds{time.second} + TMilliseconds{time.millisecond};
  return duration_cast<TMilliseconds>(moment.time_since_epoch()).count();
}

TLocalTime LocalTimeOfKey(std::int64_t key) {
  using namespace std::chrono;
  const local_time<TMilliseconds> moment{TMilliseconds{key}};
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<TMilliseconds> clock{moment - day};
  TLocalTime time;
  time.year = static_cast<int>(date.year());
  time.month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.hour = static_cast<int>(clock.hours().count());
  time.minute = static_cast<int>(clock.minutes().count());
  time.second = static_cast<int>(clock.seconds().count());
  time.millisecond = static_cast<int>(clock.subseconds().count());
  return time;
}

bool IsValidClaim(const TLocalTime& time) {
  using namespace std::chrono;
  if (time.year < 1 || time.year > 9999) return false;
  const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                            day{static_cast<unsigned>(time.day)}};
  return date.ok() && time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
         time.second >= 0 && time.second < 60 && time.millisecond >= 0 && time.millisecond < 1000;
}

}  // namespace

std::string FallbackUidStateFileName() {
  return std::filesystem::path(ExeFileName).replace_extension(".uidstate").string();
}

std::string UidStateFileName() { return ExePath + FallbackUidStateFileName(); }

TLocalTime NextUidClaim(const TLocalTime& now, const std::optional<TLocalTime>& lastClaim) {
  if (!lastClaim || ClaimKey(now) > ClaimKey(*lastClaim)) return now;
  const TLocalTime next = LocalTimeOfKey(ClaimKey(*lastClaim) + 1);
  // Past the year 9999 the text would lose its form; the clock is the only source left.
  return IsValidClaim(next) ? next : now;
}

std::string FormatUidClaim(const TLocalTime& claim) { return FormatLocalTime("yyyyMMddhhnnsszzz", claim); }

std::optional<TLocalTime> ParseUidClaim(const std::string& text) {
  std::string digits = text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.pop_back();
  if (digits.size() != ClaimDigits) return std::nullopt;
  for (char character : digits)
    if (character < '0' || character > '9') return std::nullopt;
  auto number = [&digits](std::size_t start, std::size_t length) { return std::stoi(digits.substr(start, length)); };
  TLocalTime claim;
  claim.year = number(0, 4);
  claim.month = number(4, 2);
  claim.day = number(6, 2);
  claim.hour = number(8, 2);
  claim.minute = number(10, 2);
  claim.second = number(12, 2);
  claim.millisecond = number(14, 3);
  if (!IsValidClaim(claim)) return std::nullopt;
  return claim;
}

namespace {

// Holding the host lock until the clock has left the claimed millisecond makes
// the next holder read a later one, so claims taken from the clock alone never
// meet. A claim ahead of the clock (the state file's next free millisecond) needs
// no wait.
void WaitUntilClockLeaves(const TLocalTime& claim) {
  while (ClaimKey(ReadLocalClock()) == ClaimKey(claim)) std::this_thread::sleep_for(ClockPollInterval);
}

// Opens the state file, or the fallback one; gives the name of the one opened,
// or nothing when neither can be used.
std::optional<std::string> OpenState(TLockedFile& state, const std::string& stateFileName,
                                     const std::string& fallbackFileName) {
  if (state.Open(stateFileName, TLockedFileMode::State)) return stateFileName;
  if (!fallbackFileName.empty() && state.Open(fallbackFileName, TLockedFileMode::State)) return fallbackFileName;
  return std::nullopt;
}

TLocalTime ClaimFromState(TLockedFile& state, const std::string& stateFileName) {
  if (!state.Lock(StateLockTimeoutMilliseconds)) throw Exception(DcmMessages::UidStateLocked(stateFileName));
  std::string content;
  std::optional<TLocalTime> lastClaim;
  // Anything but a claim (a new, empty or damaged file) counts as no claim yet.
  if (state.ReadAll(content, StateFileLimit)) lastClaim = ParseUidClaim(content);
  const TLocalTime claim = NextUidClaim(ReadLocalClock(), lastClaim);
  if (!state.Replace(FormatUidClaim(claim) + "\n")) throw Exception(DcmMessages::UidStateUnusable(stateFileName));
  return claim;
}

}  // namespace

std::string ClaimUidDateText(const std::string& stateFileName, const std::string& fallbackFileName) {
  THostLock hostLock(ClaimLockName);
  const bool hostLocked = hostLock.Lock(StateLockTimeoutMilliseconds);
  TLockedFile state;
  const std::optional<std::string> opened = OpenState(state, stateFileName, fallbackFileName);
  TLocalTime claim;
  if (opened) {
    claim = ClaimFromState(state, *opened);
  } else {
    // A folder this account may only read (a program folder) must still convert.
    if (!hostLocked) throw Exception(DcmMessages::UidClaimLocked());
    WriteLog(10, "W", DcmMessages::UidStateFallback(stateFileName));
    claim = ReadLocalClock();
  }
  if (hostLocked) WaitUntilClockLeaves(claim);
  return FormatUidDateText(claim);
}
