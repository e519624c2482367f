// The Specific Character Set (0008,0005) that a file declares when the settings
// name none: the defined term of the code page its text values are in.
#pragma once

#include <string>
#include <string_view>

// The DICOM defined term of a single-code-page character set, by its iconv or
// locale name in any letter case with or without "-" and "_" ("UTF-8",
// "ISO-8859-1", "CP1252"); empty when DICOM has no term for text in that code
// page without ISO 2022 code extensions (Shift_JIS, EUC-KR, Big5, CP1251, ...).
std::string CharacterSetTermForCodePage(std::string_view codePageName);

// True when any byte of the text is above 0x7F.
bool HoldsNonAsciiByte(std::string_view text);
