// README's recipe for several hosts, run as written: the manifest split into 12
// parts, converted by 2 installs standing in for hosts (each in a network
// namespace of its own where the system allows it) through GNU parallel, and
// again as the Slurm array's script; the reports merged. Every row is accounted
// for once, no file is replaced and no UID repeats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::RunShell;
using testing_support::WriteFileText;

constexpr int RowCount = 24;
const char* const Hosts[] = {"host1", "host2"};

// The indented blocks of README's paragraph on several hosts, in order, without
// their indent: the parallel recipe, the Slurm script, the merge.
std::vector<std::string> RecipeBlocks() {
  std::istringstream readme(ReadFileText(e2e::SourceFile("README.md")));
  std::vector<std::string> blocks;
  std::string line;
  bool inside = false, inBlock = false;
  while (std::getline(readme, line)) {
    if (line.rfind("**Several hosts.**", 0) == 0) inside = true;
    if (!inside) continue;
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("    ", 0) == 0) {
      if (!inBlock) blocks.emplace_back();
      blocks.back() += line.substr(4) + "\n";
      inBlock = true;
    } else if (!line.empty()) {
      inBlock = false;
    }
  }
  return blocks;
}

// Where the recipe ran: the shared folder, and one install per host.
struct TSite {
  testing_support::TempDir root;
  fs::path shared = root / "migration";
  fs::path out = root / "import";

  TSite() {
    fs::create_directories(shared);
    fs::create_directories(out);
    for (const char* host : Hosts) {
      const fs::path bin = root / host / "bin";
      fs::create_directories(bin);
      fs::copy_file(TAVRUNE_BINARY, bin / "Tavrune");
      fs::copy_file(fs::path(TAVRUNE_TOOLS_DIR) / "tavrune_batch", bin / "tavrune_batch");
    }
    // Sources of every two rows share their file names, all into one folder.
    std::string manifest = "source,output,Patient.PatientID,Image.Laterality\n";
    for (int row = 0; row < RowCount; ++row) {
      const fs::path folder = root / "archive" / std::to_string(row / 2);
      fs::create_directories(folder);
      const fs::path source = folder / (row % 2 ? "os.jpg" : "od.jpg");
      fs::copy_file(e2e::SourceFile("samples/sample.jpg"), source);
      manifest += source.string() + "," + out.string() + "/,P" + std::to_string(row) + "," + (row % 2 ? "L" : "R") + "\n";
    }
    WriteFileText(shared / "manifest.csv", manifest);
    // A file another program put there before: kept as it is.
    WriteFileText(out / "od.dcm", "not ours");
  }

  // Runs a command on a host: its install first in PATH, a network namespace of
  // its own where root may make one (so not even the host-wide UID lock is shared).
  std::string OnHost(const std::string& host, const std::string& command) const {
    const bool ownNetwork = RunShell("unshare -n true").exitStatus == 0;
    return std::string("PATH='") + (root / host / "bin").string() + "':\"$PATH\" " + (ownNetwork ? "unshare -n " : "") +
           "sh -c '" + command + "'";
  }

  // A stand-in for ssh that parallel calls as "ssh HOST -- COMMAND". Like sshd it
  // gives the command a login shell in SHELL: parallel's remote side runs the
  // job through it, and does nothing at all (and still succeeds) without one,
  // which is what a CI runner's environment looks like.
  fs::path WriteFakeSsh() const {
    const fs::path ssh = root / "ssh";
    WriteFileText(ssh, "#!/bin/sh\nhost=$1; shift\n[ \"$1\" = -- ] && shift\n"
                       "SHELL=/bin/sh PATH=\"" + root.path().string() + "/$host/bin:$PATH\" exec " +
                           (RunShell("unshare -n true").exitStatus == 0 ? "unshare -n " : "") + "sh -c \"$*\"\n");
    fs::permissions(ssh, fs::perms::owner_all);
    return ssh;
  }
};

// The merged report read by Python's csv module: every line as its fields.
std::vector<std::map<std::string, std::string>> ReadMerged(const fs::path& merged) {
  const auto read = RunShell("/usr/bin/python3 '" + e2e::SourceFile("tests/e2e/csv_lines.py").string() + "' '" +
                             merged.string() + "'");
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  std::vector<std::map<std::string, std::string>> lines;
  std::istringstream text(read.output);
  std::string line;
  while (std::getline(text, line)) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields[field.substr(0, field.find('='))] = field.substr(field.find('=') + 1);
    lines.push_back(fields);
  }
  return lines;
}

