// Runs the real Tavrune binary from a temporary folder of its own, so its settings
// file, logs and side files stay there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

// Exit statuses as a POSIX process sees them: the ladder code modulo 256.
constexpr int StatusConverted = 1000 % 256;
constexpr int StatusFailed = 1999 % 256;

class TavruneFolder {
 public:
  TavruneFolder();

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

  void WriteSettings(const std::string& body) const;
  testing_support::ProcessResult Run(const std::vector<std::string>& arguments) const;
  // Every log line written so far, all day files together.
  std::string LogText() const;

  // The encoded documents, made with the caller-side tool.
  static std::string EncodeSecond(const std::vector<std::string>& toolOptions);
  static std::string EncodeFirst(const std::vector<std::string>& toolOptions);
  static std::string Encode(const std::string& plainText);

 private:
  testing_support::TempDir folder_;
  std::string binaryName_;
};

std::filesystem::path SourceFile(const std::string& relativePath);

// Runs a picture generator of tests/e2e (script, by its file name) that writes
// its pictures of width x height into folder.
testing_support::ProcessResult WritePictures(const std::string& script, const std::filesystem::path& folder,
                                             int width, int height);

// POSIX: waits for a started child; its exit status, -1 when it did not exit
// normally, -2 when it cannot be waited for.
int WaitForExit(int child);

// Reads a DICOM file with pydicom: the attributes as JSON text; the fragment is
// saved to fragmentOut when it is not empty.
std::string ProbeDicom(const std::filesystem::path& dicomFile, const std::filesystem::path& fragmentOut = {});

// Converts source to out.dcm in the folder, for the given patient.
testing_support::ProcessResult ConvertToOutput(const TavruneFolder& folder, const std::filesystem::path& source,
                                               const std::string& patientId);

// Expects each element, as dcmdump prints it, among the pixel attributes of out.dcm
// (samples per pixel, rows, columns, bits allocated).
void ExpectPixelAttributes(const TavruneFolder& folder, const std::vector<std::string>& elements);

// Decodes out.dcm to decoded.png in the folder with dcmtk, a decoder not our own.
testing_support::ProcessResult DecodeOutput(const TavruneFolder& folder);

// Mean difference per sample of two pictures, over the whole and in the worst
// row; 1e9 each when they cannot be compared.
struct TPictureDifference {
  double mean = 1e9;
  double worstRow = 1e9;
};
TPictureDifference ComparePictures(const std::filesystem::path& reference, const std::filesystem::path& decoded);

}  // namespace e2e
