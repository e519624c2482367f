// Reading a batch manifest: CSV as spreadsheets write it, and every row that
// cannot be converted as written named with its problem.
#include "caller/manifest.h"

#include <gtest/gtest.h>

namespace {

TEST(Csv, ReadsQuotedFieldsLineBreaksAndByteOrderMark) {
  struct TCase {
    const char* text;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"\xEF\xBB\xBF" "a\n", {{"a"}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}},
      {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
      {"a,,\n", {{"a", "", ""}}},
      {"\"\"\n", {{""}}},
  };
  for (const TCase& test : cases) EXPECT_EQ(ParseCsv(test.text), test.records) << test.text;
  bool unterminated = false;
  // The loop above leaves out the second argument, so the flag is optional. Here the quote opened
  // before "open" is still open when the text ends.
  ParseCsv("a,\"open\n", &unterminated);
  EXPECT_TRUE(unterminated);
}

TEST(Csv, RecordsReadBackAsWritten) {
  // Each field but the first tests one risk: a separator, quotes, a line break, outer spaces and
  // an empty last field. The spaces must survive here, because CSV reading itself trims nothing.
  const std::vector<std::string> fields = {"plain", "with, comma", "\"quoted\"", "two\nlines", " padded ", ""};
  EXPECT_EQ(ParseCsv(CsvRecord(fields) + "\n"), std::vector<std::vector<std::string>>{fields});
}

TEST(Manifest, FillsBothDocumentsFromTheColumns) {
  // The part before the dot names the element and the part after it the attribute. "Source" is
  // matched despite its capital letter, and the spaces around the second output are trimmed.
  const TManifest manifest = ParseManifest(
      "Source,Output,Patient.PatientID,Patient.PatientName,Image.Laterality,EXESIN.ESFileType\n"
      "/in/a.png,/out/a.dcm,P1,\"Doe^Jane\",R,1010\n"
      "\n"
      "/in/b.bmp, /out/ ,P2,,L,\n");
  ASSERT_TRUE(manifest.problem.empty());
  ASSERT_EQ(manifest.rows.size(), 2u);
  const TManifestRow& first = manifest.rows[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.source, "/in/a.png");
  EXPECT_EQ(first.output, "/out/a.dcm");
  EXPECT_TRUE(first.problem.empty());
  EXPECT_EQ(FirstDocument(first.firstDocument),
            "<XML><VAUN><EXEPIN><Patient PatientID=\"P1\" PatientName=\"Doe^Jane\"></Patient>"
            "<Image Laterality=\"R\"></Image></EXEPIN></VAUN></XML>");
  // EXESIN columns go to the second document as plain name and value pairs, so the element name is
  // dropped. They must not show up in the first document above.
  EXPECT_EQ(first.secondDocument, (std::vector<std::pair<std::string, std::string>>{{"ESFileType", "1010"}}));
  EXPECT_EQ(manifest.rows[1].number, 2);  // the blank line is no row
  EXPECT_EQ(manifest.blankLines, std::vector<int>{3});  // but it is counted
  EXPECT_EQ(manifest.rows[1].output, "/out/");
}

TEST(Manifest, NamesTheProblemOfEachBadRow) {
  const TManifest manifest = ParseManifest(
      "source,output,Patient.PatientID\n"
      "/in/a.png,/out/a.dcm\n"
      "/in/b.png,/out/b.dcm,P2,extra\n"
      ",/out/c.dcm,P3\n"
      "/in/d.png,/out/d.dcm,P4\n");
  // Bad rows stay in the list with their reason instead of being dropped, so all four are here and
  // the sound last row is not affected by the three before it.
  ASSERT_EQ(manifest.rows.size(), 4u);
  EXPECT_EQ(manifest.rows[0].problem, "2 fields where the header has 3");
  EXPECT_EQ(manifest.rows[1].problem, "4 fields where the header has 3");
  EXPECT_EQ(manifest.rows[2].problem, "no source file");
  EXPECT_EQ(manifest.rows[3].problem, "");
}

// The misspelt element is intended. The reason is stored on the row, and the check looks only for
// the quoted column name, so the rest of the wording may change.
TEST(Manifest, AnUnknownColumnRefusesEveryRowRatherThanLosingItsValues) {
  const TManifest manifest = ParseManifest("source,output,Patient.PatientID,Pateint.PatientName\n/a.png,/a.dcm,1,X\n");
  ASSERT_EQ(manifest.rows.size(), 1u);
  EXPECT_NE(manifest.rows[0].problem.find("\"Pateint.PatientName\""), std::string::npos) << manifest.rows[0].problem;
}

TEST(Manifest, WithoutHeaderOrSourceColumnIsUnusable) {
  EXPECT_EQ(ParseManifest("").problem, "the manifest has no header");
  // A line holding just a space counts as blank, so this text has no header either.
  EXPECT_EQ(ParseManifest("\n \n").problem, "the manifest has no header");
  EXPECT_EQ(ParseManifest("file,output\n/a.png,/a.dcm\n").problem, "the manifest's header has no \"source\" column");
}

TEST(Manifest, ATextEndingInsideQuotesMarksItsLastRow) {
  const TManifest manifest = ParseManifest("source,output\n/a.png,/a.dcm\n/b.png,\"/b.dcm\n");
  ASSERT_EQ(manifest.rows.size(), 2u);
  EXPECT_TRUE(manifest.rows[0].problem.empty());
  // Only the row in which the quote was opened carries the problem; the row before it was complete
  // and stays usable.
  EXPECT_EQ(manifest.rows[1].problem, "the manifest ends inside a quoted field");
}

// A quote that no later quote closes costs its own line only: each line after
// it is a row of its own, with the line it stands on.
TEST(Manifest, AQuoteNeverClosedRefusesItsLineOnly) {
  // The lines count as follows: the header is 1, a is 2, b spans 3 and 4 because of its quoted
  // line break, c is 5, d is 6, the blank line is 7 and e is 8. The row number ignores all this
  // and runs from 1 to 5.
  const TManifest manifest = ParseManifest(
      "source,output,Patient.PatientName\r\n"
      "/a.png,/a.dcm,A\r\n"
      "\"/b.png\",/b.dcm,\"two\nlines\"\r\n"
      "/c.png,/c.dcm,\"M\u00fcller, Zo\u00eb\r\n"
      "/d.png,/d.dcm,D\r\n"
      "\r\n"
      "/e.png,/e.dcm,E\r\n");
  ASSERT_EQ(manifest.rows.size(), 5u);
  const struct {
    int line;
    const char* source;
    const char* problem;
  } expected[] = {{2, "/a.png", ""},
                  {3, "/b.png", ""},
                  {5, "/c.png", "the manifest ends inside a quoted field"},
                  {6, "/d.png", ""},
                  {8, "/e.png", ""}};
  // The size asserted above equals the length of the expected table, which keeps the index inside
  // it.
  for (std::size_t index = 0; index < manifest.rows.size(); ++index) {
    const TManifestRow& row = manifest.rows[index];
    EXPECT_EQ(row.number, static_cast<int>(index) + 1);
    EXPECT_EQ(row.line, expected[index].line) << index;
    EXPECT_EQ(row.problem, expected[index].problem) << index;
    // The source is compared only for rows without a problem, so the "/c.png" entry in the table
    // serves as a label and is not checked.
    if (row.problem.empty()) {
      EXPECT_EQ(row.source, expected[index].source) << index;
    }
  }
  // With the open quote in the header no column can be relied on, so the problem belongs to the
  // whole manifest and not to a row.
  EXPECT_EQ(ParseManifest("source,\"output\n/a.png,/a.dcm\n").problem, "the header opens a quote that is never closed");
}

TEST(Manifest, ASemicolonHeaderSeparatesBySemicolons) {
  // The separator is read from the header, after the byte order mark. The comma in the path is
  // then plain data, and the quoted semicolon must not split the name: that would give four fields
  // under a header of three and set the row's problem.
  const TManifest manifest = ParseManifest(
      "\xEF\xBB\xBFsource;output;Patient.PatientName\r\n/in/a,1.png;/out/;\"Doe; Jane\"\r\n");
  ASSERT_TRUE(manifest.problem.empty()) << manifest.problem;
  ASSERT_EQ(manifest.rows.size(), 1u);
  EXPECT_EQ(manifest.rows[0].problem, "");
  EXPECT_EQ(manifest.rows[0].source, "/in/a,1.png");
  EXPECT_EQ(manifest.rows[0].output, "/out/");
  // A comma in the header keeps commas, whatever the rows hold.
  EXPECT_EQ(ParseManifest("source,output\n/a;b.png,/out/\n").rows.at(0).source, "/a;b.png");
}

}  // namespace
