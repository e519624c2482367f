// Attribute values of a command document as the readers store them: 8-bit texts in
// the process code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml_dom.h"

// Removes every UTF-16 code unit up to and including U+0020 at both ends.
std::u16string TrimUtf16Blanks(std::u16string_view text);

// The value trimmed as UTF-16, then narrowed; none when the attribute is absent.
std::optional<std::string> ReadTrimmedAttribute(const TXmlNode& element, std::string_view name);

// The value narrowed without trimming; none when the attribute is absent.
std::optional<std::string> ReadRawAttribute(const TXmlNode& element, std::string_view name);

// True when the value holds U+FFFD: bytes of the document that its code page
// could not read, or that character written out.
bool HoldsUnreadableLetters(const TXmlNode& element, std::string_view name);
