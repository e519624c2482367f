/*
 * Decides whether an output path may be written and clears it beforehand. The two refusal
 * functions answer with a message text, empty meaning allowed, and leave logging to the caller.
 * ClearOutputPath turns the path refusal into a log line and a bool; it does not consult
 * PlaceholderRefusal, which takes the template and the UID before they are joined.
 */
#include "dicom/output_target.h"

#include <vector>

#include "dicom/dcm_messages.h"
#include "dicom/uid_generator.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "util/define_types.h"

namespace {

// Split at the system's own delimiters, so "\" separates folders on Windows too.
std::vector<std::string> PathElements(const std::string& path) {
  std::vector<std::string> elements;
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (!IsPathDelimiter(path[at])) continue;
    elements.push_back(path.substr(start, at - start));
    start = at + 1;
  }
  // The rest after the last delimiter counts even when empty: "out//a" gives "out", "" and "a".
  elements.push_back(path.substr(start));
  return elements;
}

}  // namespace

std::string OutputPathRefusal(const std::string& path, const std::string& sourceFileName) {
  if (!sourceFileName.empty() && IsSameFile(path, sourceFileName)) return DcmMessages::OutputIsSource(path);
  const TPathKind kind = PathKindOf(path);
  if (kind == TPathKind::Folder || kind == TPathKind::Other || (!path.empty() && IsPathDelimiter(path.back())))
    return DcmMessages::OutputNotRegularFile(path);
  return {};
}

std::string PlaceholderRefusal(const std::string& templatePath, const std::string& uid) {
  if (!HasImageInstanceUidPlaceholder(templatePath)) return {};
  // Both separators count, so a name that is safe here stays safe on every system.
  if (uid.find_first_of("/\\") != std::string::npos) return DcmMessages::OutputNameUnsafe(uid);
  const std::vector<std::string> templateElements = PathElements(templatePath);
  const std::vector<std::string> resolvedElements =
      PathElements(ReplaceImageInstanceUidPlaceholder(templatePath, uid));
  for (std::size_t index = 0; index < resolvedElements.size() && index < templateElements.size(); ++index) {
    const std::string& element = resolvedElements[index];
    // Only elements the UID changed are tested, so a ".." written in the template itself passes.
    // ".%ImageInstanceUID%" with the UID "." becomes ".." and is refused.
    if (element != templateElements[index] && (element == "." || element == ".."))
      return DcmMessages::OutputNameUnsafe(uid);
  }
  return {};
}

bool ClearOutputPath(const std::string& path, const std::string& sourceFileName) {
  const std::string refusal = OutputPathRefusal(path, sourceFileName);
  if (!refusal.empty()) {
    WriteLog(10, "E", refusal);
    return false;
  }
  // Must stay behind the refusal check, or the path removed could be the source file.
  RemoveFileOrLink(path);
  return true;
}
