// tavrune_batch.exe under Wine: it starts Tavrune.exe for each row, two at a
// time, reads the whole Windows exit codes, reports every row, and a second run
// resumes without converting a row twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "wine/wine_support.h"

using testing_support::RunShell;
using wine::TWineFolder;
using wine::WindowsPath;

namespace {

// The ledger every output folder keeps, by the name the batch documents.
constexpr const char* LedgerFileName = ".tavrune-ledger.sqlite";

// Only text that ends in a line feed counts as a line, so an unfinished last line is left out. A
// carriage return before the line feed stays on the line.
std::vector<std::string> ReportLines(const std::filesystem::path& report) {
  std::vector<std::string> lines;
  std::string text = testing_support::ReadFileText(report);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The report's lines for one row and status, such as ("2", "converted").
std::vector<std::string> RowLines(const std::vector<std::string>& lines, const std::string& row,
                                  const std::string& status) {
  std::vector<std::string> found;
  // The search at position 0 is a prefix test, and the comma after the number keeps row 1 from
  // matching row 10. The commas round the status make it match a whole field.
  for (const std::string& line : lines)
    if (line.rfind(row + ",", 0) == 0 && line.find("," + status + ",") != std::string::npos) found.push_back(line);
  return found;
}

// The manifest mixes four cases: an output that is only a folder, so that a.bmp has to become
// a.dcm; an output with its own file name; a file that is no picture; and a row that lacks its
// last two fields. Failed and refused are different outcomes: row 3 is tried and fails, row 4 is
// turned down.
TEST(WindowsBatch, ConvertsGoodRowsReportsBadOnesAndResumes) {
  TWineFolder folder;
  folder.WriteSettings({"[Tavrune]", "LogLevel=10"});
  const std::filesystem::path samples = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples";
  std::filesystem::copy_file(samples / "sample.bmp", folder / "a.bmp");
  std::filesystem::copy_file(samples / "sample.jpg", folder / "b.jpg");
  testing_support::WriteFileText(folder / "broken.bmp", "BM not a picture");
  std::filesystem::create_directory(folder / "out");
  const std::string out = WindowsPath(folder / "out") + "\\";
  testing_support::WriteFileText(
      folder / "manifest.csv",
      "source,output,Patient.PatientID\r\n" + WindowsPath(folder / "a.bmp") + "," + out + ",P1\r\n" +
          WindowsPath(folder / "b.jpg") + "," + out + "b.dcm,P2\r\n" + WindowsPath(folder / "broken.bmp") + "," +
          out + ",P3\r\n" + WindowsPath(folder / "a.bmp") + "\r\n");
  const std::vector<std::string> arguments{WindowsPath(folder / "manifest.csv"), "--jobs", "2", "--tavrune",
                                           folder.WindowsFolder() + "Tavrune.exe"};

  const auto first = wine::RunWindowsProgram("tavrune_batch", arguments);
  EXPECT_EQ(first.exitStatus, 1) << first.output;  // a row failed, another was refused
  const auto report = folder / "manifest.report.csv";
  std::vector<std::string> lines = ReportLines(report);
  EXPECT_EQ(RowLines(lines, "1", "converted").size(), 1u) << first.output;
  EXPECT_EQ(RowLines(lines, "2", "converted").size(), 1u) << first.output;
  ASSERT_EQ(RowLines(lines, "3", "failed").size(), 1u) << first.output;
  // 1999 does not fit in 8 bits. Cut to its low byte it would read 207, and this search would miss
  // it.
  EXPECT_NE(RowLines(lines, "3", "failed")[0].find(",1999,"), std::string::npos);
  EXPECT_EQ(RowLines(lines, "4", "refused").size(), 1u);
  std::set<std::string> sopUids;
  for (const char* name : {"a.dcm", "b.dcm"}) {
    // Tag 0008,0018 is the SOP Instance UID, which must differ between any two DICOM objects. The
    // set below holds two entries only if the two dumps differ.
    const auto dump = RunShell("dcmdump -q +P 0008,0018 '" + (folder / "out" / name).string() + "'");
    ASSERT_EQ(dump.exitStatus, 0) << dump.output;
    sopUids.insert(dump.output);
  }
  EXPECT_EQ(sopUids.size(), 2u);

  // Again: the converted rows are skipped, the failed one tried once more.
  const auto second = wine::RunWindowsProgram("tavrune_batch", arguments);
  // Rows 3 and 4 are as bad as before, so the status stays 1 although the good rows are done.
  EXPECT_EQ(second.exitStatus, 1) << second.output;
  // The report keeps the lines of the first run. Rows 1 and 2 must still have a single converted
  // line, while row 3 now has two failed ones.
  lines = ReportLines(report);
  EXPECT_EQ(RowLines(lines, "1", "converted").size(), 1u);
  EXPECT_EQ(RowLines(lines, "2", "converted").size(), 1u);
  EXPECT_EQ(RowLines(lines, "3", "failed").size(), 2u);
  EXPECT_NE(second.output.find("2 skipped"), std::string::npos) << second.output;
}

// Tag 0010,0020 is the Patient ID, and dcmdump prints text values in square brackets, so "[one0]"
// gives one0. Without brackets, as when the file cannot be read, the result is empty and the
// caller's comparison fails.
std::string PatientIdOf(const std::filesystem::path& file) {
  const auto dump = RunShell("dcmdump -q +P 0010,0020 '" + file.string() + "'");
  const std::size_t open = dump.output.find('['), close = dump.output.find(']');
  return open == std::string::npos || close == std::string::npos ? "" : dump.output.substr(open + 1, close - open - 1);
}

// Two batches whose sources share file names, started at once into one folder:
// every row ends in a file of its own with its own patient, each report names
// it, and nothing else is left in the folder.
TEST(WindowsBatch, TwoBatchesSharingFileNamesIntoOneFolderReplaceNothing) {
  TWineFolder folder;
  folder.WriteSettings({"[Tavrune]", "LogLevel=10"});
  const std::filesystem::path samples = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples";
  const std::string out = WindowsPath(folder / "out") + "\\";  // made by the batch
  const std::string launch = wine::WindowsBuild().string() + "/tavrune_batch.exe";
  // The brackets put both launches and the wait into one subshell, because a shell can wait only
  // for jobs that it started itself.
  std::string script = "cd '" + folder.path().string() + "' && (";
  for (const char* part : {"one", "two"}) {
    std::string manifest = "source,output,Patient.PatientID\r\n";
    // All the sources are called od.bmp or os.bmp and differ only in their folder, so twelve rows
    // from two processes compete for the names od.dcm and os.dcm. The rows run through the
    // patients once for each eye: 1 to 3 are od, 4 to 6 are os.
    for (const char* eye : {"od", "os"}) {
      for (int patient = 0; patient < 3; ++patient) {
        const std::string name = std::string(part) + std::to_string(patient);
        std::filesystem::create_directories(folder / name);
        std::filesystem::copy_file(samples / "sample.bmp", folder / name / (std::string(eye) + ".bmp"));
        manifest += WindowsPath(folder / name / (std::string(eye) + ".bmp")) + "," + out + "," + name + "\r\n";
      }
    }
    testing_support::WriteFileText(folder / (std::string(part) + ".csv"), manifest);
    // The trailing ampersand lets the second batch start while the first is still running.
    script += "wine '" + launch + "' '" + WindowsPath(folder / (std::string(part) + ".csv")) +
              "' --jobs 2 --tavrune '" + folder.WindowsFolder() + "Tavrune.exe' & ";
  }
  const auto run = RunShell(script + "wait)");
  // Shared by both batches, so a name used once in each of them is caught as well as a repeat
  // inside one.
  std::set<std::string> outputs;
  for (const char* part : {"one", "two"}) {
    const std::vector<std::string> lines = ReportLines(folder / (std::string(part) + ".report.csv"));
    for (int row = 1; row <= 6; ++row) {
      const std::vector<std::string> converted = RowLines(lines, std::to_string(row), "converted");
      ASSERT_EQ(converted.size(), 1u) << part << " row " << row << "\n" << run.output;
      // ...,converted,1000,Z:\...\out\od.dcm, : the output is the fifth field
      const std::size_t outputAt = converted[0].find(",1000,") + 6;
      // The field is read up to the next comma, so an output path that itself held a comma would
      // be cut short here.
      const std::string windowsOutput = converted[0].substr(outputAt, converted[0].find(',', outputAt) - outputAt);
      // The report holds a Windows path. Only the file name is kept, to look the file up from the
      // Linux side.
      const std::string name = windowsOutput.substr(windowsOutput.rfind('\\') + 1);
      EXPECT_TRUE(outputs.insert(name).second) << "two rows name " << name;
      // The row number gives the patient back: row 5 is (5 - 1) % 3 = 1, so in the first batch the
      // file must belong to one1. A file overwritten by another row's picture would show the wrong
      // patient.
      EXPECT_EQ(PatientIdOf(folder / "out" / name), std::string(part) + std::to_string((row - 1) % 3)) << name;
    }
  }
  std::vector<std::string> entries;
  // Subfolders and their contents count too, so a temporary file or folder left behind pushes the
  // total above the 12 pictures of 2 batches with 6 rows each.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "out"))
    if (entry.path().filename() != LedgerFileName) entries.push_back(entry.path().lexically_relative(folder / "out").string());
  EXPECT_EQ(entries.size(), 12u) << testing::PrintToString(entries) << "\n" << run.output;
}

// After a whole run, the manifest's rows again in another order and split into
// two parts with reports of their own: every row is skipped with the file it
// got, and nothing is converted twice.
TEST(WindowsBatch, ReorderedAndSplitManifestsConvertNothingTwice) {
  TWineFolder folder;
  folder.WriteSettings({"[Tavrune]", "LogLevel=10"});
  const std::filesystem::path samples = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples";
  const std::string out = WindowsPath(folder / "out") + "\\";
  // Each row's text is built once and reused, so the later manifests differ from the first only in
  // which rows they hold and in what order.
  std::vector<std::string> rows;
  for (int index = 0; index < 4; ++index) {
    const auto source = folder / ("eye" + std::to_string(index) + ".bmp");
    std::filesystem::copy_file(samples / "sample.bmp", source);
    rows.push_back(WindowsPath(source) + "," + out + ",P" + std::to_string(index) + "\r\n");
  }
  const std::string header = "source,output,Patient.PatientID\r\n";
  // The report takes its name from the manifest, so each name used below starts without a report
  // from an earlier run.
  auto run = [&](const std::string& name, const std::vector<int>& order) {
    std::string manifest = header;
    for (int index : order) manifest += rows[static_cast<std::size_t>(index)];
    testing_support::WriteFileText(folder / (name + ".csv"), manifest);
    return wine::RunWindowsProgram("tavrune_batch", {WindowsPath(folder / (name + ".csv")), "--jobs", "2", "--tavrune",
                                                     folder.WindowsFolder() + "Tavrune.exe"});
  };
  // This run has to succeed completely, since the runs below expect to find all four pictures
  // already made.
  const auto first = run("whole", {0, 1, 2, 3});
  ASSERT_EQ(first.exitStatus, 0) << first.output;
  for (const auto& [name, order] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"reordered", {3, 2, 1, 0}}, {"part1", {1, 0}}, {"part2", {3, 2}}}) {
    const auto again = run(name, order);
    // A run in which all rows are skipped counts as a success.
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    const std::vector<std::string> lines = ReportLines(folder / (name + ".report.csv"));
    // Report rows count from 1 in the order of their own manifest. In part2, row 2 is order[1] =
    // 2, so its line must name eye2.dcm and not the second file of the first run.
    for (std::size_t row = 1; row <= order.size(); ++row) {
      const std::vector<std::string> skipped = RowLines(lines, std::to_string(row), "skipped");
      ASSERT_EQ(skipped.size(), 1u) << name << " row " << row << "\n" << again.output;
      // The file the first run gave the row's picture.
      const std::string eye = "eye" + std::to_string(order[row - 1]);
      EXPECT_NE(skipped[0].find(out + eye + ".dcm"), std::string::npos) << skipped[0];
    }
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
    names.insert(entry.path().filename().string());
  // The whole folder is compared, so a picture converted again under a new name would show up as
  // an extra entry.
  EXPECT_EQ(names, (std::set<std::string>{"eye0.dcm", "eye1.dcm", "eye2.dcm", "eye3.dcm", LedgerFileName}));
}

}  // namespace
