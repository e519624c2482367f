// Runs the caller-side tool and feeds what it prints to the readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command/xml_p1_reader.h"
#include "command/xml_p2_reader.h"
#include "command_test_support.h"

namespace {

std::string ToolPath() { return std::string(TAVRUNE_TOOLS_DIR) + "/tavrune_param"; }

// The arguments are taken by value so that the program's path can be put in front of them. They
// stay a list and are never joined into one command line.
testing_support::ProcessResult RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ToolPath());
  return testing_support::RunProcess(arguments);
}

// Without a line break, find gives npos and the whole output is returned.
std::string FirstLine(const std::string& output) { return output.substr(0, output.find('\n')); }

class TavruneParamTest : public TCommandTest {
 protected:
  // The base set-up comes first, since it resets the run state the readers write into. A failed
  // assertion here keeps the test body from running, so a missing tool is reported once and
  // plainly.
  void SetUp() override {
    TCommandTest::SetUp();
    ASSERT_TRUE(std::filesystem::exists(ToolPath())) << "build the tavrune_param target first";
  }
};

TEST_F(TavruneParamTest, SecondDocumentReachesTheReader) {
  auto result = RunTool({"p2", "--source", "/data/a&b \"x\".jpg", "--output", "/out/<%ImageInstanceUID%>.dcm",
                         "--type", "1010", "--delete"});
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  std::string cipher = FirstLine(result.output);
  ASSERT_GE(cipher.size(), 30u);
  // No --key was given to the tool and the key here is empty, so both sides must fall back to the
  // same key. The ampersand, quotes and angle brackets must survive escaping, enciphering and
  // reading.
  ASSERT_TRUE(InitXMLP2Info(DecodeParam(cipher, "")));
  EXPECT_EQ(ESFileName, "/data/a&b \"x\".jpg");
  EXPECT_EQ(OutputFile, "/out/<%ImageInstanceUID%>.dcm");
  EXPECT_EQ(ESFileType, "1010");
  EXPECT_TRUE(DeleteESFile);
}

TEST_F(TavruneParamTest, SecondDocumentInPlainFormAndWithTypeOverride) {
  auto plain = RunTool({"p2", "--source", "s.jpg", "--plain"});
  ASSERT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(FirstLine(plain.output),
            "<XML><VAUN><EXESIN Type=\"0\" DeleteESFile=\"0\" ESFileName=\"s.jpg\"/></VAUN></XML>");
  auto typed = RunTool({"p2", "--source", "s.jpg", "--attr", "Type=1", "--plain"});
  ASSERT_EQ(typed.exitStatus, 0);
  ASSERT_TRUE(InitXMLP2Info(FirstLine(typed.output)));
  // The set-up cleared ESFileName, so an empty value shows that the reader does not take the name
  // when Type is 1, although the document holds one.
  EXPECT_TRUE(ESFileName.empty());
}

TEST_F(TavruneParamTest, FirstDocumentReachesTheReader) {
  // Named options and --attr fill the same document. EXEPIN.DICOMType sets an attribute on the
  // enclosing element itself, and the tab is a hard case because XML parsers normally turn a raw
  // tab in an attribute into a space.
  auto result = RunTool({"p1", "--patient-id", "P-17", "--patient-name", "Doe^J\xC3\xBC & <Co> 'x'",
                         "--study-date", "20150312", "--instance-number", "7", "--attr", "Series.Modality=XC",
                         "--attr", "Image.ImageType=A\tB", "--attr", "EXEPIN.DICOMType=5", "--debug-convert"});
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  ASSERT_TRUE(InitXMLP1Info(DecodeParam(FirstLine(result.output), "")));
  EXPECT_EQ(ConvertData.PatientID.view(), "P-17");
  EXPECT_EQ(ConvertData.PatientName.view(), "Doe^J\xC3\xBC & <Co> 'x'");
  EXPECT_EQ(ConvertData.StudyDate.view(), "20150312");
  EXPECT_EQ(ConvertData.InstanceNumber, 7);
  EXPECT_EQ(ConvertData.Modality.view(), "XC");
  EXPECT_EQ(ConvertData.ImageType.view(), "A\tB");
  EXPECT_EQ(ConvertData.DICOMType, 5);
  EXPECT_TRUE(DebugConvert);
}

// The later value replaces the earlier one instead of being added beside it, since XML forbids two
// attributes of one name in an element.
TEST_F(TavruneParamTest, RepeatedAttributeKeepsTheLastValue) {
  auto result = RunTool({"p1", "--patient-id", "one", "--attr", "Patient.PatientID=two", "--plain"});
  ASSERT_EQ(result.exitStatus, 0);
  EXPECT_EQ(FirstLine(result.output),
            "<XML><VAUN><EXEPIN><Patient PatientID=\"two\"></Patient></EXEPIN></VAUN></XML>");
}

TEST_F(TavruneParamTest, CipherRoundTripsAndHonoursTheKey) {
  auto encoded = RunTool({"encode", "<XML a=\"1\"/>", "--key", "OTHER"});
  ASSERT_EQ(encoded.exitStatus, 0);
  std::string cipher = FirstLine(encoded.output);
  // Two leading characters, then two for each byte: the text has 12 bytes, so the cipher has 2 +
  // 24 = 26.
  EXPECT_EQ(cipher.size(), 2 + 2 * std::string("<XML a=\"1\"/>").size());
  EXPECT_EQ(DecodeParam(cipher, "OTHER"), "<XML a=\"1\"/>");
  EXPECT_NE(DecodeParam(cipher, ""), "<XML a=\"1\"/>");

  // The other direction: the test enciphers and the tool deciphers, again with the default key on
  // both sides.
  auto decoded = RunTool({"decode", EncodeParam("plain text", "")});
  ASSERT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(FirstLine(decoded.output), "plain text");
}

TEST_F(TavruneParamTest, MalformedCipherTextExitsWithOne) {
  EXPECT_EQ(RunTool({"decode", "4G00"}).exitStatus, 1);
  EXPECT_EQ(RunTool({"decode", "zz"}).exitStatus, 1);
  // The two leading characters alone are well formed and simply carry no text, unlike the inputs
  // above, whose letters are no hex digits.
  EXPECT_EQ(RunTool({"decode", "3F"}).exitStatus, 0);
}

TEST_F(TavruneParamTest, UsageErrorsExitWithTwo) {
  // The cases cover a missing or unknown command, too few or too many texts, options without their
  // value, a missing source, an unknown option, an attribute name starting with a digit, an
  // unknown element, and an --attr lacking its dot or its value. Exit code 2 keeps these apart
  // from the 1 for malformed cipher text.
  const std::vector<std::vector<std::string>> misuses = {
      {},
      {"frobnicate"},
      {"encode"},
      {"encode", "a", "b"},
      {"decode", "--key"},
      {"p2"},
      {"p2", "--source"},
      {"p2", "--source", "s.jpg", "--colour"},
      {"p2", "--source", "s.jpg", "--attr", "1bad=x"},
      {"p1", "--attr", "Foo.X=1"},
      {"p1", "--attr", "Patient=1"},
      {"p1", "--attr", "Patient.PatientID"},
      {"p1", "--patient-id"},
  };
  for (const auto& arguments : misuses) {
    auto result = RunTool(arguments);
    // The first case has no arguments, so reading element 0 for the message needs this guard.
    EXPECT_EQ(result.exitStatus, 2) << (arguments.empty() ? "(none)" : arguments[0]) << ": " << result.output;
  }
  auto help = RunTool({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.output.find("tavrune_param p1"), std::string::npos);
}

}  // namespace
