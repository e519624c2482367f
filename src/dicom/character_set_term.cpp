#include "dicom/character_set_term.h"

#include <cctype>

namespace {

struct TCodePageTerm {
  const char* codePage;  // upper case, without "-", "_" and blanks
  const char* term;
};

// The defined terms of DICOM's single-byte and multi-byte character sets that
// need no code extensions; Windows-1252 is Latin-1 in all the letters it shares.
const TCodePageTerm CodePageTerms[] = {
    {"UTF8", "ISO_IR 192"},       {"ISO88591", "ISO_IR 100"},  {"LATIN1", "ISO_IR 100"},
    {"CP1252", "ISO_IR 100"},     {"WINDOWS1252", "ISO_IR 100"}, {"ISO88592", "ISO_IR 101"},
    {"ISO88593", "ISO_IR 109"},   {"ISO88594", "ISO_IR 110"},  {"ISO88595", "ISO_IR 144"},
    {"ISO88596", "ISO_IR 127"},   {"ISO88597", "ISO_IR 126"},  {"ISO88598", "ISO_IR 138"},
    {"ISO88599", "ISO_IR 148"},   {"ISO885915", "ISO_IR 203"}, {"TIS620", "ISO_IR 166"},
    {"ISO885911", "ISO_IR 166"},  {"GB18030", "GB18030"},      {"GBK", "GBK"},
};

std::string NormaliseName(std::string_view name) {
  std::string normalised;
  for (char character : name) {
    if (character == '-' || character == '_' || character == ' ') continue;
    normalised.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(character))));
  }
  return normalised;
}

}  // namespace

std::string CharacterSetTermForCodePage(std::string_view codePageName) {
  const std::string name = NormaliseName(codePageName);
  for (const TCodePageTerm& entry : CodePageTerms)
    if (name == entry.codePage) return entry.term;
  return {};
}

bool HoldsNonAsciiByte(std::string_view text) {
  for (char character : text)
    if (static_cast<unsigned char>(character) > 0x7F) return true;
  return false;
}
