// The batch converter over a manifest with the real converter: every good row
// converted once with UIDs of its own, every bad row reported, and an
// interrupted batch taken up again without converting a row twice.
#include <gtest/gtest.h>

#include <signal.h>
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
#include "e2e/batch_support.h"
#include "e2e/e2e_support.h"

namespace {

using namespace e2e_batch;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

TEST(Batch, ConvertsGoodRowsAndReportsEveryBadOne) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  const auto broken = folder.install / "in" / "broken.png";
  WriteFileText(broken, "not a picture at all");
  const std::string out = (folder.install / "out").string() + "/";
  folder.WriteManifest(6, broken.string() + "," + out + ",PB,R\n" +                      // row 7
                              (folder.install / "in" / "missing.bmp").string() + "," + out + ",PM,R\n" +  // 8
                              (folder.install / "in" / "eye0.bmp").string() + "," + out + "\n" +  // 9: short
                              (folder.install / "in" / "eye1.bmp").string() + ",,PN,L\n");        // 10: no output
  const auto result = folder.Run({"--jobs", "2"});
  EXPECT_EQ(result.exitStatus, 1) << result.output;

  const std::map<int, TReportLine> report = folder.Report();
  ASSERT_EQ(report.size(), 10u);
  std::set<std::string> uids;
  for (int row = 1; row <= 6; ++row) {
    const TReportLine& line = report.at(row);
    EXPECT_EQ(line.status, TRowStatus::Converted) << row << " " << line.messages;
    EXPECT_EQ(line.exitCode, e2e::StatusConverted);
    EXPECT_EQ(line.output, out + "eye" + std::to_string(row - 1) + ".dcm");
    uids.insert(SopInstanceUid(line.output));
  }
  EXPECT_EQ(uids.size(), 6u);
  EXPECT_FALSE(uids.count(""));
  EXPECT_EQ(report.at(7).status, TRowStatus::Failed);
  EXPECT_EQ(report.at(7).exitCode, e2e::StatusFailed);
  EXPECT_NE(report.at(7).messages.find("broken.png"), std::string::npos) << report.at(7).messages;
  // The reader's own reason travels to the row.
  EXPECT_NE(report.at(7).messages.find("broken.png) not loaded : Cannot load image. Invalid or unexpected PNG image format."),
            std::string::npos)
      << report.at(7).messages;
  EXPECT_EQ(report.at(8).status, TRowStatus::Failed);
  EXPECT_NE(report.at(8).messages.find("W: ESFile(" + (folder.install / "in" / "missing.bmp").string() + ") not exists"),
            std::string::npos)
      << report.at(8).messages;
  EXPECT_EQ(report.at(9).status, TRowStatus::Refused);
  EXPECT_EQ(report.at(9).messages, "2 fields where the header has 4");
  EXPECT_EQ(report.at(10).status, TRowStatus::Refused);
  EXPECT_EQ(report.at(10).messages, "no output");
  EXPECT_EQ(folder.SavedFiles(), 6);
  EXPECT_NE(result.output.find("6 converted, 2 failed, 2 refused"), std::string::npos) << result.output;

  // Again: nothing converted is converted twice; the failed rows are tried anew.
  const auto again = folder.Run({"--jobs", "2"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(folder.SavedFiles(), 6);
  EXPECT_NE(again.output.find("0 converted, 2 failed, 2 refused, 6 skipped"), std::string::npos) << again.output;
}

TEST(Batch, UnusableManifestRunsNothing) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  WriteFileText(folder.install / "manifest.csv", "file,output\n/a.bmp,/a.dcm\n");
  auto result = folder.Run();
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.output.find("no \"source\" column"), std::string::npos) << result.output;
  std::filesystem::remove(folder.install / "manifest.csv");
  result = folder.Run();
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.output.find("cannot read the manifest"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(folder.install / "manifest.report.csv"));
}

