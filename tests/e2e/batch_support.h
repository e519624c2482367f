// What the end-to-end tests of the batch program share: an install folder with
// the converter and the batch side by side, and readers of what a batch leaves.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "caller/batch_ledger.h"
#include "caller/batch_report.h"
#include "e2e/e2e_support.h"

namespace e2e_batch {

using e2e::TavruneFolder;
using testing_support::ReadFileText;
using testing_support::WriteFileText;


using e2e::TavruneFolder;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

inline constexpr const char* SavingDoneLine = "Saving DICOM file done";

// The batch program is a Linux one: it starts the converter itself, with no
// launcher, so these tests do not run against the Windows build.
inline bool UnderALauncher() { return std::getenv("TAVRUNE_E2E_LAUNCHER") != nullptr; }

inline std::filesystem::path BatchBinary() { return std::filesystem::path(TAVRUNE_TOOLS_DIR) / "tavrune_batch"; }

// An install folder with the converter and the batch program side by side, the
// log at the level that records every saved file.
struct TBatchFolder {
  TavruneFolder install;
  std::filesystem::path batch = install / "tavrune_batch";

  TBatchFolder() {
    std::filesystem::copy_file(BatchBinary(), batch);
    install.WriteSettings("[Tavrune]\nLogLevel=44\n");
    std::filesystem::create_directory(install / "in");
    std::filesystem::create_directory(install / "out");
  }

  // good sample copies named eye<N>.bmp, then the rows given.
  std::filesystem::path WriteManifest(int good, const std::string& extraRows) const {
    std::string manifest = "source,output,Patient.PatientID,Image.Laterality\n";
    for (int index = 0; index < good; ++index) {
      const auto source = install / "in" / ("eye" + std::to_string(index) + ".bmp");
      std::filesystem::copy_file(e2e::SourceFile("samples/sample.bmp"), source);
      manifest += source.string() + "," + (install / "out").string() + "/,P" + std::to_string(index) + "," +
                  (index % 2 ? "L" : "R") + "\n";
    }
    manifest += extraRows;
    WriteFileText(install / "manifest.csv", manifest);
    return install / "manifest.csv";
  }

  testing_support::ProcessResult Run(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> command{batch.string(), (install / "manifest.csv").string()};
    command.insert(command.end(), options.begin(), options.end());
    return testing_support::RunProcess(command, install.path());
  }

  std::map<int, TReportLine> Report() const { return ReadReport(ReadFileText(install / "manifest.report.csv")); }

  int SavedFiles() const {
    const std::string log = install.LogText();
    int count = 0;
    for (std::size_t at = log.find(SavingDoneLine); at != std::string::npos; at = log.find(SavingDoneLine, at + 1))
      ++count;
    return count;
  }
};

inline std::string SopInstanceUid(const std::filesystem::path& file) {
  auto dump = testing_support::RunShell("dcmdump -q +P 0008,0018 '" + file.string() + "'");
  const std::size_t open = dump.output.find('['), close = dump.output.find(']');
  return open == std::string::npos || close == std::string::npos ? "" : dump.output.substr(open + 1, close - open - 1);
}

inline std::filesystem::path ChangeReportName(const std::filesystem::path& manifest) {
  return manifest.parent_path() / (manifest.stem().string() + ".report.csv");
}

inline std::string PatientId(const std::filesystem::path& file) {
  auto dump = testing_support::RunShell("dcmdump -q +P 0010,0020 '" + file.string() + "'");
  const std::size_t open = dump.output.find('['), close = dump.output.find(']');
  return open == std::string::npos || close == std::string::npos ? "" : dump.output.substr(open + 1, close - open - 1);
}

// Every entry of a folder, hidden ones included, but for the batch's ledger.
inline std::set<std::string> FolderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  names.erase(LedgerFileName);
  return names;
}

inline int StatusCount(const std::string& reportText, const std::string& status, int row) {
  int count = 0;
  const std::string prefix = std::to_string(row) + ",";
  std::size_t at = 0;
  while (at < reportText.size()) {
    const std::size_t end = reportText.find('\n', at);
    const std::string line = reportText.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(prefix, 0) == 0 && line.find("," + status + ",") != std::string::npos) ++count;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

inline pid_t StartBatch(const TBatchFolder& folder) {
  const std::string program = folder.batch.string();
  const std::string manifest = (folder.install / "manifest.csv").string();
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), manifest.c_str(), "--jobs", "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits until the report shows at least count converted rows.
inline bool AwaitConverted(const TBatchFolder& folder, int count) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    int converted = 0;
    if (std::filesystem::exists(folder.install / "manifest.report.csv"))
      for (const auto& [row, line] : folder.Report()) converted += line.status == TRowStatus::Converted ? 1 : 0;
    if (converted >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace e2e_batch
