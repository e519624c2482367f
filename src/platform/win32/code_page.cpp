// The code pages of Windows: the process code page is the system's ANSI code page.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/code_page.h"

namespace {

constexpr char16_t ReplacementCharacter = u'\uFFFD';
constexpr UINT Utf8CodePage = 65001;
constexpr UINT UnknownCodePage = 0;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool SameLetters(const std::string& text, const char* name) { return _stricmp(text.c_str(), name) == 0; }

// The number of a code page by name; 0 for a name Windows has no number for.
UINT CodePageNumber(const std::string& name) {
  if (SameLetters(name, "UTF-8") || SameLetters(name, "UTF8")) return Utf8CodePage;
  if (SameLetters(name, "GBK")) return 936;
  const char* digits = nullptr;
  UINT base = 0;
  if (_strnicmp(name.c_str(), "CP", 2) == 0) {
    digits = name.c_str() + 2;
  } else if (_strnicmp(name.c_str(), "WINDOWS-", 8) == 0) {
    digits = name.c_str() + 8;
  } else if (_strnicmp(name.c_str(), "ISO-8859-", 9) == 0) {
    digits = name.c_str() + 9;
    base = 28590;
  }
  if (digits == nullptr || *digits == '\0') return UnknownCodePage;
  char* end = nullptr;
  unsigned long number = std::strtoul(digits, &end, 10);
  if (*end != '\0' || number == 0 || number > 65535) return UnknownCodePage;
  UINT codePage = base + static_cast<UINT>(number);
  return IsValidCodePage(codePage) ? codePage : UnknownCodePage;
}

bool IsIsoCodePage(UINT codePage) { return codePage >= 28591 && codePage <= 28606; }

// Windows gives the bytes a Windows code page leaves undefined (0x81 in 1252) the
// C1 control of the same number; only the ISO code pages define those.
bool HasUndefinedByteCharacter(const std::wstring& wide, UINT codePage) {
  if (IsIsoCodePage(codePage)) return false;
  for (wchar_t character : wide)
    if (character >= 0x80 && character <= 0x9F) return true;
  return false;
}

// Widens exactly; false when the bytes are not all valid in the code page.
bool WidenStrict(std::string_view text, UINT codePage, std::u16string& result) {
  if (text.empty()) return true;
  int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
  if (HasUndefinedByteCharacter(wide, codePage)) return false;
  result.append(wide.begin(), wide.end());
  return true;
}

// Narrows exactly; false when a character has no form in the code page.
bool NarrowStrict(std::u16string_view text, UINT codePage, std::string& result) {
  if (text.empty()) return true;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  BOOL usedDefault = FALSE;
  int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, &usedDefault);
  if (usedDefault) return false;
  result += narrow;
  return true;
}

}  // namespace

std::string AnsiCodePageName() {
  UINT codePage = GetACP();
  return codePage == Utf8CodePage ? "UTF-8" : "CP" + std::to_string(codePage);
}

std::u16string WidenFromCodePage(std::string_view text, const std::string& codePageName) {
  UINT codePage = CodePageNumber(codePageName);
  if (codePage == UnknownCodePage || codePage == Utf8CodePage) return Utf8ToUtf16(text);
  std::u16string result;
  result.reserve(text.size());
  if (WidenStrict(text, codePage, result)) return result;
  // A bad spot: one character at a time (a lead byte with its trail byte), so only
  // the bad byte becomes U+FFFD and the rest of the text is kept.
  CPINFO info{};
  GetCPInfo(codePage, &info);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = info.MaxCharSize > 1 && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) ? 2 : 1;
    if (at + length <= text.size() && WidenStrict(text.substr(at, length), codePage, result)) {
      at += length;
    } else {
      result.push_back(ReplacementCharacter);
      ++at;
    }
  }
  return result;
}

std::string NarrowToCodePage(std::u16string_view text, const std::string& codePageName) {
  UINT codePage = CodePageNumber(codePageName);
  if (codePage == UnknownCodePage || codePage == Utf8CodePage) return EncodeUtf8(text, "?");
  std::string result;
  result.reserve(text.size());
  if (NarrowStrict(text, codePage, result)) return result;
  // One character at a time (a surrogate pair is one), each missing one a "?".
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1]) ? 2 : 1;
    if (!NarrowStrict(text.substr(at, length), codePage, result)) result.push_back('?');
    at += length;
  }
  return result;
}