// An interrupt finishes the conversions under way and leaves the report whole;
// a kill leaves no conversion running. Either way the next run converts each
// remaining row once and no row twice.
TEST(Batch, TakesUpAnInterruptedBatchWithoutConvertingARowTwice) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  constexpr int Rows = 24;
  for (int signal : {SIGINT, SIGKILL}) {
    TBatchFolder folder;
    folder.WriteManifest(Rows, "");
    const pid_t batch = StartBatch(folder);
    ASSERT_GT(batch, 0);
    ASSERT_TRUE(AwaitConverted(folder, 3));
    kill(batch, signal);
    const int status = e2e::WaitForExit(batch);
    if (signal == SIGINT) {
      EXPECT_EQ(status, 130);
      const std::string text = ReadFileText(folder.install / "manifest.report.csv");
      for (int row = 1; row <= Rows; ++row)  // every row started was also ended
        EXPECT_EQ(StatusCount(text, "started", row), StatusCount(text, "converted", row) + StatusCount(text, "failed", row))
            << row;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // children of a killed batch are gone by now
    const int savedBefore = folder.SavedFiles();
    EXPECT_LT(savedBefore, Rows) << "the batch ended before it could be interrupted";

    const auto resumed = folder.Run({"--jobs", "2"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.output;
    // A killed conversion may have put its file in place just before its last
    // log line; the next run finds the file and does not convert the row again.
    if (signal == SIGINT)
      EXPECT_EQ(folder.SavedFiles(), Rows);
    else
      EXPECT_LE(folder.SavedFiles(), Rows);
    // Rows converted before are skipped, with the file they got then.
    std::set<std::string> uids;
    for (const auto& [row, line] : folder.Report()) {
      EXPECT_TRUE(line.status == TRowStatus::Converted || line.status == TRowStatus::Skipped) << row;
      uids.insert(SopInstanceUid(line.output));
    }
    EXPECT_EQ(uids.size(), static_cast<std::size_t>(Rows));
    EXPECT_EQ(FolderNames(folder.install / "out").size(), static_cast<std::size_t>(Rows));
  }
}

// Two parts of one archive whose sources share file names (a folder per
// patient, each with od.bmp and os.bmp) go into one output folder, one after the
// other and then two at once: every row gets a file of its own holding its own
// patient, each report names that file, and a file already there stays as it was.
TEST(Batch, PartsSharingFileNamesNeverReplaceEachOthersFiles) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  const auto out = folder.install / "out";
  WriteFileText(out / "od.dcm", "a file nobody asked to replace");
  auto writePart = [&](const std::string& name, int firstPatient, int patients) {
    std::string manifest = "source,output,Patient.PatientID\n";
    for (int patient = firstPatient; patient < firstPatient + patients; ++patient) {
      const auto patientFolder = folder.install / "in" / ("p" + std::to_string(patient));
      std::filesystem::create_directories(patientFolder);
      for (const char* eye : {"od", "os"}) {
        std::filesystem::copy_file(e2e::SourceFile("samples/sample.bmp"), patientFolder / (std::string(eye) + ".bmp"));
        manifest += (patientFolder / (std::string(eye) + ".bmp")).string() + "," + out.string() + "/,P" +
                    std::to_string(patient) + "\n";
      }
    }
    WriteFileText(folder.install / name, manifest);
    return folder.install / name;
  };
  const auto first = writePart("first.csv", 0, 2), second = writePart("second.csv", 2, 2);
  const auto third = writePart("third.csv", 4, 3), fourth = writePart("fourth.csv", 7, 3);
  auto run = [&](const std::filesystem::path& manifest) {
    return testing_support::RunProcess({folder.batch.string(), manifest.string(), "--jobs", "2"}, folder.install.path());
  };
  EXPECT_EQ(run(first).exitStatus, 0);
  EXPECT_EQ(run(second).exitStatus, 0);
  // Two batches at once into the same folder, racing for the same names.
  const auto together = testing_support::RunShell("cd '" + folder.install.path().string() + "' && ('" +
                                                  folder.batch.string() + "' '" + third.string() + "' --jobs 2 & '" +
                                                  folder.batch.string() + "' '" + fourth.string() +
                                                  "' --jobs 2 & wait)");
  EXPECT_EQ(ReadFileText(out / "od.dcm"), "a file nobody asked to replace");
  std::set<std::string> outputs;
  int converted = 0;
  for (const auto& [manifest, firstPatient] :
       std::vector<std::pair<std::filesystem::path, int>>{{first, 0}, {second, 2}, {third, 4}, {fourth, 7}}) {
    const auto report = ReadReport(ReadFileText(ChangeReportName(manifest)));
    for (const auto& [row, line] : report) {
      ASSERT_EQ(line.status, TRowStatus::Converted) << manifest << " row " << row << " " << line.messages << together.output;
      EXPECT_TRUE(outputs.insert(line.output).second) << "two rows name " << line.output;
      EXPECT_EQ(PatientId(line.output), "P" + std::to_string(firstPatient + (row - 1) / 2)) << line.output;
      ++converted;
    }
  }
  EXPECT_EQ(converted, 20);
  // The 20 files and the one that was there: no staging folder or temporary file is left.
  EXPECT_EQ(FolderNames(out).size(), 21u);
  EXPECT_EQ(folder.SavedFiles(), 20);
}

// A folder that does not exist yet is made, with the folders above it.
TEST(Batch, MissingOutputFolderIsMade) {
  if (UnderALauncher()) GTEST_SKIP() << "the batch program starts the Linux converter";
  TBatchFolder folder;
  const auto out = folder.install / "new" / "deeper";
  const auto source = folder.install / "in" / "eye.bmp";
  std::filesystem::copy_file(e2e::SourceFile("samples/sample.bmp"), source);
  WriteFileText(folder.install / "manifest.csv",
                "source,output\n" + source.string() + "," + out.string() + "/\n" + source.string() + "," +
                    (folder.install / "other" / "named.dcm").string() + "\n");
  const auto result = folder.Run();
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(folder.Report().at(1).output, (out / "eye.dcm").string());
  EXPECT_EQ(FolderNames(out), std::set<std::string>{"eye.dcm"});
  EXPECT_EQ(FolderNames(folder.install / "other"), std::set<std::string>{"named.dcm"});
}

}  // namespace
