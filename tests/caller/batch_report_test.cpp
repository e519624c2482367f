// The batch report: every row's events, read back line by line.
#include "caller/batch_report.h"

#include <gtest/gtest.h>

#include "caller/batch_outputs.h"
#include "support/test_support.h"

namespace {

// A row may have several lines, and the later one replaces the earlier in the map. Row 1 goes from
// Started to Converted with exit code 232, while row 2 has only its Started line and so still
// reads Started with -1.
TEST(BatchReport, TheLastLineOfEachRowTells) {
  std::string text = "row,line,source,status,exit_code,output,messages\n";
  text += ReportLineText({1, 2, "/in/a.png", TRowStatus::Started, -1, "/out/a.dcm", ""});
  text += ReportLineText({2, 3, "/in/b.png", TRowStatus::Started, -1, "/out/b.dcm", ""});
  text += ReportLineText({1, 2, "/in/a.png", TRowStatus::Converted, 232, "/out/a.dcm", ""});
  // The comma in the source and the line break in the messages must both be quoted, or the reader
  // would split this record.
  text += ReportLineText({3, 5, "/in/c,1.png", TRowStatus::Failed, 207, "/out/c.dcm", "W: one\nE: two"});
  text += ReportLineText({4, 6, "/in/e.png", TRowStatus::Skipped, -1, "/out/e.dcm", "converted by an earlier run"});
  // Only four of the seven fields are here, so row 5 must not appear: the five whole lines before
  // it give four rows.
  text += "5,7,/in/d.png,conv";  // cut by a crash
  const std::map<int, TReportLine> rows = ReadReport(text);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.at(4).status, TRowStatus::Skipped);
  EXPECT_EQ(rows.at(4).output, "/out/e.dcm");
  EXPECT_EQ(rows.at(3).line, 5);
  EXPECT_EQ(rows.at(1).status, TRowStatus::Converted);
  EXPECT_EQ(rows.at(1).exitCode, 232);
  EXPECT_EQ(rows.at(2).status, TRowStatus::Started);
  EXPECT_EQ(rows.at(2).exitCode, -1);
  EXPECT_EQ(rows.at(2).output, "/out/b.dcm");
  EXPECT_EQ(rows.at(3).source, "/in/c,1.png");
  EXPECT_EQ(rows.at(3).messages, "W: one\nE: two");
}

TEST(BatchReport, ForeignOrBrokenLinesArePassedOver) {
  // One defect a line: a row that is no number, row 0, an unknown status, an exit code with a
  // letter after it, a line that is no number, and five fields instead of seven.
  const std::string text =
      "row,line,source,status,exit_code,output,messages\n"
      "x,2,/a,converted,232,/a.dcm,\n"
      "0,2,/a,converted,232,/a.dcm,\n"
      "5,2,/a,finished,232,/a.dcm,\n"
      "6,2,/a,converted,2x,/a.dcm,\n"
      "8,x,/a,converted,232,/a.dcm,\n"
      "7,2,/a,converted,232\n";
  EXPECT_TRUE(ReadReport(text).empty());
}

TEST(BatchOutputs, AFolderGetsTheSourcesNameWithoutReplacingAnything) {
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "taken.dcm", "not ours");
  const std::string out = folder.path().string() + "/";
  TBatchOutputs outputs;
  // No such file exists on disk, so only this reservation can make row 4 take a suffix.
  outputs.Reserve(out + "reserved.dcm");
  EXPECT_EQ(outputs.Choose(1, "/in/eye.png", out), out + "eye.dcm");
  EXPECT_EQ(outputs.Choose(2, "/other/eye.tif", out), out + "eye_2.dcm");  // same name as row 1
  // The suffix is the row number, not a count of clashes: row 3 gives "_3" at its first clash.
  EXPECT_EQ(outputs.Choose(3, "/in/taken.bmp", out), out + "taken_3.dcm");  // a file already there
  // Without the closing slash, an existing folder must still be taken as a folder.
  EXPECT_EQ(outputs.Choose(4, "/in/reserved.jpg", folder.path().string()), out + "reserved_4.dcm");
  EXPECT_EQ(outputs.Choose(5, "/in/x.png", "/named/file.dcm"), "/named/file.dcm");
}

}  // namespace
