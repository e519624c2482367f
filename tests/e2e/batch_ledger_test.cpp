// The batch's ledger with the real converter: rows are known by what they
// convert, so manifests edited, reordered, split or merged convert nothing twice;
// a run killed at any step is taken up without a second conversion and without
// leaving anything of its own behind; every manifest line and every failure is
// accounted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "caller/manifest.h"
#include "e2e/batch_support.h"

namespace {

using namespace e2e_batch;

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The source each row of a report converted into which file, by the row's last line.
std::map<std::string, std::pair<TRowStatus, std::string>> OutcomeBySource(const std::filesystem::path& report) {
  std::map<std::string, std::pair<TRowStatus, std::string>> outcomes;
  for (const auto& [row, line] : ReadReport(ReadFileText(report))) outcomes[line.source] = {line.status, line.output};
  return outcomes;
}

struct TManifestEdit {
  const char* name;
  std::vector<std::vector<int>> parts;  // each part: the first run's rows (from 0) it holds, in its order
  int newRows;                          // rows of pictures never converted, added to the last part
};

// After a whole first run, the manifest is edited and run again as one or more
// manifests: each picture of the first run is reported skipped with the file it
// got then, only the new pictures are converted, and no file is added twice.
TEST(BatchLedger, EditedManifestsNeverConvertAPictureTwice) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  const TManifestEdit edits[] = {
      {"a row removed", {{0, 1, 3, 4, 5}}, 0},
      {"reordered", {{5, 4, 3, 2, 1, 0}}, 0},
      {"split in two parts", {{0, 1, 2}, {3, 4, 5}}, 0},
      {"merged with new rows", {{2, 0}, {1, 3, 4, 5}}, 2},
  };
  constexpr int FirstRows = 6;
  for (const TManifestEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    TBatchFolder folder;
    folder.WriteManifest(FirstRows, "");
    ASSERT_EQ(folder.Run({"--jobs", "2"}).exitStatus, 0);
    const auto first = OutcomeBySource(folder.install / "manifest.report.csv");
    const std::vector<std::string> lines = TextLines(ReadFileText(folder.install / "manifest.csv"));
    for (std::size_t part = 0; part < edit.parts.size(); ++part) {
      std::string text = lines[0] + "\n";
      for (int row : edit.parts[part]) text += lines[static_cast<std::size_t>(row) + 1] + "\n";
      for (int added = 0; part + 1 == edit.parts.size() && added < edit.newRows; ++added) {
        const auto source = folder.install / "in" / ("new" + std::to_string(added) + ".bmp");
        std::filesystem::copy_file(e2e::SourceFile("samples/sample.bmp"), source);
        text += source.string() + "," + (folder.install / "out").string() + "/,N" + std::to_string(added) + ",R\n";
      }
      const auto manifest = folder.install / ("part" + std::to_string(part) + ".csv");
      WriteFileText(manifest, text);
      const auto again = testing_support::RunProcess({folder.batch.string(), manifest.string(), "--jobs", "2"},
                                                     folder.install.path());
      EXPECT_EQ(again.exitStatus, 0) << again.output;
      for (const auto& [source, outcome] : OutcomeBySource(ChangeReportName(manifest))) {
        auto earlier = first.find(source);
        if (earlier == first.end()) {
          EXPECT_EQ(outcome.first, TRowStatus::Converted) << source;
          continue;
        }
        EXPECT_EQ(outcome.first, TRowStatus::Skipped) << source;
        EXPECT_EQ(outcome.second, earlier->second.second) << source;  // the file it got the first time
      }
    }
    EXPECT_EQ(folder.SavedFiles(), FirstRows + edit.newRows);
    EXPECT_EQ(FolderNames(folder.install / "out").size(), static_cast<std::size_t>(FirstRows + edit.newRows));
  }
}

