#include "dicom/uid_install.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "dicom/dcm_messages.h"
#include "dicom/uid_generator.h"
#include "dicom/writer_settings.h"
#include "platform/file_system.h"
#include "platform/locked_file.h"
#include "platform/process_services.h"
#include "platform/stream.h"
#include "platform/user_folder.h"
#include "util/define_types.h"
#include "util/log_writer.h"

namespace {

constexpr std::size_t InstallNumberDigits = 10;
constexpr std::uint64_t SmallestNumber = 1000000000;  // 10 digits, the first not 0
constexpr std::uint64_t NumberCount = 9000000000;
// A kept file is a number and a line end; anything longer is not one.
constexpr std::size_t InstallFileLimit = 64;
// A holder keeps the lock for one read and one write.
constexpr int InstallLockTimeoutMilliseconds = 5000;

std::uint64_t RandomBits() {
  try {
    std::random_device source;
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
  } catch (...) {
    // No random source on this system: the clock and the process tell runs apart.
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(now) ^ (std::uint64_t{CurrentProcessId()} << 40));
    return generator();
  }
}

// Host names may hold characters a file name should not; they become "_".
std::string FileNameOfHost(const std::string& host) {
  std::string name;
  for (char character : host) {
    const bool plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                       (character >= '0' && character <= '9') || character == '-' || character == '.';
    name += plain ? character : '_';
  }
  return name.empty() || name.front() == '.' ? "host" + name : name;
}

// A kept file that this account may read but not write (a program folder made
// read-only after the first run).
std::optional<std::string> ReadOnlyNumber(const std::string& fileName) {
  if (!FileExists(fileName)) return std::nullopt;
  try {
    TFileStream stream(fileName);
    if (stream.Size() > static_cast<std::int64_t>(InstallFileLimit)) return std::nullopt;
    std::string content(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(content.data(), content.size());
    return ParseInstallNumber(content);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> NumberKeptIn(const std::string& fileName) {
  TLockedFile file;
  if (!file.Open(fileName, TLockedFileMode::State)) return ReadOnlyNumber(fileName);
  if (!file.Lock(InstallLockTimeoutMilliseconds)) return std::nullopt;
  std::string content;
  if (!file.ReadAll(content, InstallFileLimit)) content = "?";
  if (std::optional<std::string> kept = ParseInstallNumber(content)) return kept;
  if (!content.empty()) {
    // Someone else's bytes, or a damaged file: kept for whoever looks into it.
    WriteLog(10, "W", DcmMessages::InstallNumberDamaged(fileName));
    return std::nullopt;
  }
  const std::string drawn = DrawInstallNumber();
  if (!file.Replace(drawn + "\n")) return std::nullopt;
  return drawn;
}

}  // namespace

std::string InstallFileName() { return ExePath + ChangeFileExt(ExeFileName, ".install"); }

std::string UserInstallFileName() {
  const std::string folder = UserStateFolder();
  if (folder.empty()) return {};
  return folder + "tavrune" + PathDelimiter() + FileNameOfHost(HostName()) + ".install";
}

std::optional<std::string> ParseInstallNumber(const std::string& text) {
  std::string digits = text;
  if (digits.size() >= 2 && digits.compare(digits.size() - 2, 2, "\r\n") == 0)
    digits.resize(digits.size() - 2);
  else if (!digits.empty() && digits.back() == '\n')
    digits.pop_back();
  if (digits.size() != InstallNumberDigits || digits.front() == '0') return std::nullopt;
  for (char character : digits)
    if (character < '0' || character > '9') return std::nullopt;
  return digits;
}

std::string DrawInstallNumber() { return std::to_string(SmallestNumber + RandomBits() % NumberCount); }

std::string KeptInstallNumber(const std::vector<std::string>& fileNames) {
  for (const std::string& fileName : fileNames) {
    if (fileName.empty()) continue;
    ForceFolders(ExtractFilePath(fileName));
    if (std::optional<std::string> kept = NumberKeptIn(fileName)) return *kept;
  }
  WriteLog(10, "W", DcmMessages::InstallNumberForRun(fileNames.empty() ? std::string() : fileNames.front()));
  return DrawInstallNumber();
}

std::string GeneratedUidRoot(const std::string& prefix, const std::function<std::string()>& installNumber) {
  const std::string root = MakeUidRoot(prefix);
  return prefix == StartUidPrefix ? root + installNumber() + "." : root;
}
