#include "platform/code_page.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char16_t ReplacementCharacter = u'\uFFFD';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::string EncodeUtf8(std::u16string_view text, std::string_view loneSurrogateReplacement) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    char16_t unit = text[index];
    if (IsHighSurrogate(unit) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
      char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
      AppendUtf8(result, codePoint);
      ++index;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      result.append(loneSurrogateReplacement);
    } else {
      AppendUtf8(result, unit);
    }
  }
  return result;
}

void AppendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
  } else {
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}


std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80) {
      result.push_back(lead);
      ++index;
      continue;
    }
    int length = 0;
    char32_t codePoint = 0;
    unsigned char lowest = 0x80, highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0F;
      // Overlong forms and encoded surrogates are refused at the second byte.
      if (lead == 0xE0) lowest = 0xA0;
      if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07;
      if (lead == 0xF0) lowest = 0x90;
      if (lead == 0xF4) highest = 0x8F;
    } else {
      result.push_back(ReplacementCharacter);
      ++index;
      continue;
    }
    std::size_t next = index + 1;
    bool complete = true;
    for (int position = 1; position < length; ++position, ++next) {
      if (next >= text.size()) {
        complete = false;
        break;
      }
      auto byte = static_cast<unsigned char>(text[next]);
      unsigned char low = position == 1 ? lowest : 0x80;
      unsigned char high = position == 1 ? highest : 0xBF;
      if (byte < low || byte > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // A broken sequence gives one U+FFFD for its valid start; the offending byte is read again.
    if (complete)
      AppendUtf16(result, codePoint);
    else
      result.push_back(ReplacementCharacter);
    index = next;
  }
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) { return EncodeUtf8(text, "\xEF\xBF\xBD"); }

std::u16string WidenFromAnsi(std::string_view text) { return WidenFromCodePage(text, AnsiCodePageName()); }

std::string NarrowToAnsi(std::u16string_view text) { return NarrowToCodePage(text, AnsiCodePageName()); }