// A picture converted again into another folder, or with other attributes, is
// another conversion; the same picture into the same folder is not, whether an
// earlier run or an earlier row of the same manifest made it.
TEST(BatchLedger, OnlyTheSamePictureIntoTheSameFolderWithTheSameAttributesIsSkipped) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  folder.WriteManifest(1, "");
  ASSERT_EQ(folder.Run().exitStatus, 0);
  const auto source = folder.install / "in" / "eye0.bmp";
  const std::string out = (folder.install / "out").string() + "/";
  const auto other = folder.install / "other";
  WriteFileText(folder.install / "manifest.csv",
                "source,output,Patient.PatientID,Image.Laterality\n" + source.string() + "," + out + ",P0,R\n" +
                    source.string() + "," + other.string() + "/,P0,R\n" + source.string() + "," + out + ",P0,L\n" +
                    source.string() + "," + other.string() + "/,P0,R\n");  // row 2 again
  const auto result = folder.Run();
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  const auto report = folder.Report();
  EXPECT_EQ(report.at(1).status, TRowStatus::Skipped);
  EXPECT_EQ(report.at(2).status, TRowStatus::Converted);
  EXPECT_EQ(report.at(3).status, TRowStatus::Converted);
  EXPECT_EQ(report.at(4).status, TRowStatus::Skipped);
  EXPECT_EQ(report.at(4).messages, "the same picture, output and attributes as row 2");
  EXPECT_EQ(folder.SavedFiles(), 3);
  // A picture changed since is converted anew, by each of its rows.
  std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::seconds(5));
  EXPECT_EQ(folder.Run().exitStatus, 0);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(folder.Report().at(row).status, TRowStatus::Converted) << row;
  EXPECT_EQ(folder.SavedFiles(), 6);
}

// A batch killed part-way; before the resume one of the rows it converted is
// taken out of the manifest, so every later row stands one place up. The resume
// converts only what was not converted: each patient has one file.
TEST(BatchLedger, ARowRemovedBeforeTheResumeIsNoReasonToConvertAgain) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  constexpr int Rows = 16;
  TBatchFolder folder;
  folder.WriteManifest(Rows, "");
  const pid_t batch = StartBatch(folder);
  ASSERT_GT(batch, 0);
  ASSERT_TRUE(AwaitConverted(folder, 3));
  kill(batch, SIGKILL);
  e2e::WaitForExit(batch);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // children of a killed batch are gone by now
  int removed = 0;
  for (const auto& [row, line] : folder.Report())
    if (line.status == TRowStatus::Converted && removed == 0) removed = row;
  ASSERT_GT(removed, 0);
  std::vector<std::string> lines = TextLines(ReadFileText(folder.install / "manifest.csv"));
  lines.erase(lines.begin() + removed);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFileText(folder.install / "manifest.csv", text);

  const auto resumed = folder.Run({"--jobs", "2"});
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.output;
  EXPECT_LE(folder.SavedFiles(), Rows);
  std::set<std::string> patients, uids;
  const auto names = FolderNames(folder.install / "out");
  for (const std::string& name : names) {
    EXPECT_TRUE(patients.insert(PatientId(folder.install / "out" / name)).second) << name << " repeats a patient";
    uids.insert(SopInstanceUid(folder.install / "out" / name));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(Rows));
  EXPECT_EQ(uids.size(), static_cast<std::size_t>(Rows));
}

// What a batch killed at each step of a row's hand-over leaves, as the ledger
// and the staging folder show it, and what the next run makes of it.
struct TKilledStep {
  const char* name;
  const char* state;     // the ledger's state of the row
  bool finished;         // the converter finished the staged file
  bool handedOver;       // the file has its final name too
  bool temporary;        // the converter's temporary file is in the staging
  TRowStatus expected;   // the row's status in the next run
  bool convertedAgain;
};

void PlantKilledStep(const TBatchFolder& folder, const TKilledStep& step, const std::filesystem::path& staging) {
  const auto out = folder.install / "out";
  const auto final = out / "eye0.dcm";
  std::filesystem::create_directory(staging);
  if (step.temporary) WriteFileText(staging / ".tavrune-0123.tmp", std::string(4u << 20, 'x'));
  if (step.finished && step.handedOver) std::filesystem::create_hard_link(final, staging / "eye0.dcm");
  if (step.finished && !step.handedOver) std::filesystem::rename(final, staging / "eye0.dcm");
  if (!step.finished) std::filesystem::remove(final);
  const std::string staged = (staging / "eye0.dcm").string();
  const auto update = testing_support::RunShell(
      "sqlite3 '" + (out / LedgerFileName).string() + "' \"UPDATE conversions SET state='" + step.state +
      "', output='" + (std::string(step.state) == "started" ? staged : final.string()) + "', staged='" + staged +
      "' WHERE source LIKE '%eye0.bmp'\"");
  ASSERT_EQ(update.exitStatus, 0) << update.output;
}

