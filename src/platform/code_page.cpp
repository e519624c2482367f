#include "platform/code_page.h"

#include <cctype>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char16_t ReplacementCharacter = u'\uFFFD';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the shortest form for the code point: U+20AC takes the third branch and gives E2 82 AC.
// Surrogates are not filtered here, so EncodeUtf8 has to pair or replace them first.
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
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // falls through to the lone case.
    if (IsHighSurrogate(unit) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
      AppendUtf8(result, codePoint);
      // A pair uses two units; the loop's own step passes only one of them.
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
    // Taking off 0x10000 leaves at most 20 bits for code points up to 0x10FFFF, ten for each half:
    // 0x1F600 becomes 0xF600, then D83D DE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}


namespace {

// Windows-1252's letters at 0x80 to 0x9F; its five unassigned bytes keep their
// code points, as the system's own conversion does. 0xA0 and up are Latin-1.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Windows1252Character(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

// What a byte that starts no valid UTF-8 sequence becomes.
enum class TBrokenUtf8 { Replaced, ReadAsWindows1252 };

std::u16string DecodeUtf8(std::string_view text, TBrokenUtf8 broken) {
  const bool asWindows1252 = broken == TBrokenUtf8::ReadAsWindows1252;
  std::u16string result;
  // No input byte yields more than one UTF-16 unit, even in a four-byte sequence, so this
  // reservation is enough for the whole result.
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
    // The range allowed for the second byte only; some lead bytes narrow it below, and later bytes
    // always use 0x80 to 0xBF.
    unsigned char lowest = 0x80, highest = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so they go to the last branch with stray
    // continuation bytes and F5 to FF.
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
      // F4 90 would already lie past U+10FFFF, the last code point UTF-16 can express.
      if (lead == 0xF4) highest = 0x8F;
    } else {
      result.push_back(asWindows1252 ? Windows1252Character(lead) : ReplacementCharacter);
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
      // Leaves next on the offending byte: E2 82 41 gives one U+FFFD and then "A", so a broken
      // sequence never swallows the letter after it.
      if (byte < low || byte > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // A broken sequence gives one U+FFFD for its valid start; the offending byte is read again.
    // Read as Windows-1252, the start is one letter and every byte after it is read again.
    if (complete) {
      AppendUtf16(result, codePoint);
    } else if (asWindows1252) {
      result.push_back(Windows1252Character(lead));
      // Steps back to just after the lead byte: E2 82 41 gives U+00E2, then U+201A for the 82,
      // then "A".
      next = index + 1;
    } else {
      result.push_back(ReplacementCharacter);
    }
    index = next;
  }
  return result;
}

// Ignores case, hyphens and underscores, so "utf-8", "UTF_8" and "cp65001" all count.
bool IsUtf8Name(const std::string& name) {
  std::string letters;
  for (char character : name)
    if (character != '-' && character != '_') letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(character))));
  return letters == "UTF8" || letters == "CP65001";
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) { return DecodeUtf8(text, TBrokenUtf8::Replaced); }

std::u16string WidenFromAnsiOrWindows1252(std::string_view text) {
  // Fetched once, so the test and the conversion work with the same name.
  const std::string codePage = AnsiCodePageName();
  return IsUtf8Name(codePage) ? DecodeUtf8(text, TBrokenUtf8::ReadAsWindows1252) : WidenFromCodePage(text, codePage);
}

std::string Utf16ToUtf8(std::u16string_view text) { return EncodeUtf8(text, "\xEF\xBF\xBD"); }

std::u16string WidenFromAnsi(std::string_view text) { return WidenFromCodePage(text, AnsiCodePageName()); }

std::string NarrowToAnsi(std::u16string_view text) { return NarrowToCodePage(text, AnsiCodePageName()); }

// A broken sequence comes back from the round trip as the three bytes of U+FFFD and differs from
// the input, while a U+FFFD properly encoded in the text survives it. Empty text counts as valid.
bool IsValidUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

std::optional<std::string> Utf8ToAnsiExactly(std::string_view text) {
  return Utf8ToCodePageExactly(text, AnsiCodePageName());
}

std::optional<std::string> Utf8ToCodePageExactly(std::string_view text, const std::string& codePage) {
  // The bytes are not checked here, so broken UTF-8 comes back as it was given.
  if (IsUtf8Name(codePage)) return std::string(text);
  const std::u16string wide = Utf8ToUtf16(text);
  std::string narrow = NarrowToCodePage(wide, codePage);
  // A character the code page lacks comes back as "?" or as a look-alike: either way not itself.
  if (WidenFromCodePage(narrow, codePage) != wide) return std::nullopt;
  return narrow;
}

// Under a UTF-8 code page broken bytes pass through unchanged; under another one the text goes by
// way of UTF-16.
std::string AnsiToUtf8(std::string_view text) {
  const std::string codePage = AnsiCodePageName();
  return IsUtf8Name(codePage) ? std::string(text) : Utf16ToUtf8(WidenFromCodePage(text, codePage));
}
