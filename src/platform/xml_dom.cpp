/*
 * Loads XML with pugixml and adds the checks that parser leaves out. LoadXML tests the characters,
 * converts to UTF-8, parses, then walks the tree; a failure at any step leaves the document empty.
 * References stay raw in the tree: the walk only checks them, and Text resolves them when a value
 * is read. Nodes and attributes are handed out as bare pointers into the tree, so loading again
 * invalidates them.
 */
#include "platform/xml_dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

#include "platform/code_page.h"

namespace {

// Escapes stay unresolved while parsing: references are checked and resolved here,
// so an undeclared entity cannot slip through as literal text. The fragment mode
// keeps text outside the document element visible to the structure check.
constexpr unsigned ParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                                  pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment;

bool IsXmlCharacter(char32_t codePoint) {
  return codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD || (codePoint >= 0x20 && codePoint <= 0xD7FF) ||
         (codePoint >= 0xE000 && codePoint <= 0xFFFD) || (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
}

// Control characters, U+FFFE/U+FFFF and lone surrogates cannot appear in XML.
bool HasOnlyXmlCharacters(std::u16string_view text) {
  // A high surrogate must be followed by a low one, and the pair counts as one character: D83D
  // DE00 passes and both units are skipped. A low surrogate on its own reaches IsXmlCharacter,
  // which refuses the whole range D800 to DFFF.
  for (std::size_t index = 0; index < text.size(); ++index) {
    char16_t unit = text[index];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (index + 1 >= text.size() || text[index + 1] < 0xDC00 || text[index + 1] > 0xDFFF) return false;
      ++index;
    } else if (!IsXmlCharacter(unit)) {
      return false;
    }
  }
  return true;
}

// Reads "#123" or "#x7B" (the part between "&" and ";"); false unless it names an XML character.
bool ReadCharacterReference(std::string_view name, char32_t& codePoint) {
  int base = 10;
  // Position 0 is the "#", so digits start at 1, or at 2 after an "x". Only a lower-case "x" marks
  // hexadecimal, as XML requires; "#X41" fails at the "X".
  std::size_t position = 1;
  if (name.size() > 1 && name[1] == 'x') {
    base = 16;
    position = 2;
  }
  if (position >= name.size()) return false;
  char32_t value = 0;
  for (; position < name.size(); ++position) {
    char digit = name[position];
    int digitValue;
    if (digit >= '0' && digit <= '9')
      digitValue = digit - '0';
    else if (base == 16 && digit >= 'a' && digit <= 'f')
      digitValue = digit - 'a' + 10;
    else if (base == 16 && digit >= 'A' && digit <= 'F')
      digitValue = digit - 'A' + 10;
    else
      return false;
    value = value * base + digitValue;
    // Checked after each digit, so the value cannot overflow however many digits follow: the
    // largest product is 0x10FFFF * 16 + 15, which fits in 32 bits. For "#x7B" the value goes 7,
    // then 7 * 16 + 11 = 123.
    if (value > 0x10FFFF) return false;
  }
  codePoint = value;
  return IsXmlCharacter(codePoint);
}

// Resolves the five predefined entities and character references of raw parsed
// text into UTF-16 (when resolved is given). False at the first other reference.
bool ResolveReferences(std::string_view raw, std::u16string* resolved) {
  std::size_t index = 0;
  while (index < raw.size()) {
    std::size_t ampersand = raw.find('&', index);
    // Without a further "&" the count is huge and substr cuts it at the end, so the tail is
    // appended before the loop stops.
    if (resolved) resolved->append(Utf8ToUtf16(raw.substr(index, ampersand - index)));
    if (ampersand == std::string_view::npos) break;
    std::size_t semicolon = raw.find(';', ampersand + 1);
    if (semicolon == std::string_view::npos) return false;
    std::string_view name = raw.substr(ampersand + 1, semicolon - ampersand - 1);
    char32_t codePoint;
    if (name == "amp")
      codePoint = '&';
    else if (name == "lt")
      codePoint = '<';
    else if (name == "gt")
      codePoint = '>';
    else if (name == "quot")
      codePoint = '"';
    else if (name == "apos")
      codePoint = '\'';
    else if (name.empty() || name[0] != '#' || !ReadCharacterReference(name, codePoint))
      return false;
    if (resolved) AppendUtf16(*resolved, codePoint);
    // For "a&lt;b" the "&" is at 1 and the ";" at 4, so reading goes on at 5.
    index = semicolon + 1;
  }
  return true;
}

// Refuses a raw "<" in a value, a bad reference and a repeated attribute name. Sorting puts equal
// names side by side: b, a, b becomes a, b, b, and adjacent_find sees the pair.
bool ElementIsWellFormed(const pugi::xml_node& element) {
  std::vector<std::string_view> names;
  for (pugi::xml_attribute attribute : element.attributes()) {
    std::string_view value = attribute.value();
    if (value.find('<') != std::string_view::npos || !ResolveReferences(value, nullptr)) return false;
    names.emplace_back(attribute.name());
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// What the parser lets through but XML does not allow. Walks the tree without
// recursion, so deep nesting cannot exhaust the stack.
bool TreeIsWellFormed(const pugi::xml_document& document, std::string_view utf8Text) {
  int elementCount = 0;
  bool first = true;
  for (pugi::xml_node child : document.children()) {
    switch (child.type()) {
      case pugi::node_element:
        ++elementCount;
        break;
      case pugi::node_declaration: {
        // Only at the very start of the text, after an optional byte order mark.
        std::string_view start = utf8Text.substr(utf8Text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
        // The parse options drop comments from the tree, so `first` alone would miss a comment
        // ahead of the declaration. Looking at the text itself catches it.
        if (!first || !start.starts_with("<?xml")) return false;
        break;
      }
      case pugi::node_doctype:
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return false;
      default:
        break;
    }
    first = false;
  }
  // Exactly one top-level element is allowed; an empty text or two roots fail here.
  if (elementCount != 1) return false;

  pugi::xml_node node = document.document_element();
  pugi::xml_node root = node;
  while (node) {
    if (node.type() == pugi::node_element && !ElementIsWellFormed(node)) return false;
    if (node.type() == pugi::node_pcdata && !ResolveReferences(node.value(), nullptr)) return false;
    // Goes down first, then to the next sibling, climbing through parents when there is none. The
    // climb stops at the root, so the walk never leaves the document element.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return true;
}

// Searches depth first and backtracks: for "/A/B", an A without a B is passed over and the next A
// is tried. `steps` must not be empty. The recursion goes no deeper than the number of steps,
// whatever the document's nesting.
pugi::xml_node FindFirst(const pugi::xml_node& parent, const std::vector<std::string_view>& steps,
                         std::size_t depth) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || std::string_view(child.name()) != steps[depth]) continue;
    if (depth + 1 == steps.size()) return child;
    pugi::xml_node found = FindFirst(child, steps, depth + 1);
    if (found) return found;
  }
  return {};
}

}  // namespace

// Keeps pugixml out of the header, where TImpl is only declared.
struct TXmlDocument::TImpl {
  pugi::xml_document document;
};

TXmlDocument::TXmlDocument() : impl_(std::make_unique<TImpl>()) {}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::LoadXML(std::u16string_view text) {
  impl_->document.reset();
  // Runs before the conversion, while lone surrogates are still visible as such.
  if (!HasOnlyXmlCharacters(text)) return false;
  std::string utf8Text = Utf16ToUtf8(text);
  pugi::xml_parse_result result =
      impl_->document.load_buffer(utf8Text.data(), utf8Text.size(), ParseOptions, pugi::encoding_utf8);
  if (!result || !TreeIsWellFormed(impl_->document, utf8Text)) {
    // The tree may already be filled when a check fails; clearing it keeps a refused document from
    // being queried.
    impl_->document.reset();
    return false;
  }
  return true;
}

std::optional<TXmlNode> TXmlDocument::SelectSingleNode(std::string_view path) const {
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> steps;
  std::size_t start = 1;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view step = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // An empty step refuses the path, so "/", "/A/" and "/A//B" all give none. It also means
    // `steps` holds at least one name when FindFirst is called.
    if (step.empty()) return std::nullopt;
    steps.push_back(step);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The search starts at the document, so the first step must name the document element itself.
  pugi::xml_node found = FindFirst(impl_->document, steps, 0);
  if (!found) return std::nullopt;
  return TXmlNode{found.internal_object()};
}

std::optional<TXmlAttribute> GetNamedItem(const TXmlNode& node, std::string_view name) {
  // Rebuilds the pugixml node from its pointer. A default TXmlNode gives a null node, which has no
  // attributes, so the result is none.
  pugi::xml_node element(static_cast<pugi::xml_node_struct*>(node.handle));
  for (pugi::xml_attribute attribute : element.attributes())
    if (std::string_view(attribute.name()) == name) return TXmlAttribute{attribute.internal_object()};
  return std::nullopt;
}

std::u16string Text(const TXmlAttribute& attribute) {
  pugi::xml_attribute item(static_cast<pugi::xml_attribute_struct*>(attribute.handle));
  std::u16string value;
  // The references were checked when the document loaded, so this resolves them all.
  ResolveReferences(item.value(), &value);
  return value;
}
