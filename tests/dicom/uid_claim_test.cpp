// Host-wide claims of the UID date text: the step to the next free millisecond
// across every calendar boundary, the state file's text, and claims made by many
// processes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dicom/uid_claim.h"
#include "dicom/uid_generator.h"
#include "platform/exception.h"
#include "support/test_support.h"

namespace {

TLocalTime At(const std::string& digits) {
  std::optional<TLocalTime> time = ParseUidClaim(digits);
  if (!time) throw std::runtime_error("bad test time " + digits);
  return *time;
}

struct TClaimCase {
  std::string now, lastClaim, expected;
};

TEST(UidClaim, NextFreeMillisecond) {
  const TClaimCase cases[] = {
      {"20261214081530123", "", "20261214081530123"},                   // first claim: the clock
      {"20261214081530123", "20261214081530122", "20261214081530123"},  // clock moved on
      {"20261214081530123", "20261214081530123", "20261214081530124"},  // same millisecond taken
      {"20261214081530123", "20261214081530999", "20261214081531000"},  // ahead: into the next second
      {"20261214081530123", "20261214235959999", "20261215000000000"},  // across midnight
      {"20260101000000000", "20260228235959999", "20260301000000000"},  // end of February
      {"20280101000000000", "20280228235959999", "20280229000000000"},  // leap year
      {"20261231000000000", "20261231235959999", "20270101000000000"},  // new year
      // The clock put back an hour (summer time ends): claims go on from the last one.
      {"20261025020000000", "20261025025959998", "20261025025959999"},
      // Nowhere to go after the last millisecond of the year 9999: the clock is taken.
      {"20261214081530123", "99991231235959999", "20261214081530123"},
  };
  for (const auto& row : cases) {
    std::optional<TLocalTime> last;
    if (!row.lastClaim.empty()) last = At(row.lastClaim);
    EXPECT_EQ(FormatUidClaim(NextUidClaim(At(row.now), last)), row.expected) << row.now << " after " << row.lastClaim;
  }
}

TEST(UidClaim, StateTextThatIsNoClaimCountsAsNone) {
  for (const std::string text : {"", "\n", "2026121408153012", "202612140815301234", "2026121408153012x",
                                 "20261314081530123", "20260230081530123", "20261214241530123", "20261214086030123",
                                 "00001214081530123", " 20261214081530123"}) {
    EXPECT_FALSE(ParseUidClaim(text).has_value()) << "[" << text << "]";
  }
  EXPECT_TRUE(ParseUidClaim("20261214081530123\n").has_value());
  EXPECT_TRUE(ParseUidClaim("20280229235959999\r\n").has_value());
}

TEST(UidClaim, SuccessiveClaimsDifferAndTheStateHoldsTheLast) {
  testing_support::TempDir temp;
  const std::string state = (temp / "Tavrune.uidstate").string();
  std::set<std::string> seen;
  std::string last;
  for (int claim = 0; claim < 500; ++claim) {
    last = ClaimUidDateText(state);
    EXPECT_TRUE(seen.insert(last).second) << last;
    ASSERT_EQ(last.size(), 21u);
  }
  // The file holds the digits of the last claim, and nothing else is left beside it.
  const std::string content = testing_support::ReadFileText(state);
  const std::optional<TLocalTime> stored = ParseUidClaim(content);
  ASSERT_TRUE(stored.has_value()) << content;
  EXPECT_EQ(FormatUidDateText(*stored), last);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

TEST(UidClaim, DamagedStateIsRewritten) {
  testing_support::TempDir temp;
  const auto state = temp / "Tavrune.uidstate";
  testing_support::WriteFileText(state, std::string(40, 'z'));
  const std::string dateText = ClaimUidDateText(state.string());
  const std::string content = testing_support::ReadFileText(state);
  ASSERT_TRUE(ParseUidClaim(content).has_value()) << content;
  EXPECT_EQ(content.size(), 18u);
  EXPECT_EQ(FormatUidDateText(*ParseUidClaim(content)), dateText);
}

// A link or a folder in place of the state file is never used: the claim then
// comes from the clock alone, and nothing is written through the link.
TEST(UidClaim, StateThatIsNoRegularFileIsNotUsed) {
  testing_support::TempDir temp;
  const auto target = temp / "elsewhere";
  testing_support::WriteFileText(target, "keep");
  std::filesystem::create_symlink(target, temp / "link.uidstate");
  std::filesystem::create_directory(temp / "folder.uidstate");
  std::set<std::string> seen;
  for (const auto& name : {"link.uidstate", "folder.uidstate"}) {
    const std::string dateText = ClaimUidDateText((temp / name).string());
    EXPECT_EQ(dateText.size(), 21u) << dateText;
    EXPECT_TRUE(seen.insert(dateText).second) << dateText;
  }
  EXPECT_EQ(testing_support::ReadFileText(target), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "folder.uidstate"));
}

// Where the executable's folder holds no usable state file, the fallback one is
// used; where neither can be had, the clock alone.
TEST(UidClaim, FallbackStateIsUsedWhenTheFirstCannotBeOpened) {
  testing_support::TempDir temp;
  const auto fallback = temp / "fallback.uidstate";
  const std::string dateText = ClaimUidDateText((temp / "missing" / "x.uidstate").string(), fallback.string());
  const std::optional<TLocalTime> stored = ParseUidClaim(testing_support::ReadFileText(fallback));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(FormatUidDateText(*stored), dateText);
  const std::string clockText =
      ClaimUidDateText((temp / "missing" / "x.uidstate").string(), (temp / "missing" / "y").string());
  EXPECT_EQ(clockText.size(), 21u);
  EXPECT_NE(clockText, dateText);
  EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

// Claims of many processes at once, ClaimCount per process, each process using
// the state file its index chooses (empty: none usable); the date texts seen.
std::vector<std::string> ClaimsOfConcurrentProcesses(int processCount,
                                                     const std::function<std::string(int process)>& stateOf) {
  testing_support::TempDir temp;
  constexpr int claimsPerProcess = 50;
  testing_support::RunInChildProcesses(processCount, [&](int process) {
    std::string lines;
    const std::string state = stateOf(process);
    for (int claim = 0; claim < claimsPerProcess; ++claim) lines += ClaimUidDateText(state) + "\n";
    testing_support::WriteFileText(temp / ("claims" + std::to_string(process)), lines);
  });
  std::vector<std::string> claims;
  for (int process = 0; process < processCount; ++process) {
    const std::string lines = testing_support::ReadFileText(temp / ("claims" + std::to_string(process)));
    for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
      claims.push_back(lines.substr(start, end - start));
  }
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(processCount * claimsPerProcess));
  return claims;
}

void ExpectDistinct(const std::vector<std::string>& claims) {
  std::set<std::string> seen;
  for (const auto& claim : claims) EXPECT_TRUE(seen.insert(claim).second) << claim;
}

// Many processes claiming at once never get the same date text: through one
// state file, through none (a folder that can only be read), and with half of
// them on a state file and half on none.
TEST(UidClaim, ConcurrentProcessesGetDistinctClaims) {
  testing_support::TempDir temp;
  const std::string state = (temp / "Tavrune.uidstate").string();
  const std::string unusable = (temp / "missing" / "Tavrune.uidstate").string();
  ExpectDistinct(ClaimsOfConcurrentProcesses(16, [&](int) { return state; }));
  ExpectDistinct(ClaimsOfConcurrentProcesses(16, [&](int) { return unusable; }));
  ExpectDistinct(ClaimsOfConcurrentProcesses(16, [&](int process) { return process % 2 ? state : unusable; }));
}

}  // namespace
