// Tavrune.exe under Wine: conversions compared with the Linux binary's, read by
// dcmtk and pydicom; Windows paths and names; the whole exit codes; the settings
// file through the system's profile reader.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "wine/wine_support.h"

using e2e::ProbeDicom;
using e2e::SourceFile;
using e2e::TavruneFolder;
using testing_support::RunShell;
using wine::TWineFolder;
using wine::WindowsPath;

namespace {

constexpr unsigned long ExitConverted = 1000;
constexpr unsigned long ExitFailed = 1999;

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void MakePicture(const std::filesystem::path& file, const std::string& format) {
  auto made = RunShell("/usr/bin/python3 -c \"from PIL import Image; "
                       "image = Image.new('RGB', (96, 64)); "
                       "image.putdata([(x * 2, y * 3, (x * y) % 256) for y in range(64) for x in range(96)]); "
                       "image.save('" + file.string() + "', '" + format + "')\"");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
}

// The encapsulated stream of a DICOM file, as pydicom reads it; the file must
// also pass dcmtk's full parse.
std::vector<std::uint8_t> StreamOf(const std::filesystem::path& dicomFile) {
  auto dump = RunShell("dcmdump -q " + Quote(dicomFile));
  EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  auto fragment = dicomFile.parent_path() / (dicomFile.filename().string() + ".fragment");
  ProbeDicom(dicomFile, fragment);
  return testing_support::ReadFileBytes(fragment);
}

// Converts the source with the Linux binary; gives the output's path.
std::filesystem::path ConvertOnLinux(const TavruneFolder& folder, const std::filesystem::path& source) {
  auto output = folder / "linux.dcm";
  std::string second = TavruneFolder::EncodeSecond({"--source", source.string(), "--output", output.string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "WINE-1"}), second});
  EXPECT_EQ(run.exitStatus, e2e::StatusConverted) << run.output << folder.LogText();
  return output;
}

// Converts the source with Tavrune.exe, paths in Windows form; gives the output's path.
std::filesystem::path ConvertOnWindows(const TWineFolder& folder, const std::filesystem::path& source) {
  auto output = folder / "windows.dcm";
  std::string second = TavruneFolder::EncodeSecond({"--source", WindowsPath(source), "--output", WindowsPath(output)});
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "WINE-1"}), second});
  EXPECT_TRUE(run.reported) << run.output;
  EXPECT_EQ(run.exitCode, ExitConverted) << run.output << folder.LogText();
  return output;
}

TEST(WindowsConversion, JpegAndVideoStreamsAreTheLinuxOnesByteForByte) {
  testing_support::TempDir sources;
  MakePicture(sources / "eye.jpg", "JPEG");
  for (const auto& source : {sources / "eye.jpg", SourceFile("tests/data/sample.mp4")}) {
    TavruneFolder linux;
    TWineFolder windows;
    auto linuxStream = StreamOf(ConvertOnLinux(linux, source));
    auto windowsStream = StreamOf(ConvertOnWindows(windows, source));
    ASSERT_FALSE(windowsStream.empty()) << source;
    EXPECT_TRUE(windowsStream == linuxStream) << source;
    // Wrapped unchanged, up to the even-length padding.
    auto original = testing_support::ReadFileBytes(source);
    ASSERT_GE(windowsStream.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), windowsStream.begin())) << source;
    EXPECT_NE(ProbeDicom(windows / "windows.dcm").find("\"PatientID\": \"WINE-1\""), std::string::npos);
  }
}

TEST(WindowsConversion, PngPixelsMatchTheLinuxConversion) {
  testing_support::TempDir sources;
  MakePicture(sources / "eye.png", "PNG");
  TavruneFolder linux;
  TWineFolder windows;
  auto linuxOutput = ConvertOnLinux(linux, sources / "eye.png");
  auto windowsOutput = ConvertOnWindows(windows, sources / "eye.png");
  ASSERT_FALSE(StreamOf(windowsOutput).empty());
  for (const auto& [dicom, picture] : {std::pair{linuxOutput, sources / "linux.png"}, {windowsOutput, sources / "windows.png"}}) {
    auto decoded = RunShell("dcmj2pnm +on " + Quote(dicom) + " " + Quote(picture));
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  }
  auto compared = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/compare_pictures.py").string() + " " +
                           Quote(sources / "linux.png") + " " + Quote(sources / "windows.png"));
  ASSERT_EQ(compared.exitStatus, 0) << compared.output;
  // The Linux end-to-end tolerance against a reference decode.
  EXPECT_LT(std::stod(compared.output), 1.5);
}

