// The 8-bit texts follow Windows' ANSI code page. The Windows test stage runs Wine
// with its default Western code page, Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "command/sample_p1_document.h"
#include "command/xml_p1_reader.h"
#include "command/xml_p2_reader.h"
#include "command/command_test_support.h"
#include "platform/code_page.h"

namespace {

class AnsiCodePageTest : public TCommandTest {};

TEST_F(AnsiCodePageTest, ProcessCodePageIsTheSystemsAnsiCodePage) {
  EXPECT_EQ(AnsiCodePageName(), "CP1252");
  EXPECT_EQ(NarrowToAnsi(u"Grüße €"), "Gr\xFC\xDF" "e \x80");
  EXPECT_EQ(WidenFromAnsi("Gr\xFC\xDF" "e \x80"), u"Grüße €");
  // Characters the code page lacks become "?", one each.
  EXPECT_EQ(NarrowToAnsi(u"Яна王"), "????");
}

// The decoded documents are ANSI text themselves: their own bytes pass unchanged,
// character references are narrowed.
TEST_F(AnsiCodePageTest, FirstDocumentIsNarrowedToTheAnsiCodePage) {
  ASSERT_TRUE(InitXMLP1Info("<XML><VAUN><EXEPIN><Patient PatientName=\"M&#xFC;ller &amp; S&#246;hne &lt;Jr&gt;\" "
                            "PatientID=\"Gr\xFC\xDF" "e\"/></EXEPIN></VAUN></XML>"));
  EXPECT_EQ(ConvertData.PatientName.view(), "M\xFCller & S\xF6hne <Jr>");
  EXPECT_EQ(ConvertData.PatientID.view(), "Gr\xFC\xDF" "e");
}

TEST_F(AnsiCodePageTest, WindowsPathsKeepTheirBackslashesAndDriveLetters) {
  ASSERT_TRUE(InitXMLP2Info("<XML><VAUN><EXESIN Type=\"0\" ESFileName=\"D:\\Images\\caf&#xE9;.png\" "
                            "OutputFile=\"\\\\server\\share\\%ImageInstanceUID%.dcm\"/></VAUN></XML>"));
  EXPECT_EQ(ESFileName, "D:\\Images\\caf\xE9.png");
  EXPECT_EQ(OutputFile, "\\\\server\\share\\%ImageInstanceUID%.dcm");
  ASSERT_TRUE(InitXMLP2Info("<XML><VAUN><EXESIN Type=\"0\" ESFileName=\"C:\\&#x42F;.jpg\"/></VAUN></XML>"));
  EXPECT_EQ(ESFileName, "C:\\?.jpg");
}

TEST_F(AnsiCodePageTest, SamplePatientNameHasNoWesternForm) {
  std::string sample = BuildSampleP1Xml();
  std::size_t start = sample.find("PatientName=\"");
  ASSERT_NE(start, std::string::npos);
  start += 13;
  EXPECT_EQ(sample.substr(start, sample.find('"', start) - start), "???");
}

}  // namespace
