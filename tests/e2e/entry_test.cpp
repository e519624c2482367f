// The command line, the exit-code ladder, the switches, the settings and the
// options of the second document, seen from outside the process.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;

namespace {

// Level 45 lets the information lines through but not the debug lines, which need 44; without a
// setting the information lines are dropped too.
const char* const Verbose = "[Tavrune]\nLogLevel=45\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Looks in the folder itself, not in subfolders, and returns the files in no particular order. The
// extension is given with its dot.
std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder, const std::string& prefix,
                                                     const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match just at the start, so this is a starts-with
    // test.
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

}  // namespace

TEST(Entry, WithoutParametersTheSampleIsReadAndTheRunFails) {
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  auto run = folder.Run({});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  std::string log = folder.LogText();
  // A log line is date, time, level letter and text, parted by " | " and ended by CR LF. This
  // pattern checks the whole layout once; the checks below match the end of a line.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| I \| \.\r\n)"))) << log;
  EXPECT_TRUE(Contains(log, "| I | Application started\r\n"));
  EXPECT_TRUE(Contains(log, "| I | Application ParamCount=0\r\n"));
  EXPECT_TRUE(Contains(log, "| I | InitXMLP1Info 0 bytes\r\n"));
  EXPECT_TRUE(Contains(log, "| I | InitXMLP1Info done\r\n"));
  // Without parameters the second document is not even begun, which is why the run ends for want
  // of a picture.
  EXPECT_FALSE(Contains(log, "InitXMLP2Info"));
  EXPECT_TRUE(Contains(log, "| W | JPEG image data not ready\r\n"));
  EXPECT_TRUE(Contains(log, "| I | ..\r\n"));
  // At level 45 nothing is echoed to the console.
  EXPECT_TRUE(run.output.empty()) << run.output;
}

TEST(Entry, LoneFirstParameterIsIgnored) {
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "X"})});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  std::string log = folder.LogText();
  EXPECT_TRUE(Contains(log, "Application ParamCount=1\r\n"));
  // The parameter is counted, yet 0 bytes are read from it: a first document is used just when a
  // second parameter stands beside it.
  EXPECT_TRUE(Contains(log, "InitXMLP1Info 0 bytes"));
}

TEST(Entry, ParametersShorterThanThirtyCharactersAreAbsent) {
  std::string thirty = TavruneFolder::Encode("ABCDEFGHIJKLMN");  // 14 bytes: 30 characters
  ASSERT_EQ(thirty.size(), 30u);
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  // One character below the limit, in both positions.
  folder.Run({thirty.substr(0, 29), thirty.substr(0, 29)});
  std::string log = folder.LogText();
  EXPECT_TRUE(Contains(log, "InitXMLP1Info 0 bytes"));
  EXPECT_FALSE(Contains(log, "InitXMLP2Info"));

  // LogText returns everything logged in a folder so far, so the second half needs a fresh one;
  // the lines of the first run would otherwise still be found.
  TavruneFolder decoded;
  decoded.WriteSettings(Verbose);
  decoded.Run({thirty, thirty});
  log = decoded.LogText();
  // Thirty characters decode to 14 bytes, which shows that the limit itself is accepted. The
  // letters are no XML, so loading fails after decoding has worked.
  EXPECT_TRUE(Contains(log, "InitXMLP1Info 14 bytes")) << log;
  EXPECT_TRUE(Contains(log, "InitXMLP2Info 14 bytes")) << log;
  EXPECT_TRUE(Contains(log, "| E | Load P1 XML string Failed"));
}

TEST(Entry, SwitchInSecondPositionIsTakenAsTheSecondParameter) {
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  // The switch has 13 characters, so as a second parameter it is too short and counts as absent,
  // and it is not read as a switch either.
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), "/debugconvert"});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  EXPECT_FALSE(Contains(folder.LogText(), "Application DebugConvert=True"));
  EXPECT_TRUE(FilesStartingWith(folder.path(), "DCMOUT_", ".jpg").empty());
}

