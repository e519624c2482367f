/*
 * Shifts each letter by the distance between the two alphabets, in a copy, so the caller's string
 * stays unchanged.
 */
#include "platform/ascii_text.h"

std::string LowerCaseAscii(std::string text) {
  for (char& character : text)
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  return text;
}

std::string UpperCaseAscii(std::string text) {
  for (char& character : text)
    if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
  return text;
}
