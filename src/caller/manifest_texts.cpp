/*
 * Rewrites the texts of one row in place from UTF-8 to the process code page. AdoptUtf8Texts takes
 * the paths first, then the attributes, and stops at the first text that does not fit, so a
 * refused row may be left partly converted and should not be used.
 */
#include "caller/manifest_texts.h"

#include <optional>

#include "platform/code_page.h"
#include "platform/code_page_names.h"

namespace {

std::string CannotHold(const std::string& what) {
  return what + " cannot be written in the converter's code page (" + AnsiCodePageName() + ")";
}

// The path in the code page, or the row's problem.
bool AdoptPath(std::string& path, const std::string& what, std::string& problem) {
  // An empty path has to pass here, because an empty result below means failure; a row without an
  // output would otherwise be refused.
  if (path.empty()) return true;
  std::string adopted = PathInCodePage(path);
  if (adopted.empty()) {
    problem = CannotHold("the " + what + " name") + " and the system offers no other name for it";
    return false;
  }
  path = std::move(adopted);
  return true;
}

bool AdoptText(std::string& text, const std::string& what, std::string& problem) {
  std::optional<std::string> adopted = Utf8ToAnsiExactly(text);
  if (!adopted) {
    problem = CannotHold(what);
    return false;
  }
  text = std::move(*adopted);
  return true;
}

// Items gives read access alone, so each list is rebuilt through Set, in the same order.
bool AdoptAttributes(std::map<std::string, TAttributeList>& firstDocument,
                     std::vector<std::pair<std::string, std::string>>& secondDocument, std::string& problem) {
  for (auto& [element, attributes] : firstDocument) {
    TAttributeList adopted;
    for (const auto& [name, value] : attributes.Items()) {
      std::string text = value;
      if (!AdoptText(text, element + "." + name, problem)) return false;
      adopted.Set(name, text);
    }
    attributes = adopted;
  }
  for (auto& [name, value] : secondDocument)
    if (!AdoptText(value, "EXESIN." + name, problem)) return false;
  return true;
}

}  // namespace

bool IsUtf8Manifest(const std::string& text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return true;
  // Plain ASCII without a mark gives false and stays untouched. A name with the single byte 0xFC
  // is not valid UTF-8 and so counts as code page text.
  bool nonAscii = false;
  for (char character : text) nonAscii = nonAscii || static_cast<unsigned char>(character) >= 0x80;
  return nonAscii && IsValidUtf8(text);
}

std::string AdoptUtf8Texts(std::string& source, std::string& output,
                           std::map<std::string, TAttributeList>& firstDocument,
                           std::vector<std::pair<std::string, std::string>>& secondDocument) {
  std::string problem;
  if (AdoptPath(source, "source", problem) && AdoptPath(output, "output", problem))
    AdoptAttributes(firstDocument, secondDocument, problem);
  return problem;
}
