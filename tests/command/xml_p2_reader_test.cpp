/*
 * Checks InitXMLP2Info, which reads the element /XML/VAUN/EXESIN and stores its attributes in the
 * globals OutputFile, ESFileName, ESFileType and DeleteESFile. The Type attribute is the gate:
 * only "0" lets the others be stored. The result tells whether the document could be read, not
 * whether anything was stored. The globals keep their values from one call to the next, so loops
 * over cases reset the ones they compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/xml_p2_reader.h"
#include "command_test_support.h"

namespace {

std::string Document(const std::string& attributes) {
  return "<XML><VAUN><EXESIN " + attributes + "/></VAUN></XML>";
}

class InitXMLP2InfoTest : public TCommandTest {};

TEST_F(InitXMLP2InfoTest, DiagnosticDocumentIsRead) {
  std::string text =
      "<XML><VAUN><EXESIN Type=\"0\" DeleteESFile=\"0\" ESFileType=\"1010\" OutputFile=\"OutDcmFile.dcm\" "
      "ESFileName=\"D:\\Documents\\Welvira\\Pictures\\img10.jpg\"/></VAUN></XML>";
  ASSERT_TRUE(InitXMLP2Info(text));
  EXPECT_EQ(OutputFile, "OutDcmFile.dcm");
  EXPECT_EQ(ESFileName, "D:\\Documents\\Welvira\\Pictures\\img10.jpg");
  EXPECT_EQ(ESFileType, "1010");
  EXPECT_FALSE(DeleteESFile);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"I | InitXMLP2Info " + std::to_string(text.size()) + " bytes",
                                                  "I | InitXMLP2Info done"}));
}

TEST_F(InitXMLP2InfoTest, OnlyTypeZeroIsProcessed) {
  // Type is trimmed and then compared as text, not as a number, so "00" is refused. The last case
  // is the capital letter O.
  struct TCase {
    std::string type;
    bool stored;
  } cases[] = {{"0", true}, {" 0 ", true}, {"&#9;0&#10;", true}, {"1", false}, {"00", false}, {"", false}, {"O", false}};
  for (const auto& test : cases) {
    OutputFile.clear();
    ESFileName.clear();
    ESFileType.clear();
    DeleteESFile = false;
    // A document with another Type also returns true and logs the done line. Only the untouched
    // globals show that it was passed over.
    ASSERT_TRUE(InitXMLP2Info(Document("Type=\"" + test.type +
                                       "\" OutputFile=\"o.dcm\" ESFileName=\"s.jpg\" ESFileType=\"7\" "
                                       "DeleteESFile=\"1\"")))
        << test.type;
    EXPECT_EQ(OutputFile, test.stored ? "o.dcm" : "") << test.type;
    EXPECT_EQ(ESFileName, test.stored ? "s.jpg" : "") << test.type;
    EXPECT_EQ(ESFileType, test.stored ? "7" : "") << test.type;
    EXPECT_EQ(DeleteESFile, test.stored) << test.type;
    EXPECT_EQ(LogLines().back(), "I | InitXMLP2Info done");
  }
}

TEST_F(InitXMLP2InfoTest, DeleteRequestWords) {
  // The accepted words are matched after trimming and without regard to case. Anything else, such
  // as "Y" or "2", means no.
  struct TCase {
    std::string value;
    bool expected;
  } cases[] = {{"yes", true}, {"On", true},  {"1", true},  {" true ", true}, {"TRUE", true}, {"&#9;YeS", true},
               {"Y", false},  {"2", false},  {"0", false}, {"", false},      {"no", false},  {"1 1", false}};
  for (const auto& test : cases) {
    // The reset is needed because the reader only ever raises this flag; one accepted word would
    // make every later case look true.
    DeleteESFile = false;
    ASSERT_TRUE(InitXMLP2Info(Document("Type=\"0\" DeleteESFile=\"" + test.value + "\"")));
    EXPECT_EQ(DeleteESFile, test.expected) << test.value;
  }
}

TEST_F(InitXMLP2InfoTest, DeleteRequestIsNeverWithdrawn) {
  DeleteESFile = true;
  ASSERT_TRUE(InitXMLP2Info(Document("Type=\"0\" DeleteESFile=\"0\"")));
  EXPECT_TRUE(DeleteESFile);
}

TEST_F(InitXMLP2InfoTest, TextsAreTrimmedAndTaken) {
  // Inner blanks and the text between percent signs are stored as they are; the reader expands no
  // placeholder. The trailing reference is resolved to a tab first and then trimmed with the space
  // before it.
  ASSERT_TRUE(InitXMLP2Info(Document(
      "Type=\"0\" OutputFile=\"  /tmp/out %ImageInstanceUID%.dcm &#9;\" ESFileName=\" /data/a&amp;b.png \" "
      "ESFileType=\" 1010 \" TaskID=\"42\"")));
  EXPECT_EQ(OutputFile, "/tmp/out %ImageInstanceUID%.dcm");
  EXPECT_EQ(ESFileName, "/data/a&b.png");
  EXPECT_EQ(ESFileType, "1010");
}

TEST_F(InitXMLP2InfoTest, AbsentAttributesLeaveTheirValues) {
  OutputFile = "kept.dcm";
  ESFileType = "9";
  // An absent attribute is not the same as an empty one: the earlier output name and type survive
  // the call.
  ASSERT_TRUE(InitXMLP2Info(Document("Type=\"0\" ESFileName=\"s.jpg\"")));
  EXPECT_EQ(OutputFile, "kept.dcm");
  EXPECT_EQ(ESFileType, "9");
  EXPECT_EQ(ESFileName, "s.jpg");

  // Once cleared, the name stays empty, so the reader fills in no default of its own.
  OutputFile.clear();
  ASSERT_TRUE(InitXMLP2Info(Document("Type=\"0\" ESFileName=\"t.jpg\"")));
  EXPECT_TRUE(OutputFile.empty());
}

TEST_F(InitXMLP2InfoTest, NonAsciiPathsAreNarrowed) {
  // The first letter comes as two raw bytes and the second as the reference U+041F, which becomes
  // the bytes D0 9F.
  ASSERT_TRUE(InitXMLP2Info(Document("Type=\"0\" ESFileName=\"/data/\xD0\xAF&#x41f;.jpg\"")));
  EXPECT_EQ(ESFileName, "/data/\xD0\xAF\xD0\x9F.jpg");
}

TEST_F(InitXMLP2InfoTest, MissingCommandElementOrTypeIsAnError) {
  // All four texts are well-formed. They fail because of a wrong element name, a missing level, a
  // wrong root, and an attribute "type" in lower case.
  const std::string documents[] = {
      "<XML><VAUNX><EXESIN Type=\"0\" OutputFile=\"o.dcm\"/></VAUNX></XML>",
      "<XML><EXESIN Type=\"0\" OutputFile=\"o.dcm\"/></XML>",
      "<Other><VAUN><EXESIN Type=\"0\" OutputFile=\"o.dcm\"/></VAUN></Other>",
      "<XML><VAUN><EXESIN type=\"0\" OutputFile=\"o.dcm\"/></VAUN></XML>",
  };
  for (const auto& text : documents) {
    EXPECT_FALSE(InitXMLP2Info(text)) << text;
    EXPECT_TRUE(OutputFile.empty());
    std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("W | Load P2 XML string with error : ")) << lines.back();
    // The message after the prefix must not be empty, but its wording is left open.
    EXPECT_GT(lines.back().size(), std::string("W | Load P2 XML string with error : ").size());
  }
}

TEST_F(InitXMLP2InfoTest, MalformedTextFailsWithoutStoring) {
  EXPECT_FALSE(InitXMLP2Info("<XML><VAUN><EXESIN Type=\"0\" OutputFile=\"o.dcm\"></VAUN></XML>"));
  EXPECT_TRUE(OutputFile.empty());
  // A text that does not parse is logged as an error, unlike the warning for a parsed document
  // that lacks the element or its Type.
  EXPECT_EQ(LogLines().back(), "E | Load P2 XML string Failed");
}

TEST_F(InitXMLP2InfoTest, EmptyTextLogsOnlyTheEntryLine) {
  DebugOutput = true;
  // No sample takes the place of an empty text here, unlike in InitXMLP1Info. The call fails with
  // no error line, and with debug output on there is no echo either.
  EXPECT_FALSE(InitXMLP2Info(""));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"I | InitXMLP2Info 0 bytes"});
}

TEST_F(InitXMLP2InfoTest, EntryLineCountsBytesBeforeWidening) {
  std::string text = Document("Type=\"0\" ESFileName=\"\xD0\xAF\xD0\xAF\xD0\xAF\"");
  // The text is 62 bytes long so far, so 58 spaces are added. Blanks after the root element are
  // legal, and the text must stay below 120 bytes or the subtraction would wrap.
  text += std::string(120 - text.size(), ' ');
  ASSERT_EQ(text.size(), 120u);
  DebugOutput = true;
  ASSERT_TRUE(InitXMLP2Info(text));
  // The three letters take six bytes, so the 120 bytes are only 117 characters. The entry line
  // must give the byte count, taken before the text is converted to UTF-16.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"I | InitXMLP2Info 120 bytes", "D | " + text,
                                                  "I | InitXMLP2Info done"}));
}

}  // namespace
