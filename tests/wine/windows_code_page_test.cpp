// Texts in letters outside the ANSI code page (Windows-1252 here) on their way
// to Tavrune.exe under Wine: a manifest saved as "CSV UTF-8" with a byte order
// mark, and tavrune_param.exe given a source whose name holds Greek letters. The
// converter gets its texts in its code page, a name it cannot hold by its 8.3
// short name, and a value it cannot hold is refused with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "wine/wine_support.h"

using testing_support::RunShell;
using wine::TWineFolder;
using wine::WindowsPath;

namespace {

const std::string GreekName = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";  // Omega, mu, epsilon, gamma, alpha

std::string DicomText(const std::filesystem::path& file, const std::string& keyword) {
  const auto read = RunShell("/usr/bin/python3 -c 'import sys, pydicom; d = pydicom.dcmread(sys.argv[1]); "
                             "sys.stdout.buffer.write(str(d." + keyword + ").encode(\"utf-8\"))' '" + file.string() + "'");
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  return read.output;
}

TEST(WindowsCodePage, Utf8ManifestWithAMarkReachesTheConverterInItsCodePage) {
  TWineFolder folder;
  folder.WriteSettings({"[Tavrune]", "LogLevel=10"});
  const std::filesystem::path sample = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples" / "sample.jpg";
  std::filesystem::copy_file(sample, folder / "eye.jpg");
  std::filesystem::copy_file(sample, folder / (GreekName + ".jpg"));
  std::filesystem::create_directory(folder / "out");
  const std::string out = WindowsPath(folder / "out") + "\\";
  testing_support::WriteFileText(
      folder / "manifest.csv",
      "\xEF\xBB\xBFsource,output,Patient.PatientID,Patient.PatientName\r\n" + WindowsPath(folder / "eye.jpg") + "," +
          out + "latin.dcm,P1,M\xC3\xBCller^Zo\xC3\xAB\r\n" + WindowsPath(folder / "eye.jpg") + "," + out +
          "greek.dcm,P2,\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\r\n" + WindowsPath(folder / (GreekName + ".jpg")) + "," + out +
          "named.dcm,P3,Doe^Jane\r\n");
  const auto run = wine::RunWindowsProgram("tavrune_batch", {WindowsPath(folder / "manifest.csv"), "--jobs", "1",
                                                             "--tavrune", folder.WindowsFolder() + "Tavrune.exe"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;  // one row refused
  const std::string report = testing_support::ReadFileText(folder / "manifest.report.csv");

  EXPECT_EQ(DicomText(folder / "out" / "latin.dcm", "PatientName"), "M\xC3\xBCller^Zo\xC3\xAB") << report;
  EXPECT_EQ(DicomText(folder / "out" / "latin.dcm", "SpecificCharacterSet"), "ISO_IR 100");
  EXPECT_NE(report.find("Patient.PatientName cannot be written in the converter's code page"), std::string::npos)
      << report;
  EXPECT_FALSE(std::filesystem::exists(folder / "out" / "greek.dcm"));
  // The Greek source was passed by its short name and converted.
  EXPECT_EQ(DicomText(folder / "out" / "named.dcm", "PatientID"), "P3") << report << folder.LogText();
}

TEST(WindowsCodePage, ParamToolNamesASourceOutsideTheCodePageByItsShortName) {
  TWineFolder folder;
  const std::filesystem::path sample = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples" / "sample.jpg";
  std::filesystem::copy_file(sample, folder / (GreekName + ".jpg"));
  const std::string source = WindowsPath(folder / (GreekName + ".jpg"));
  const auto plain = wine::RunWindowsProgram("tavrune_param", {"p2", "--plain", "--source", source});
  ASSERT_EQ(plain.exitStatus, 0) << plain.output;
  EXPECT_EQ(plain.output.find('?'), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find('~'), std::string::npos) << "no short name: " << plain.output;

  const auto second = wine::RunWindowsProgram(
      "tavrune_param", {"p2", "--source", source, "--output", folder.WindowsFolder() + "out.dcm"});
  ASSERT_EQ(second.exitStatus, 0) << second.output;
  const auto first = wine::RunWindowsProgram("tavrune_param", {"p1", "--patient-id", "P1"});
  ASSERT_EQ(first.exitStatus, 0) << first.output;
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); };
  const auto run = folder.Run({firstLine(first.output), firstLine(second.output)});
  EXPECT_EQ(run.exitCode, 1000u) << run.output << folder.LogText();
  EXPECT_EQ(DicomText(folder / "out.dcm", "PatientID"), "P1");

  // A value the code page cannot hold ends the tool with 3 and says which.
  const auto refused = wine::RunWindowsProgram("tavrune_param", {"p1", "--patient-name", GreekName});
  EXPECT_EQ(refused.exitStatus, 3) << refused.output;
  EXPECT_NE(refused.output.find("--patient-name cannot be written in the converter's code page"), std::string::npos)
      << refused.output;
}

}  // namespace
