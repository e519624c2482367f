// The command documents travel as hexadecimal text from a keyed, chained byte
// scrambler that the calling application shares with us; the sums are reduced
// modulo 255, not 256, and the key restarts at its first byte in every call.
#include "util/param_cipher.h"

#include <cstddef>

#include "util/random_source.h"

std::string ParamCipherKey = DefaultParamCipherKey;

namespace {

const char hexDigits[] = "0123456789ABCDEF";

int HexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

// Reads the pair at the offset; a text that ends after the first digit gives a
// one-digit value, which only a cipher text of exactly three characters reaches.
bool ReadPair(const std::string& text, std::size_t offset, int& value) {
  int high = HexDigitValue(text[offset]);
  if (high < 0) return false;
  if (offset + 1 >= text.size()) {
    value = high;
    return true;
  }
  int low = HexDigitValue(text[offset + 1]);
  if (low < 0) return false;
  value = high * 16 + low;
  return true;
}

void AppendHex(std::string& text, int value) {
  text += hexDigits[(value >> 4) & 0x0F];
  text += hexDigits[value & 0x0F];
}

}  // namespace

std::string EncodeParam(const std::string& plainText, const std::string& key) {
  try {
    const std::string& usedKey = key.empty() ? ParamCipherKey : key;
    if (usedKey.empty()) return {};
    RandomizeFromClock();
    int chain = RandomInt(256);
    std::string cipherText;
    cipherText.reserve(2 + 2 * plainText.size());
    AppendHex(cipherText, chain);
    std::size_t keyPosition = 0;
    for (unsigned char plainByte : plainText) {
      int keyByte = static_cast<unsigned char>(usedKey[keyPosition]);
      keyPosition = keyPosition + 1 < usedKey.size() ? keyPosition + 1 : 0;
      int cipherByte = ((chain + plainByte) % 255) ^ keyByte;
      AppendHex(cipherText, cipherByte);
      chain = cipherByte;
    }
    return cipherText;
  } catch (...) {
    return {};
  }
}

std::string DecodeParam(const std::string& cipherText, const std::string& key) {
  try {
    const std::string& usedKey = key.empty() ? ParamCipherKey : key;
    if (usedKey.empty() || cipherText.size() < 3) return {};
    int chain = 0;
    if (!ReadPair(cipherText, 0, chain)) return {};
    std::string plainText;
    plainText.reserve(cipherText.size() / 2);
    std::size_t keyPosition = 0;
    // The first data pair is always read; later pairs only when complete, so a last
    // odd character is ignored.
    for (std::size_t offset = 2; offset == 2 || offset + 1 < cipherText.size(); offset += 2) {
      int cipherByte = 0;
      if (!ReadPair(cipherText, offset, cipherByte)) return {};
      int keyByte = static_cast<unsigned char>(usedKey[keyPosition]);
      keyPosition = keyPosition + 1 < usedKey.size() ? keyPosition + 1 : 0;
      int scrambled = cipherByte ^ keyByte;
      int plainByte = scrambled > chain ? scrambled - chain : scrambled + 255 - chain;
      plainText += static_cast<char>(plainByte);
      chain = cipherByte;
    }
    return plainText;
  } catch (...) {
    return {};
  }
}