TEST(BatchLedger, ARunKilledAtAnyStepOfAHandOverIsTakenUpWithoutASecondConversion) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  const TKilledStep steps[] = {
      {"killed during the conversion", "started", false, false, true, TRowStatus::Converted, true},
      {"killed after the conversion, before the hand-over", "started", true, false, false, TRowStatus::Converted,
       false},
      {"killed after the hand-over, before its record", "started", true, true, false, TRowStatus::Converted, false},
      {"killed after the record, before the staging went", "converted", true, true, false, TRowStatus::Skipped, false},
  };
  for (const TKilledStep& step : steps) {
    SCOPED_TRACE(step.name);
    TBatchFolder folder;
    folder.WriteManifest(2, "");
    ASSERT_EQ(folder.Run().exitStatus, 0);
    const auto staging = folder.install / "out" / ".tavrune-batch-00000000000000aa";
    PlantKilledStep(folder, step, staging);

    const auto resumed = folder.Run();
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.output;
    const TReportLine row = folder.Report().at(1);
    EXPECT_EQ(row.status, step.expected) << row.messages;
    EXPECT_EQ(row.output, (folder.install / "out" / "eye0.dcm").string());
    EXPECT_EQ(folder.SavedFiles(), step.convertedAgain ? 3 : 2);
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_EQ(FolderNames(folder.install / "out"), (std::set<std::string>{"eye0.dcm", "eye1.dcm"}));
    EXPECT_EQ(PatientId(folder.install / "out" / "eye0.dcm"), "P0");
    // What was left in the staging and not taken over is named in the run's output.
    EXPECT_EQ(resumed.output.find("removed 1 file(s)") != std::string::npos, step.temporary || step.expected ==
                                                                                                  TRowStatus::Skipped)
        << resumed.output;
  }
}

// Failures whose converter lines name no file (a source of a type the
// converter does not take) and failures whose reason names the file (a broken
// JPEG stream), among good rows: at one conversion at a time and at two, each
// failed row carries the converter's own reason.
TEST(BatchReasons, EveryFailedRowHasItsReasonAtAnyJobs) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TBatchFolder folder;
    std::string rows;
    for (int index = 0; index < 8; ++index) {
      const auto broken = folder.install / "in" / ("broken" + std::to_string(index) + (index % 2 ? ".jpg" : ".xyz"));
      WriteFileText(broken, std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + "no picture follows");
      rows += broken.string() + "," + (folder.install / "out").string() + "/,B" + std::to_string(index) + ",R\n";
    }
    const auto manifest = folder.WriteManifest(8, "");
    WriteFileText(manifest, ReadFileText(manifest) + rows);
    const auto result = folder.Run({"--jobs", jobs});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    int failed = 0;
    for (const auto& [row, line] : folder.Report()) {
      if (row <= 8) {
        EXPECT_EQ(line.status, TRowStatus::Converted) << row;
        continue;
      }
      ++failed;
      EXPECT_EQ(line.status, TRowStatus::Failed) << row;
      const bool jpeg = line.source.ends_with(".jpg");
      EXPECT_NE(line.messages.find(jpeg ? "W: JPEG source(" + line.source + ") not readable : "
                                        : std::string("E: Image type [.xyz] not supported")),
                std::string::npos)
          << row << ": " << line.messages;
    }
    EXPECT_EQ(failed, 8);
    EXPECT_EQ(folder.SavedFiles(), 8);
  }
}

// Each line of a manifest ends as one line of the report with its number: rows
// converted, a blank line, a quote never closed and the rows after it; the
// summary beside the report counts them all.
TEST(BatchLines, EveryLineOfTheManifestIsAccountedFor) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  const auto manifest = folder.WriteManifest(3, "");
  const std::string source = (folder.install / "in" / "eye0.bmp").string();
  const std::string out = (folder.install / "out").string();
  WriteFileText(manifest, ReadFileText(manifest) + "\n" + source + "," + out + "/broken.dcm,\"P9,R\n" + source +
                              "," + out + "/after.dcm,PA,L\n" + source + ",,PN,L\n");
  const auto result = folder.Run();
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  // The last status of each manifest line.
  std::map<int, std::string> lastStatus;
  for (const auto& record : ParseCsv(ReadFileText(folder.install / "manifest.report.csv"))) {
    if (record.size() == ReportHeader().size() && record[1] != "line") lastStatus[std::stoi(record[1])] = record[3];
  }
  const std::map<int, std::string> expected = {{2, "converted"}, {3, "converted"}, {4, "converted"},
                                               {5, "skipped"},   {6, "refused"},   {7, "converted"},
                                               {8, "refused"}};
  EXPECT_EQ(lastStatus, expected);
  const std::string summary = ReadFileText(folder.install / "manifest.report.summary.txt");
  for (const char* count : {"converted: 4\n", "skipped: 1\n", "failed: 0\n", "refused: 2\n", "interrupted: no\n"})
    EXPECT_NE(summary.find(count), std::string::npos) << count << " in\n" << summary;
  EXPECT_NE(summary.find("conversions per second: "), std::string::npos) << summary;
  EXPECT_NE(result.output.find("summary in " + (folder.install / "manifest.report.summary.txt").string()),
            std::string::npos)
      << result.output;
}

}  // namespace
