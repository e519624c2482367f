// The texts of a UTF-8 manifest put into the converter's code page: which
// manifests are UTF-8, and what each kind of text becomes under a Latin-1
// locale made for the test.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "caller/manifest.h"
#include "caller/manifest_texts.h"
#include "platform/code_page.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ManifestTexts, UTF8ManifestsAreKnownByTheirMarkOrTheirBytes) {
  struct TCase {
    std::string text;
    bool utf8;
  };
  const TCase cases[] = {
      {"\xEF\xBB\xBFsource\n/a.png\n", true},               // a mark, ASCII after it
      {"source,Patient.PatientName\n/a.png,M\xC3\xBCller\n", true},
      {"source,Patient.PatientName\n/a.png,M\xFCller\n", false},  // Latin-1 bytes: the code page's own
      {"source\n/a.png\n", false},                          // ASCII alone is the same in every code page
      {"", false},
  };
  for (const TCase& row : cases) EXPECT_EQ(IsUtf8Manifest(row.text), row.utf8) << row.text;
}

constexpr const char* Latin1LocaleName = "en_US.ISO-8859-1";

// The locale is made once for the test program: hosts rarely have one.
const testing_support::TempDir& Latin1Locales() {
  static const testing_support::TempDir folder;
  static const auto made =
      testing_support::RunShell("localedef -i en_US -f ISO-8859-1 '" + (folder / Latin1LocaleName).string() + "' 2>&1");
  EXPECT_EQ(made.exitStatus, 0) << "localedef (package locales): " << made.output;
  return folder;
}

// Switches the process to a Latin-1 locale for one test and back after it.
class Latin1Locale : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = Latin1LocaleName;
    saved_ = std::setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", Latin1Locales().path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    ASSERT_EQ(AnsiCodePageName(), "ISO-8859-1");
  }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    unsetenv("LOCPATH");
  }

  testing_support::TempDir files_;
  std::string saved_;
};

TEST_F(Latin1Locale, RowTextsGoIntoTheCodePageOrRefuseTheRow) {
  const std::string greekName = (files_ / "\xCE\xA9.bmp").string();  // UTF-8 bytes on disk
  testing_support::WriteFileText(greekName, "x");
  const std::string folder = files_.path().string() + "/";
  struct TCase {
    std::string name, source, output, patientName;
    std::string expectedSource, expectedOutput, expectedName;
    std::string problem;  // a part of the reason; empty when the row goes in
  };
  const TCase cases[] = {
      {"Latin-1 letters", folder + "M\xC3\xBCller.bmp", folder + "out.dcm", "M\xC3\xBCller^Zo\xC3\xAB",
       folder + "M\xFCller.bmp", folder + "out.dcm", "M\xFCller^Zo\xEB", ""},
      {"a source that is there under its UTF-8 name", greekName, folder + "\xCE\xA9.dcm", "Doe",
       greekName, folder + "\xCE\xA9.dcm", "Doe", ""},
      {"a letter outside Latin-1", folder + "a.bmp", folder + "a.dcm", "\xCE\xA0\xCE\xB1",
       "", "", "", "Patient.PatientName cannot be written in the converter's code page (ISO-8859-1)"},
      {"a source that is nowhere", "/nowhere/\xCE\xA9.bmp", folder + "a.dcm", "Doe",
       "", "", "", "the source name cannot be written in the converter's code page (ISO-8859-1)"},
  };
  for (const TCase& row : cases) {
    std::string source = row.source, output = row.output;
    std::map<std::string, TAttributeList> first;
    first["Patient"].Set("PatientName", row.patientName);
    std::vector<std::pair<std::string, std::string>> second;
    const std::string problem = AdoptUtf8Texts(source, output, first, second);
    if (row.problem.empty()) {
      EXPECT_EQ(problem, "") << row.name;
      EXPECT_EQ(source, row.expectedSource) << row.name;
      EXPECT_EQ(output, row.expectedOutput) << row.name;
      EXPECT_EQ(first["Patient"].Items().at(0).second, row.expectedName) << row.name;
    } else {
      EXPECT_NE(problem.find(row.problem), std::string::npos) << row.name << ": " << problem;
    }
  }
}

TEST_F(Latin1Locale, AManifestInTheCodePageItselfIsTakenAsItIs) {
  const std::string text = "source,Patient.PatientName\n/in/a.bmp,M\xFCller\n";
  const TManifest manifest = ParseManifest(text);
  ASSERT_EQ(manifest.rows.size(), 1u);
  EXPECT_EQ(manifest.rows[0].problem, "");
  EXPECT_EQ(manifest.rows[0].firstDocument.at("Patient").Items().at(0).second, "M\xFCller");
}

}  // namespace
