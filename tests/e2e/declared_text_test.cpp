// What the file declares about its text, and the warnings when the first
// document falls back, seen from outside the process at the default log level.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Converts the sample JPEG under the UTF-8 locale with the given first document.
testing_support::ProcessResult ConvertWithFirst(const TavruneFolder& folder, const std::string& first) {
  // copy_file throws when a.jpg is already there, so a folder serves for one call of this helper.
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  std::string second =
      TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string(), "--output", (folder / "out.dcm").string()});
  // LC_ALL is set for the converter alone. Neither parameter is quoted, so both must be free of
  // spaces and shell characters.
  return RunShell("cd '" + folder.path().string() + "' && LC_ALL=C.UTF-8 ./Tavrune " + first + " " + second);
}

// The expression ends up inside a double-quoted shell word, so it must use single quotes for
// Python strings and double its backslashes. print adds the newline that the expected texts end
// with.
std::string PydicomText(const std::filesystem::path& file, const std::string& expression) {
  auto result = RunShell("/usr/bin/python3 -c \"import pydicom; d = pydicom.dcmread('" + file.string() +
                         "'); print(" + expression + ")\"");
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
  // test goes on with whatever was printed.
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  return result.output;
}

}  // namespace

TEST(DeclaredText, NonAsciiNameDeclaresTheCodePage) {
  TavruneFolder folder;
  // C3 BC is u with diaeresis and C3 AB is e with diaeresis, so the name cannot be written in
  // plain ASCII.
  const std::string name = "M\xC3\xBCller^Zo\xC3\xAB";  // UTF-8
  auto run = ConvertWithFirst(folder, TavruneFolder::EncodeFirst({"--patient-id", "P1", "--patient-name", name}));
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  EXPECT_EQ(PydicomText(folder / "out.dcm", "d.SpecificCharacterSet"), "ISO_IR 192\n");
  // pydicom decodes the name by the declared character set.
  EXPECT_EQ(PydicomText(folder / "out.dcm", "d.PatientName.original_string == '" + name + "'.encode('utf-8')"),
            "True\n");
  EXPECT_EQ(PydicomText(folder / "out.dcm", "str(d.PatientName) == 'M\\\\u00fcller^Zo\\\\u00eb'"), "True\n");
  // dcmdump checks the element order and every group length while it reads.
  auto dump = RunShell("dcmdump +E '" + (folder / "out.dcm").string() + "'");
  EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  EXPECT_TRUE(Contains(dump.output, "(0008,0005) CS [ISO_IR 192]")) << dump.output;
  auto verified = RunShell("dciodvfy '" + (folder / "out.dcm").string() + "' 2>&1");
  // The exit status is left out on purpose of the check: other findings on the file do not matter
  // here, just a complaint about the character repertoire.
  EXPECT_FALSE(Contains(verified.output, "repertoire")) << verified.output;
}

TEST(DeclaredText, AsciiValuesDeclareNothing) {
  TavruneFolder folder;
  auto run = ConvertWithFirst(folder, TavruneFolder::EncodeFirst({"--patient-id", "P1", "--patient-name", "Muller^Zoe"}));
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  // The attribute has to be absent, not merely empty.
  EXPECT_EQ(PydicomText(folder / "out.dcm", "'SpecificCharacterSet' in d"), "False\n");
}

TEST(DeclaredText, ConfiguredCharacterSetIsWrittenAsConfigured) {
  TavruneFolder folder;
  folder.WriteSettings("[Tavrune]\nDcmCharacterSet=ISO_IR 100\n");
  const std::string name = "M\xC3\xBCller";
  auto run = ConvertWithFirst(folder, TavruneFolder::EncodeFirst({"--patient-id", "P1", "--patient-name", name}));
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  // The declared term is compared, not the bytes of the name.
  EXPECT_EQ(PydicomText(folder / "out.dcm", "d.SpecificCharacterSet"), "ISO_IR 100\n");
}

TEST(DeclaredText, FirstParameterThatDoesNotDecodeIsReported) {
  TavruneFolder folder;
  // Forty characters are enough for the parameter to count as given, since the limit is thirty; a
  // shorter text would be taken as absent and give no warning.
  auto run = ConvertWithFirst(folder, std::string(40, 'z'));
  EXPECT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  EXPECT_TRUE(Contains(folder.LogText(),
                       " | W | First parameter does not decode; the sample patient document is used\r\n"))
      << folder.LogText();
}

TEST(DeclaredText, FirstDocumentThatDoesNotParseIsReported) {
  TavruneFolder folder;
  // The text is properly encoded, so decoding succeeds and the unclosed elements fail one step
  // later, in the parser. That is why the decoding warning must be missing below.
  auto run = ConvertWithFirst(folder, TavruneFolder::Encode("<XML><VAUN><EXEPIN>not closed"));
  EXPECT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  std::string log = folder.LogText();
  EXPECT_TRUE(Contains(log, " | W | P1 XML document does not parse; an empty patient is used\r\n")) << log;
  EXPECT_FALSE(Contains(log, "First parameter does not decode")) << log;
  // Patient ID is type 2: written empty, as no document gives it.
  EXPECT_EQ(PydicomText(folder / "out.dcm", "repr(d.PatientID)"), "''\n");
}