TEST(WindowsConversion, ExitCodesAreTheWholeLadderValues) {
  testing_support::TempDir sources;
  MakePicture(sources / "eye.jpg", "JPEG");
  TWineFolder folder;
  std::string first = TavruneFolder::EncodeFirst({});
  auto converted = folder.Run({first, TavruneFolder::EncodeSecond({"--source", WindowsPath(sources / "eye.jpg"),
                                                                   "--output", WindowsPath(folder / "a.dcm")})});
  ASSERT_TRUE(converted.reported) << converted.output;
  EXPECT_EQ(converted.exitCode, ExitConverted) << folder.LogText();
  auto failed = folder.Run({first, TavruneFolder::EncodeSecond({"--source", WindowsPath(sources / "missing.jpg"),
                                                                "--output", WindowsPath(folder / "b.dcm")})});
  ASSERT_TRUE(failed.reported) << failed.output;
  EXPECT_EQ(failed.exitCode, ExitFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.dcm"));
  // A Linux parent of Wine sees only the low 8 bits, as of a POSIX process.
  auto direct = RunShell(folder.LaunchCommand({first, "x"}));
  EXPECT_EQ(direct.exitStatus, static_cast<int>(ExitFailed % 256)) << direct.output;
}

TEST(WindowsConversion, BackslashPathsWithDriveLettersAndThePlaceholder) {
  TWineFolder folder;
  std::filesystem::create_directories(folder / "Images");
  std::filesystem::create_directories(folder / "Out");
  MakePicture(folder / "Images" / "eye.png", "PNG");
  std::string source = folder.WindowsFolder() + "Images\\eye.png";
  std::string output = folder.WindowsFolder() + "Out\\%ImageInstanceUID%.dcm";
  ASSERT_EQ(source.substr(0, 3), "Z:\\");
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), TavruneFolder::EncodeSecond({"--source", source, "--output", output})});
  ASSERT_EQ(run.exitCode, ExitConverted) << run.output << folder.LogText();
  std::vector<std::filesystem::path> written;
  for (auto& entry : std::filesystem::directory_iterator(folder / "Out")) written.push_back(entry.path());
  ASSERT_EQ(written.size(), 1u);
  std::string uid = written[0].stem().string();
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9.]+"))) << uid;
  EXPECT_NE(ProbeDicom(written[0]).find("\"SOPInstanceUID\": \"" + uid + "\""), std::string::npos);
}

TEST(WindowsConversion, Windows1252FileNamesAreOpenedWrittenAndDeleted) {
  TWineFolder folder;
  // Wine keeps Windows names as UTF-8 on Linux; the documents carry Windows-1252.
  std::filesystem::create_directories(folder / "Bilder");
  MakePicture(folder / "Bilder" / "caf\xC3\xA9.jpg", "JPEG");
  std::string source = folder.WindowsFolder() + "Bilder\\caf\xE9.jpg";
  std::string output = folder.WindowsFolder() + "R\xE9sultat \xC4rzte.dcm";
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-name", "M\xFCller^J\xF6rg"}),
                         TavruneFolder::EncodeSecond({"--source", source, "--output", output, "--delete"})});
  ASSERT_EQ(run.exitCode, ExitConverted) << run.output << folder.LogText();
  auto written = folder / "R\xC3\xA9sultat \xC3\x84rzte.dcm";
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(folder / "Bilder" / "caf\xC3\xA9.jpg"));
  auto dump = RunShell("dcmdump -q +P 0010,0010 " + Quote(written));
  EXPECT_NE(dump.output.find("M\xFCller^J\xF6rg"), std::string::npos) << dump.output;
}

TEST(WindowsConversion, SettingsComeThroughTheSystemsProfileReader) {
  TWineFolder folder;
  // Section and key in other letter cases, blanks and quotes around the values,
  // a hexadecimal level, and a section that must be ignored.
  folder.WriteSettings({"[TAVRUNE]", "loglevel = \"0x2C\"", "VIDEOWIDTH= 1024 ", "[Other]", "VideoHeight=99"});
  auto output = folder / "video.dcm";
  // A clip whose headers cannot be read takes its picture size from the settings.
  const auto clip = folder / "unreadable.mp4";
  testing_support::WriteFileBytes(clip, std::vector<std::uint8_t>(2000, 0x42));
  auto run = folder.Run({TavruneFolder::EncodeFirst({}),
                         TavruneFolder::EncodeSecond({"--source", WindowsPath(clip),
                                                      "--output", WindowsPath(output)})});
  ASSERT_EQ(run.exitCode, ExitConverted) << run.output << folder.LogText();
  // Level 44 echoes the decoded documents to the log and the console.
  EXPECT_NE(folder.LogText().find(" | D | <XML><VAUN><EXESIN"), std::string::npos) << folder.LogText();
  EXPECT_NE(run.output.find("<XML><VAUN><EXESIN"), std::string::npos) << run.output;
  std::string probe = ProbeDicom(output);
  EXPECT_NE(probe.find("\"Columns\": 1024"), std::string::npos) << probe;
  EXPECT_NE(probe.find("\"Rows\": 480"), std::string::npos) << probe;
}

// The diagnostic picture is drawn with the font built into Tavrune.exe: it matches
// the Linux one but for the time stamp it shows (a missing title costs about 1.0).
TEST(WindowsConversion, DiagnosticPictureLooksAsOnLinux) {
  TavruneFolder linux;
  TWineFolder windows;
  ASSERT_EQ(linux.Run({"x", "y", "/DEBUGCONVERT"}).exitStatus, e2e::StatusConverted) << linux.LogText();
  ASSERT_EQ(windows.Run({"x", "y", "/DEBUGCONVERT"}).exitCode, ExitConverted) << windows.LogText();
  auto sidePicture = [](const std::filesystem::path& folder) {
    for (auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".jpg") return entry.path();
    return std::filesystem::path();
  };
  auto linuxPicture = sidePicture(linux.path()), windowsPicture = sidePicture(windows.path());
  ASSERT_FALSE(windowsPicture.empty());
  auto compared = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/compare_pictures.py").string() + " " +
                           Quote(linuxPicture) + " " + Quote(windowsPicture));
  ASSERT_EQ(compared.exitStatus, 0) << compared.output;
  EXPECT_LT(std::stod(compared.output), 0.3);
}

}  // namespace
