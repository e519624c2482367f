/*
 * Gives each row its output path and remembers every path given or reserved, so rows whose files
 * do not exist yet still cannot be given one generated name twice.
 */
#include "caller/batch_outputs.h"

#include "platform/file_system.h"

bool NamesFolder(const std::string& output) {
  return !output.empty() && (IsPathDelimiter(output.back()) || IsFolder(output));
}

bool TBatchOutputs::Free(const std::string& path) const { return taken_.count(path) == 0 && !FileExists(path); }

std::string TBatchOutputs::Choose(int row, const std::string& source, const std::string& output) {
  if (!NamesFolder(output)) {
    taken_.insert(output);
    return output;
  }
  std::string folder = output;
  if (!IsPathDelimiter(folder.back())) folder += PathDelimiter();
  std::string stem = ChangeFileExt(ExtractFileName(source), "");
  if (stem.empty()) stem = "picture";
  std::string path = folder + stem + ".dcm";
  // Row 7 with a.png tries a.dcm, then a_7.dcm, a_7_1.dcm, a_7_2.dcm.
  for (int attempt = 0; !Free(path); ++attempt)
    path = folder + stem + "_" + std::to_string(row) + (attempt > 0 ? "_" + std::to_string(attempt) : "") + ".dcm";
  taken_.insert(path);
  return path;
}
