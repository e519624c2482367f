/*
 * Fetches attribute values by name and hands them over in the process code page, trimmed or raw.
 * An absent attribute gives none, while a present but empty one gives an empty text, so callers
 * can tell them apart.
 */
#include "command/attribute_text.h"

#include "platform/code_page.h"

// For a text of blanks only, first meets last and the result is empty.
std::u16string TrimUtf16Blanks(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

std::optional<std::string> ReadTrimmedAttribute(const TXmlNode& element, std::string_view name) {
  std::optional<TXmlAttribute> attribute = GetNamedItem(element, name);
  if (!attribute) return std::nullopt;
  return NarrowToAnsi(TrimUtf16Blanks(Text(*attribute)));
}

std::optional<std::string> ReadRawAttribute(const TXmlNode& element, std::string_view name) {
  std::optional<TXmlAttribute> attribute = GetNamedItem(element, name);
  if (!attribute) return std::nullopt;
  return NarrowToAnsi(Text(*attribute));
}

bool HoldsUnreadableLetters(const TXmlNode& element, std::string_view name) {
  std::optional<TXmlAttribute> attribute = GetNamedItem(element, name);
  // Searches the UTF-16 value, before any narrowing could replace the character.
  return attribute && Text(*attribute).find(u'\uFFFD') != std::u16string::npos;
}