// Every row converted once, every file its row's, no UID twice, the foreign file kept.
void ExpectEveryRowOnce(const TSite& site) {
  // One header: the reports' own, after the column that names the report.
  const std::string merged = ReadFileText(site.shared / "merged.csv");
  const std::string reportText = ReadFileText(site.shared / "reports" / "0000.report.csv");
  const std::string header = reportText.substr(0, reportText.find('\n') + 1);
  ASSERT_NE(header.find("source"), std::string::npos) << header;
  EXPECT_EQ(merged.rfind("report," + header, 0), 0u) << merged.substr(0, 120);
  EXPECT_EQ(merged.find(header, header.size()), std::string::npos) << "a second header";

  // The last line of each row of each part tells.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> last;
  for (const auto& line : ReadMerged(site.shared / "merged.csv")) last[{line.at("report"), line.at("row")}] = line;
  std::set<std::string> parts, sources, outputs;
  for (const auto& [key, line] : last) {
    parts.insert(key.first);
    EXPECT_EQ(line.at("status"), "converted") << line.at("source") << ": " << line.at("messages");
    EXPECT_TRUE(sources.insert(line.at("source")).second) << "converted twice: " << line.at("source");
    EXPECT_TRUE(outputs.insert(line.at("output")).second) << "one file for two rows: " << line.at("output");
  }
  EXPECT_EQ(parts.size(), 12u);
  EXPECT_EQ(sources.size(), static_cast<std::size_t>(RowCount));

  EXPECT_EQ(ReadFileText(site.out / "od.dcm"), "not ours");
  const auto summary = RunShell("cd '" + site.out.string() + "' && mkdir ../ours && mv $(ls | grep -vx od.dcm) ../ours/ && "
                                "/usr/bin/python3 '" + e2e::SourceFile("tests/e2e/uid_summary.py").string() + "' ../ours");
  ASSERT_EQ(summary.exitStatus, 0) << summary.output;
  std::set<std::string> uids, patients;
  std::istringstream files(summary.output);
  std::string file;
  int count = 0;
  while (std::getline(files, file)) {
    ++count;
    std::istringstream fields(file);
    std::string name, sop, metaSop, study, series, patient;
    std::getline(fields, name, '\t');
    std::getline(fields, sop, '\t');
    std::getline(fields, metaSop, '\t');
    std::getline(fields, study, '\t');
    std::getline(fields, series, '\t');
    std::getline(fields, patient, '\t');
    for (const std::string& uid : {sop, study, series}) EXPECT_TRUE(uids.insert(uid).second) << "repeated: " << uid;
    EXPECT_TRUE(patients.insert(patient).second) << "two files of " << patient;
  }
  EXPECT_EQ(count, RowCount);
  EXPECT_EQ(patients.size(), static_cast<std::size_t>(RowCount));
}

class SeveralHosts : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TAVRUNE_E2E_LAUNCHER") != nullptr) GTEST_SKIP() << "the batch program is a Linux one here";
    blocks_ = RecipeBlocks();
    ASSERT_EQ(blocks_.size(), 3u) << "README's recipe: the parallel commands, the Slurm script, the merge";
  }

  // The recipe's commands in the site's shared folder instead of /shared/migration.
  std::string InSite(std::string commands) const {
    const std::string written = "/shared/migration";
    const std::size_t at = commands.find(written);
    if (at != std::string::npos) commands.replace(at, written.size(), site_.shared.string());
    return commands;
  }

  void Merge() const {
    WriteFileText(site_.root / "merge.sh", blocks_[2]);
    const auto merge =
        RunShell("cd '" + site_.shared.string() + "' && bash -e '" + (site_.root / "merge.sh").string() + "' 2>&1");
    ASSERT_EQ(merge.exitStatus, 0) << merge.output;
  }

  std::vector<std::string> blocks_;
  TSite site_;
};

TEST_F(SeveralHosts, ParallelRecipeConvertsEveryRowOnce) {
  const fs::path ssh = site_.WriteFakeSsh();
  WriteFileText(site_.root / "recipe.sh", InSite(blocks_[0]));
  const auto run = RunShell("cd '" + site_.shared.string() + "' && PARALLEL_SSH='" + ssh.string() + "' HOME='" +
                            site_.root.path().string() + "' bash -e '" + (site_.root / "recipe.sh").string() + "' 2>&1");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  Merge();
  ExpectEveryRowOnce(site_);
}

TEST_F(SeveralHosts, SlurmArrayScriptConvertsEveryRowOnce) {
  const std::string& parallelBlock = blocks_[0];
  // The split every way shares: the parallel block up to its parallel call.
  WriteFileText(site_.root / "split.sh", InSite(parallelBlock.substr(0, parallelBlock.find("parallel "))));
  const auto split =
      RunShell("cd '" + site_.shared.string() + "' && bash -e '" + (site_.root / "split.sh").string() + "' 2>&1");
  ASSERT_EQ(split.exitStatus, 0) << split.output;
  WriteFileText(site_.shared / "convert.sh", blocks_[1]);
  // Slurm runs the array's tasks on the hosts as they come free: here two at a time.
  std::string tasks = "cd '" + site_.shared.string() + "'\n";
  for (int task = 0; task < 12; ++task)
    tasks += "SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " " + site_.OnHost(Hosts[task % 2], "sh convert.sh") +
             " &\n" + (task % 2 ? "wait\n" : "");
  WriteFileText(site_.root / "array.sh", tasks);
  const auto run = RunShell("bash -e '" + (site_.root / "array.sh").string() + "' 2>&1");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  Merge();
  ExpectEveryRowOnce(site_);
}

}  // namespace
