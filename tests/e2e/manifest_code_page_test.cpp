// Manifests as spreadsheets save them ("CSV UTF-8", with or without a byte
// order mark) under a locale whose code page is not UTF-8: the names reach the
// converter in its code page and the files say so; a text the code page cannot
// hold refuses its row with the reason; a source whose name is UTF-8 on disk is
// still found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "caller/batch_report.h"
#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::TavruneFolder;

constexpr const char* Latin1Locale = "en_US.ISO-8859-1";

// A Latin-1 locale made for the tests, since hosts rarely have one; the folder
// to give as LOCPATH, or empty when it cannot be made.
const fs::path& Latin1LocaleFolder() {
  static testing_support::TempDir folder;
  static const bool made =
      testing_support::RunShell("localedef -i en_US -f ISO-8859-1 '" + (folder / Latin1Locale).string() + "' 2>&1")
          .exitStatus == 0;
  static const fs::path none;
  return made ? folder.path() : none;
}

std::string ReadDicomText(const fs::path& file, const std::string& keyword) {
  const auto result = testing_support::RunShell(
      "/usr/bin/python3 -c 'import sys, pydicom; d = pydicom.dcmread(sys.argv[1]); "
      "sys.stdout.buffer.write(str(d." + keyword + ").encode(\"utf-8\"))' '" + file.string() + "'");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  return result.output;
}

struct TCase {
  std::string name;
  std::string byteOrderMark;
};

class ManifestCodePage : public testing::TestWithParam<TCase> {};

TEST_P(ManifestCodePage, Utf8ManifestReachesALatin1ConverterInLatin1) {
  if (std::getenv("TAVRUNE_E2E_LAUNCHER") != nullptr) GTEST_SKIP() << "the batch program is a Linux one here";
  const fs::path& locales = Latin1LocaleFolder();
  ASSERT_FALSE(locales.empty()) << "localedef cannot make " << Latin1Locale << " (package locales)";
  TavruneFolder install;
  fs::copy_file(fs::path(TAVRUNE_TOOLS_DIR) / "tavrune_batch", install / "tavrune_batch");
  fs::create_directory(install / "out");
  // Written by a UTF-8 system: the second source's name is UTF-8 bytes on disk.
  const std::string greekName = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.bmp";
  fs::copy_file(e2e::SourceFile("samples/sample.bmp"), install / "eye.bmp");
  fs::copy_file(e2e::SourceFile("samples/sample.bmp"), install / greekName);
  const std::string out = (install / "out").string() + "/";
  const std::string manifest = GetParam().byteOrderMark +
                               "source,output,Patient.PatientID,Patient.PatientName\n" +
                               (install / "eye.bmp").string() + "," + out + "latin.dcm,P1,M\xC3\xBCller^Zo\xC3\xAB\n" +
                               (install / "eye.bmp").string() + "," + out + "greek.dcm,P2,\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1^\xCE\x9D\xCE\xB9\xCE\xBA\n" +
                               (install / greekName).string() + "," + out + "named.dcm,P3,Doe^Jane\n";
  testing_support::WriteFileText(install / "manifest.csv", manifest);

  const auto run = testing_support::RunShell("cd '" + install.path().string() + "' && LOCPATH='" + locales.string() +
                                             "' LC_ALL=" + Latin1Locale + " ./tavrune_batch manifest.csv --jobs 1 2>&1");
  EXPECT_EQ(run.exitStatus, 1) << run.output;  // one row refused
  const std::map<int, TReportLine> report =
      ReadReport(testing_support::ReadFileText(install / "manifest.report.csv"));
  ASSERT_EQ(report.size(), 3u) << run.output;

  EXPECT_EQ(report.at(1).status, TRowStatus::Converted) << report.at(1).messages;
  EXPECT_EQ(ReadDicomText(install / "out" / "latin.dcm", "PatientName"), "M\xC3\xBCller^Zo\xC3\xAB");
  EXPECT_EQ(ReadDicomText(install / "out" / "latin.dcm", "SpecificCharacterSet"), "ISO_IR 100");

  EXPECT_EQ(report.at(2).status, TRowStatus::Refused);
  EXPECT_NE(report.at(2).messages.find("Patient.PatientName cannot be written in the converter's code page (ISO-8859-1)"),
            std::string::npos)
      << report.at(2).messages;
  EXPECT_FALSE(fs::exists(install / "out" / "greek.dcm"));

  EXPECT_EQ(report.at(3).status, TRowStatus::Converted) << report.at(3).messages;
  EXPECT_EQ(ReadDicomText(install / "out" / "named.dcm", "PatientID"), "P3");
}

// The tool takes its arguments in the locale's code page and writes the
// documents in it: Latin-1 bytes stay Latin-1, a UTF-8 name of a file that is
// there stays as the file system holds it, and a UTF-8 locale passes any bytes.
TEST(ParamCodePage, ArgumentsReachTheDocumentAsTheConverterReadsThem) {
  if (std::getenv("TAVRUNE_E2E_LAUNCHER") != nullptr) GTEST_SKIP() << "the tool runs on Linux here";
  const fs::path& locales = Latin1LocaleFolder();
  ASSERT_FALSE(locales.empty()) << "localedef cannot make " << Latin1Locale << " (package locales)";
  testing_support::TempDir folder;
  const std::string greekFile = (folder / "\xCE\xA9.png").string();
  testing_support::WriteFileText(greekFile, "x");
  struct TCase {
    std::string locale, arguments, expected;
  };
  const std::string latin1 = "LOCPATH='" + locales.string() + "' LC_ALL=" + Latin1Locale;
  const TCase cases[] = {
      {latin1, "p1 --plain --patient-name \"$(printf 'M\\374ller')\"", "PatientName=\"M\xFCller\""},
      {latin1, "p2 --plain --source '" + greekFile + "'", "ESFileName=\"" + greekFile + "\""},
      {"LC_ALL=C.UTF-8", "p1 --plain --patient-name \"$(printf 'M\\374ller')\"", "PatientName=\"M\xFCller\""},
      {"LC_ALL=C.UTF-8", "p1 --plain --patient-name 'M\xC3\xBCller'", "PatientName=\"M\xC3\xBCller\""},
  };
  const std::string tool = (fs::path(TAVRUNE_TOOLS_DIR) / "tavrune_param").string();
  for (const TCase& row : cases) {
    const auto run = testing_support::RunShell(row.locale + " '" + tool + "' " + row.arguments);
    EXPECT_EQ(run.exitStatus, 0) << row.arguments << ": " << run.output;
    EXPECT_NE(run.output.find(row.expected), std::string::npos) << row.arguments << ": " << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(, ManifestCodePage,
                         testing::Values(TCase{"WithByteOrderMark", "\xEF\xBB\xBF"}, TCase{"WithoutByteOrderMark", ""}),
                         [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

}  // namespace