TEST(Entry, DebugConvertSwitchConvertsTheTestPicture) {
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  // "short" fills the second position so that the switch comes third, where switches are read. It
  // is written here with a dash and capitals, and the unknown switch after it must do no harm.
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), "short", "-DebugConvert", "/unknown"});
  EXPECT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  // The built-in second document is printed although level 45 otherwise keeps the console empty.
  EXPECT_TRUE(Contains(run.output, "<XML><VAUN><EXESIN Type=\"0\" DeleteESFile=\"0\" ESFileType=\"1010\" "
                                   "OutputFile=\"OutDcmFile.dcm\" ESFileName="));
  std::string log = folder.LogText();
  EXPECT_TRUE(Contains(log, "| I | Application DebugConvert=True\r\n"));
  EXPECT_TRUE(Contains(log, "| I | DebugConvert : Converting temp image\r\n"));
  EXPECT_TRUE(Contains(log, "Processing image with picture size : 512x512"));
  EXPECT_EQ(FilesStartingWith(folder.path(), "DCMOUT_", ".jpg").size(), 1u);
  // ProbeDicom throws on a file it cannot read, so a missing file is caught here with a plain
  // failure.
  ASSERT_TRUE(std::filesystem::exists(folder / "OutDcmFile.dcm"));
  std::string probe = e2e::ProbeDicom(folder / "OutDcmFile.dcm");
  EXPECT_TRUE(Contains(probe, "\"Rows\": 512, \"Columns\": 512"));
  EXPECT_TRUE(Contains(probe, "\"Modality\": \"OP\""));
}

TEST(Entry, DebugConvertWithoutOutputWritesBothSideFiles) {
  TavruneFolder folder;
  // Debug conversion is asked for by the first document this time, not by a switch.
  std::string first = TavruneFolder::EncodeFirst({"--attr", "EXEPIN.DebugConvert=1"});
  // absent.jpg is not created, so the run can succeed only with the test picture. No output is
  // named either, and the DICOM file gets a DCMOUT_ name like the picture.
  std::string second = TavruneFolder::EncodeSecond({"--source", (folder / "absent.jpg").string()});
  auto run = folder.Run({first, second});
  EXPECT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  EXPECT_EQ(FilesStartingWith(folder.path(), "DCMOUT_", ".jpg").size(), 1u);
  EXPECT_EQ(FilesStartingWith(folder.path(), "DCMOUT_", ".dcm").size(), 1u);
}

TEST(Entry, NoOutputFileWithoutDebugConvertWritesNothing) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  // The source is a good picture, so the missing output name is what makes the run fail.
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string()})});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  EXPECT_TRUE(FilesStartingWith(folder.path(), "DCMOUT_", ".dcm").empty());
}

TEST(Entry, LogLevel44EchoesTheDecodedDocuments) {
  TavruneFolder folder;
  // Small letters and spaces around the equals sign are deliberate: section and key must be found
  // all the same.
  folder.WriteSettings("[tavrune]\nloglevel = 44\n");
  // The source does not exist, so the exit status is of no interest; the echo comes whether or not
  // the conversion works.
  std::string second = TavruneFolder::EncodeSecond({"--source", "/nonexistent/a.jpg", "--output", "o.dcm"});
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "ECHO-7"}), second});
  EXPECT_TRUE(Contains(run.output, "PatientID=\"ECHO-7\"")) << run.output;
  EXPECT_TRUE(Contains(run.output, "ESFileName=\"/nonexistent/a.jpg\""));
  std::string log = folder.LogText();
  EXPECT_TRUE(Contains(log, "| D | <XML>")) << log;

  // A new folder, because the debug lines logged above would spoil the check that none are written
  // at level 45.
  TavruneFolder quiet;
  quiet.WriteSettings("[Tavrune]\nLogLevel=45\n");
  run = quiet.Run({TavruneFolder::EncodeFirst({"--patient-id", "ECHO-7"}), second});
  EXPECT_TRUE(run.output.empty()) << run.output;
  EXPECT_FALSE(Contains(quiet.LogText(), "| D | "));
}

TEST(Entry, DefaultLogLevelKeepsOnlyWarningsAndErrors) {
  TavruneFolder folder;
  // No settings file is written, so the built-in level applies.
  folder.Run({});
  std::string log = folder.LogText();
  EXPECT_FALSE(Contains(log, "| I | ")) << log;
  EXPECT_TRUE(Contains(log, "| W | JPEG image data not ready"));
}

