/*
 * Names staging folders, puts finished files under their final names and works back from a staged
 * path to both. The calls build on each other in the order NameStaging, MakeStaging, the
 * conversion, FinishedFile, HandOver, RemoveStaging. No state is kept between them: the staged
 * path alone gives the staging folder and the final path, so a path noted earlier is enough to go
 * on from. HandedOverAs and HandOver must walk the same row of candidate names, or a file already
 * handed over would not be recognised.
 */
#include "caller/batch_handover.h"

#include <cstdio>
#include <random>
#include <vector>

#include "command/caller_contract.h"
#include "platform/file_checks.h"
#include "platform/file_placing.h"
#include "platform/file_system.h"

namespace {

constexpr const char* StagingPrefix = ".tavrune-batch-";
// Far more than any folder holds copies of one name; the search ends there.
constexpr int SuffixAttempts = 100000;

std::string RandomHex() {
  std::random_device source;
  const unsigned long long number = (static_cast<unsigned long long>(source()) << 32) ^ source();
  // Sixteen digits and the terminating zero; the zero padding gives small numbers the same length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", number);
  return text;
}

// Stops at one character, so that the root folder "/" stays itself.
std::string WithoutTrailingDelimiter(std::string folder) {
  while (folder.size() > 1 && IsPathDelimiter(folder.back())) folder.pop_back();
  return folder;
}

std::string WithSuffix(const std::string& path, int suffix) {
  // The extension goes back behind the number: /out/a.dcm with 2 gives /out/a_2.dcm.
  const std::string extension = ExtractFileExt(ExtractFileName(path));
  return ChangeFileExt(path, "") + "_" + std::to_string(suffix) + extension;
}

}  // namespace

// Looks at the file's direct parent folder, and there at the prefix alone, not at the digits after
// it.
bool IsStagedOutput(const std::string& path) {
  const std::string folder = ExtractFileName(WithoutTrailingDelimiter(ExtractFilePath(path)));
  return folder.rfind(StagingPrefix, 0) == 0;
}

std::string StagingFolderOf(const std::string& stagedOutput) {
  return WithoutTrailingDelimiter(ExtractFilePath(stagedOutput));
}

bool CanBeStaged(const std::string& finalPath) { return !HasImageInstanceUidPlaceholder(ExtractFilePath(finalPath)); }

TStaging NameStaging(const std::string& finalPath) {
  TStaging staging;
  staging.folder = ExtractFilePath(finalPath) + StagingPrefix + RandomHex();
  staging.output = staging.folder + PathDelimiter() + ExtractFileName(finalPath);
  return staging;
}

bool MakeStaging(const TStaging& staging, std::string& reason) {
  const std::string finalFolder = ExtractFilePath(staging.folder);
  // A bare file name has no folder part, so there is nothing to make first.
  if (!finalFolder.empty() && !ForceFolders(WithoutTrailingDelimiter(finalFolder))) {
    reason = "the output folder " + finalFolder + " cannot be made";
    return false;
  }
  // 64 random bits: a name already there is no accident, and nothing of it is touched.
  if (!CreateNewFolder(staging.folder)) {
    reason = "the staging folder " + staging.folder + " cannot be made";
    return false;
  }
  return true;
}

std::string FinishedFile(const std::string& stagedOutput) {
  if (!HasImageInstanceUidPlaceholder(ExtractFileName(stagedOutput)))
    return FileExists(stagedOutput) ? stagedOutput : "";
  const std::string folder = WithoutTrailingDelimiter(ExtractFilePath(stagedOutput));
  for (const std::string& name : FolderEntries(folder)) {
    // The converter's temporary files start with a dot; the name it made from the UID does not.
    if (!name.empty() && name[0] != '.') return folder + PathDelimiter() + name;
  }
  return "";
}

// For example /out/.tavrune-batch-0123456789abcdef/a.dcm gives /out/a.dcm. StagingFolderOf has to
// drop the trailing delimiter first; with it, ExtractFilePath would give the staging folder again.
std::string FinalPathOf(const std::string& stagedOutput) {
  return ExtractFilePath(StagingFolderOf(stagedOutput)) + ExtractFileName(stagedOutput);
}

namespace {

// A name made from the instance UID is known only once the converter made it.
std::string WantedName(const std::string& file, const std::string& finalPath) {
  return HasImageInstanceUidPlaceholder(ExtractFileName(finalPath)) ? ExtractFilePath(finalPath) + ExtractFileName(file)
                                                                    : finalPath;
}

}  // namespace

std::string HandedOverAs(const std::string& file, const std::string& finalPath) {
  const std::string wanted = WantedName(file, finalPath);
  // A hand-over takes the first free name of the row, so its name lies before the first gap.
  std::string candidate = wanted;
  // If a.dcm is another file and a_1.dcm is this one, the second pass returns a_1.dcm.
  for (int suffix = 1; suffix <= SuffixAttempts && FileExists(candidate); ++suffix) {
    if (IsSameFile(candidate, file)) return candidate;
    candidate = WithSuffix(wanted, suffix);
  }
  return "";
}

std::string HandOver(const std::string& file, const std::string& finalPath, std::string& reason) {
  const std::string wanted = WantedName(file, finalPath);
  std::string candidate = wanted;
  for (int suffix = 1; suffix <= SuffixAttempts; ++suffix) {
    switch (PlaceUnderNewName(file, candidate)) {
      case TPlaceResult::Placed: return candidate;
      // The suffix goes on the wanted name, not on the last candidate: with a.dcm and a_1.dcm
      // taken, the third try is a_2.dcm and not a_1_2.dcm.
      case TPlaceResult::NameTaken: candidate = WithSuffix(wanted, suffix); break;
      case TPlaceResult::Failed:
        reason = "the converted file cannot be put under " + candidate;
        return "";
    }
  }
  reason = "every name like " + wanted + " is taken";
  return "";
}

int RemoveStaging(const std::string& folder) {
  const std::vector<std::string> names = FolderEntries(folder);
  int removed = 0;
  for (const std::string& name : names) removed += RemoveFile(folder + PathDelimiter() + name) ? 1 : 0;
  // One file that could not be removed keeps the folder in place. A folder that was already empty
  // counts 0 of 0 and is removed too, with 0 returned.
  if (static_cast<std::size_t>(removed) == names.size()) RemoveEmptyFolder(folder);
  return removed;
}
