/*
 * Upper-cases both path and placeholder before searching, so "%imageinstanceuid%" matches too.
 */
#include "command/caller_contract.h"

#include "platform/ascii_text.h"

bool HasImageInstanceUidPlaceholder(const std::string& path) {
  return UpperCaseAscii(path).find(UpperCaseAscii(std::string(ImageInstanceUidPlaceholder))) != std::string::npos;
}
