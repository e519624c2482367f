// The 8-bit "ANSI" code page of the process and the conversions between it and
// UTF-16. On Windows it is the system's ANSI code page (GetACP). On POSIX it is the
// character set of the process locale, so it is in force only after the program
// called setlocale(LC_ALL, ""); the plain C/POSIX locale counts as UTF-8.
//
// Conversions never throw on bad text and always finish:
// - widening: a byte or byte sequence that is not valid in the code page becomes
//   U+FFFD and the conversion goes on with the next byte;
// - narrowing: a character that the code page lacks, and a lone surrogate,
//   becomes "?".
// An unknown code page name is treated as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name of the process code page, e.g. "UTF-8", "ISO-8859-1", "GBK" from iconv,
// "CP1252" on Windows. Both platforms know the names "UTF-8", "CP<number>",
// "ISO-8859-<n>" and "GBK".
std::string AnsiCodePageName();

std::u16string WidenFromAnsi(std::string_view text);
std::string NarrowToAnsi(std::u16string_view text);

// WidenFromAnsi for text that may come from another system: under a UTF-8 code
// page, a byte that starts no valid UTF-8 sequence is read as the Windows-1252
// letter it is there (so "M\xFCller" keeps its u-umlaut) instead of U+FFFD.
std::u16string WidenFromAnsiOrWindows1252(std::string_view text);

// The same conversions for a code page given by its name.
std::u16string WidenFromCodePage(std::string_view text, const std::string& codePage);
std::string NarrowToCodePage(std::u16string_view text, const std::string& codePage);

// Whether text is UTF-8 throughout (no broken sequence, no encoded surrogate).
bool IsValidUtf8(std::string_view text);

// UTF-8 text in the process code page when the code page holds every character
// of it, nothing otherwise (no "?" and no look-alike letter stands in). Under a
// UTF-8 code page the text comes back as it is.
std::optional<std::string> Utf8ToAnsiExactly(std::string_view text);
std::optional<std::string> Utf8ToCodePageExactly(std::string_view text, const std::string& codePage);
// Text of the process code page in UTF-8; as it is under a UTF-8 code page.
std::string AnsiToUtf8(std::string_view text);

// UTF-8 <-> UTF-16 without iconv. Invalid UTF-8 and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 to UTF-8, a lone surrogate becoming the given replacement.
std::string EncodeUtf8(std::u16string_view text, std::string_view loneSurrogateReplacement);

// Appends one code point as UTF-16, as a surrogate pair beyond the basic plane.
void AppendUtf16(std::u16string& out, char32_t codePoint);
