/*
 * Gives each test a temporary folder with its own copy of the converter, and the steps to drive it
 * there. A test may first write settings, then has the two documents encoded by the tavrune_param
 * tool, runs the converter with them and looks at the exit status, the logs and the written file.
 * ConvertToOutput fixes the name out.dcm, which ExpectPixelAttributes and DecodeOutput read, so it
 * has to run before them. Results are judged by outside programs, dcmtk and Python scripts,
 * started through the shell. A failing encoder or probe throws, while a failing comparison is
 * recorded as a test failure.
 */
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::string ToolOutput(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{std::string(TAVRUNE_TOOLS_DIR) + "/tavrune_param"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto result = testing_support::RunProcess(command);
  // Throwing here keeps a broken tool from looking like a converter that refuses its parameters.
  if (result.exitStatus != 0) throw std::runtime_error("tavrune_param failed: " + result.output);
  // The line end must go, as the text becomes a command argument and its length decides whether
  // the converter accepts it. Both characters are stripped, so "ab\r\n" gives "ab".
  std::string text = result.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// TAVRUNE_E2E_BINARY runs the suite against another build of the converter, such
// as Tavrune.exe, started through TAVRUNE_E2E_LAUNCHER (e.g. /usr/bin/wine).
static std::filesystem::path ConverterBinary() {
  const char* other = std::getenv("TAVRUNE_E2E_BINARY");
  // A variable set to an empty text counts as not set.
  return other != nullptr && *other != '\0' ? std::filesystem::path(other) : std::filesystem::path(TAVRUNE_BINARY);
}

// folder_ is declared before binaryName_, so the directory exists when the body copies into it.
// The copy keeps its file name, such as Tavrune.exe, and Run builds its path from that name.
TavruneFolder::TavruneFolder() : binaryName_(ConverterBinary().filename().string()) {
  std::filesystem::copy_file(ConverterBinary(), folder_ / binaryName_);
}

void TavruneFolder::WriteSettings(const std::string& body) const {
  // The name stays Tavrune.ini whatever the binary is called. Call this before the run that should
  // see the settings.
  testing_support::WriteFileText(folder_ / "Tavrune.ini", body);
}

testing_support::ProcessResult TavruneFolder::Run(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{(folder_ / binaryName_).string()};
  const char* launcher = std::getenv("TAVRUNE_E2E_LAUNCHER");
  // The launcher goes in front, giving for example /usr/bin/wine, then the copied binary, then the
  // arguments.
  if (launcher != nullptr && *launcher != '\0') command.insert(command.begin(), launcher);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing_support::RunProcess(command, folder_.path());
}

std::string TavruneFolder::LogText() const {
  return testing_support::ReadLogs(folder_.path());
}

std::string TavruneFolder::EncodeSecond(const std::vector<std::string>& toolOptions) {
  // The leading word picks the document the tool makes, p2 here and p1 in EncodeFirst; the options
  // follow unchanged.
  std::vector<std::string> arguments{"p2"};
  arguments.insert(arguments.end(), toolOptions.begin(), toolOptions.end());
  return ToolOutput(arguments);
}

std::string TavruneFolder::EncodeFirst(const std::vector<std::string>& toolOptions) {
  std::vector<std::string> arguments{"p1"};
  arguments.insert(arguments.end(), toolOptions.begin(), toolOptions.end());
  return ToolOutput(arguments);
}

std::string TavruneFolder::Encode(const std::string& plainText) { return ToolOutput({"encode", plainText}); }

#ifndef _WIN32
int WaitForExit(int child) {
  int status = 0;
  // Exit statuses lie between 0 and 255, so neither negative result can be mistaken for one.
  if (waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::filesystem::path SourceFile(const std::string& relativePath) {
  return std::filesystem::path(TAVRUNE_SOURCE_DIR) / relativePath;
}

testing_support::ProcessResult WritePictures(const std::string& script, const std::filesystem::path& folder,
                                             int width, int height) {
  // Paths are in single quotes and may hold spaces, but not a single quote.
  return testing_support::RunShell("/usr/bin/python3 '" + SourceFile("tests/e2e/" + script).string() + "' '" +
                                   folder.string() + "' " + std::to_string(width) + " " + std::to_string(height));
}

std::string ProbeDicom(const std::filesystem::path& dicomFile, const std::filesystem::path& fragmentOut) {
  std::string command = "/usr/bin/python3 " + SourceFile("tests/e2e/dicom_probe.py").string() + " '" +
                        dicomFile.string() + "'";
  // Without a fragment path the script gets one argument instead of two.
  if (!fragmentOut.empty()) command += " '" + fragmentOut.string() + "'";
  auto result = testing_support::RunShell(command);
  if (result.exitStatus != 0) throw std::runtime_error("pydicom could not read the file: " + result.output);
  return result.output;
}

testing_support::ProcessResult ConvertToOutput(const TavruneFolder& folder, const std::filesystem::path& source,
                                               const std::string& patientId) {
  std::string second =
      TavruneFolder::EncodeSecond({"--source", source.string(), "--output", (folder / "out.dcm").string()});
  // A second conversion in the same folder aims at the same out.dcm.
  return folder.Run({TavruneFolder::EncodeFirst({"--patient-id", patientId}), second});
}

void ExpectPixelAttributes(const TavruneFolder& folder, const std::vector<std::string>& elements) {
  // The exit status needs no check of its own: when dcmdump fails, the elements are missing and
  // its output is shown with the failure.
  auto dump = testing_support::RunShell("dcmdump +P 0028,0002 +P 0028,0010 +P 0028,0011 +P 0028,0100 '" +
                                        (folder / "out.dcm").string() + "'");
  for (const std::string& element : elements)
    EXPECT_NE(dump.output.find(element), std::string::npos) << element << dump.output;
}

testing_support::ProcessResult DecodeOutput(const TavruneFolder& folder) {
  return testing_support::RunShell("dcmj2pnm +on '" + (folder / "out.dcm").string() + "' '" +
                                   (folder / "decoded.png").string() + "'");
}

TPictureDifference ComparePictures(const std::filesystem::path& reference, const std::filesystem::path& decoded) {
  auto compared = testing_support::RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/compare_pictures.py").string() +
                                            " '" + reference.string() + "' '" + decoded.string() + "'");
  EXPECT_EQ(compared.exitStatus, 0) << compared.output;
  TPictureDifference difference;
  // The script must print the mean first and the worst row second. After a failed comparison both
  // stay at 1e9, so a caller's upper limit fails as well.
  if (compared.exitStatus == 0) std::istringstream(compared.output) >> difference.mean >> difference.worstRow;
  return difference;
}

}  // namespace e2e