TEST(Entry, DeleteESFileRemovesTheSourceOnlyAfterSuccess) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "keep.jpg");
  // The output folder is missing and is not made by the converter, so writing fails although
  // deletion was asked for.
  std::string second = TavruneFolder::EncodeSecond(
      {"--source", (folder / "keep.jpg").string(), "--output", (folder / "missing-folder/x.dcm").string(), "--delete"});
  EXPECT_EQ(folder.Run({TavruneFolder::EncodeFirst({}), second}).exitStatus, StatusFailed);
  EXPECT_TRUE(std::filesystem::exists(folder / "keep.jpg"));

  // The same source is used again, so this half depends on the failed run having left it in place.
  second = TavruneFolder::EncodeSecond(
      {"--source", (folder / "keep.jpg").string(), "--output", (folder / "x.dcm").string(), "--delete"});
  EXPECT_EQ(folder.Run({TavruneFolder::EncodeFirst({}), second}).exitStatus, StatusConverted);
  EXPECT_FALSE(std::filesystem::exists(folder / "keep.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "x.dcm"));
}

TEST(Entry, OutputNamePlaceholderBecomesTheSopInstanceUid) {
  TavruneFolder folder;
  folder.WriteSettings(Verbose);
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  // The placeholder is spelt in mixed case and must still be recognised.
  std::string second = TavruneFolder::EncodeSecond(
      {"--source", (folder / "a.jpg").string(), "--output", (folder / "img_%imageINSTANCEuid%.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  auto written = FilesStartingWith(folder.path(), "img_", ".dcm");
  ASSERT_EQ(written.size(), 1u);
  std::string probe = e2e::ProbeDicom(written[0]);
  // stem drops just the last extension, so the dots of the UID survive, and substr(4) skips
  // "img_": img_1.2.3.dcm would give 1.2.3.
  std::string uid = written[0].stem().string().substr(4);
  EXPECT_TRUE(Contains(probe, "\"SOPInstanceUID\": \"" + uid + "\"")) << probe;
  // The start root, the install's own number, the date text and the suffix.
  const std::string install = testing_support::ReadFileText(folder / "Tavrune.install").substr(0, 10);
  EXPECT_TRUE(std::regex_search(uid, std::regex(R"(^1\.2\.999\.0\.61\.3\.6\.50\.[1-9]\d{9}\.\d{8}\.\d{11}\.47914\.4\d{5}$)"))) << uid;
  // The start root with its last dot is 20 characters long, so the install's ten digits stand at
  // positions 20 to 29.
  EXPECT_EQ(uid.substr(20, 10), install) << uid;
  // The log shows the name before the UID is filled in, with the placeholder already turned into
  // its %SOPInstanceUID% form.
  EXPECT_TRUE(Contains(folder.LogText(), "Start convert target file [" + (folder / "img_%SOPInstanceUID%.dcm").string() + "]"));
}

TEST(Entry, NegativeInstanceNumberBecomesOne) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  // The number is put straight into the first document, past any option of its own. The
  // acquisition number is expected to follow the corrected value, not the -3.
  std::string first = TavruneFolder::EncodeFirst({"--attr", "Image.InstanceNumber=-3"});
  std::string second = TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string(), "--output", "out.dcm"});
  ASSERT_EQ(folder.Run({first, second}).exitStatus, StatusConverted) << folder.LogText();
  std::string probe = e2e::ProbeDicom(folder / "out.dcm");
  EXPECT_TRUE(Contains(probe, "\"InstanceNumber\": \"1\"")) << probe;
  EXPECT_TRUE(Contains(probe, "\"AcquisitionNumber\": \"1\""));
}

TEST(Entry, CipherKeyComesFromTheSettings) {
  TavruneFolder folder;
  // Both settings go into one text because they share one file.
  folder.WriteSettings("[Tavrune]\nLogLevel=45\nParamCipherKey=OTHERKEY\n");
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  // Documents encoded with the default key no longer parse.
  std::string second = TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string(), "--output", "out.dcm"});
  // The tool still encodes with its default key, so the converter decodes to something that is no
  // XML, and without a second document there is no source to convert.
  EXPECT_EQ(folder.Run({TavruneFolder::EncodeFirst({}), second}).exitStatus, StatusFailed);
  EXPECT_TRUE(Contains(folder.LogText(), "Load P2 XML string Failed"));
}
