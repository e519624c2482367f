/*
 * Builds both command documents by joining strings. Attribute lists pass through StartTag, which
 * escapes the values but writes element and attribute names as they come, so a caller has to check
 * names first, as SplitFirstDocumentTarget does with IsXmlName. FirstDocumentElements decides both
 * which element names that split accepts and the order in which FirstDocument writes them.
 */
#include "command_documents.h"

namespace {

// Tab, line feed and carriage return are written as references because a parser
// turns them into blanks inside attribute values.
std::string EscapeXml(const std::string& value) {
  std::string escaped;
  for (char character : value) {
    switch (character) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      case '\t': escaped += "&#9;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default: escaped += character;
    }
  }
  return escaped;
}

std::string StartTag(const std::string& element, const TAttributeList& attributes) {
  std::string tag = "<" + element;
  for (const auto& [name, value] : attributes.Items()) tag += " " + name + "=\"" + EscapeXml(value) + "\"";
  return tag + ">";
}

}  // namespace

// Replaces in place because an element with one attribute name twice is not well-formed XML.
// Setting A=1, B=2, A=3 leaves A=3, B=2.
void TAttributeList::Set(const std::string& name, const std::string& value) {
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

// EXEPIN has to stay first: FirstDocument opens it by name as the enclosing element and loops over
// the rest from index 1.
const std::vector<std::string>& FirstDocumentElements() {
  static const std::vector<std::string> elements = {"EXEPIN", "Patient", "Study", "Series", "Image"};
  return elements;
}

// Accepts an ASCII subset of XML names, without colons. Digits, hyphens and dots may not come
// first: "A1" passes, "1A" and the empty name do not.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t index = 0; index < name.size(); ++index) {
    char character = name[index];
    bool letter = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') || character == '_';
    bool other = (character >= '0' && character <= '9') || character == '-' || character == '.';
    if (!letter && !(index > 0 && other)) return false;
  }
  return true;
}

// Cuts at the first dot, so "Image.A.B" gives "Image" and "A.B". The element is compared
// case-sensitively: "image.A" gives nothing.
std::optional<std::pair<std::string, std::string>> SplitFirstDocumentTarget(const std::string& target) {
  const std::size_t dot = target.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string element = target.substr(0, dot);
  std::string name = target.substr(dot + 1);
  bool knownElement = false;
  for (const std::string& candidate : FirstDocumentElements()) knownElement |= candidate == element;
  if (!knownElement || !IsXmlName(name)) return std::nullopt;
  return std::make_pair(element, name);
}

std::string FirstDocument(const std::map<std::string, TAttributeList>& elements) {
  // Static, so that the reference attributesOf returns for a missing element refers to a list that
  // outlives the lambda's call.
  static const TAttributeList none;
  auto attributesOf = [&](const std::string& element) -> const TAttributeList& {
    auto found = elements.find(element);
    return found == elements.end() ? none : found->second;
  };
  std::string document = "<XML><VAUN>" + StartTag("EXEPIN", attributesOf("EXEPIN"));
  const std::vector<std::string>& names = FirstDocumentElements();
  for (std::size_t index = 1; index < names.size(); ++index) {
    const TAttributeList& attributes = attributesOf(names[index]);
    // An element present in the map but without attributes is left out just like a missing one.
    if (attributes.Empty()) continue;
    document += StartTag(names[index], attributes) + "</" + names[index] + ">";
  }
  return document + "</EXEPIN></VAUN></XML>";
}

std::string SecondDocument(const TSecondDocumentFields& fields) {
  TAttributeList attributes;
  attributes.Set("Type", "0");
  attributes.Set("DeleteESFile", fields.deleteSource ? "1" : "0");
  // An unset optional leaves its attribute out altogether, which differs from writing it with an
  // empty value.
  if (fields.sourceType) attributes.Set("ESFileType", *fields.sourceType);
  if (fields.outputFile) attributes.Set("OutputFile", *fields.outputFile);
  attributes.Set("ESFileName", fields.source);
  // Going through Set, an extra "Type" overwrites the "0" above in its place instead of adding a
  // second one.
  for (const auto& [name, value] : fields.extra) attributes.Set(name, value);
  std::string tag = StartTag("EXESIN", attributes);
  // StartTag ends in a closing bracket; dropping that last character lets the tag be closed as an
  // empty element.
  return "<XML><VAUN>" + tag.substr(0, tag.size() - 1) + "/></VAUN></XML>";
}
