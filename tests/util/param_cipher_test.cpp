/*
 * Checks EncodeParam and DecodeParam, which turn text into hex pairs and back. The first pair is a
 * random seed, and each later pair carries one byte, chained to the pair before it and mixed with
 * a repeating key. Decoding is therefore tested against fixed vectors, while encoding is tested by
 * its shape, by round trips or by retrying until a known seed comes up. An empty key argument
 * stands for the global ParamCipherKey, so these tests depend on that variable holding "TRUVEK"
 * whenever they start.
 */
#include "util/param_cipher.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Worked by hand with the key "TRUVEK" (54 52 55 56 45 4B) and the seed F0:
//   'T' 54: (F0+54) mod 255 = 45, 45 xor 54 = 11
//   'a' 61: (11+61) = 72,          72 xor 52 = 20
//   'v' 76: (20+76) = 96,          96 xor 55 = C3
//   'r' 72: (C3+72) mod 255 = 36,  36 xor 56 = 60
//   'u' 75: (60+75) = D5,          D5 xor 45 = 90
//   'n' 6E: (90+6E) = FE,          FE xor 4B = B5
//   'e' 65: (B5+65) mod 255 = 1B,  1B xor 54 = 4F   (the key starts again)
//   '!' 21: (4F+21) = 70,          70 xor 52 = 22
const std::string handCipherText = "F01120C36090B54F22";
const std::string handPlainText = "Tavrune!";

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// An expected empty string covers both refused input and input that holds no data.
struct TDecodeCase {
  const char* name;
  std::string cipherText;
  std::string expected;
};

class DecodeParamTable : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeParamTable, GivesExpectedText) {
  EXPECT_EQ(DecodeParam(GetParam().cipherText, ""), GetParam().expected);
}

// An odd last character is dropped unread, except at length three, where the single digit after
// the seed is read as a whole byte. One bad digit empties the entire result: in LetterGInLastPair
// seven good pairs come before it, yet none of their text is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeParamTable,
    ::testing::Values(
        TDecodeCase{"HandVector", handCipherText, handPlainText},
        TDecodeCase{"LowerCase", "f01120c36090b54f22", handPlainText},
        TDecodeCase{"MixedCase", "F01120c36090B54f22", handPlainText},
        TDecodeCase{"OddLengthIgnoresLastCharacter", handCipherText + "A", handPlainText},
        TDecodeCase{"OddLastCharacterIsNeverRead", handCipherText + "G", handPlainText},
        TDecodeCase{"FiveCharactersReadAsFour", "F0112", "T"},
        TDecodeCase{"ThreeCharactersReadOneDigit", "F01", "d"},  // 01 xor 54 = 55; 55 + 255 - F0 = 64
        TDecodeCase{"ThreeCharactersInvalidDigit", "F0G", ""},
        TDecodeCase{"Empty", "", ""},
        TDecodeCase{"OneCharacter", "F", ""},
        TDecodeCase{"SeedOnly", "F0", ""},
        TDecodeCase{"InvalidSeed", "G01120C36090B54F22", ""},
        TDecodeCase{"BlankInSeed", " 01120C36090B54F22", ""},
        TDecodeCase{"BlankInData", "F01120C3609 B54F22", ""},
        TDecodeCase{"LetterGInLastPair", "F01120C36090B54F2G", ""},
        TDecodeCase{"HexPrefixIsNotADigit", "0x1120", ""},
        TDecodeCase{"PunctuationInSecondPair", "0041..", ""},
        TDecodeCase{"NulInData", std::string("F011\0" "0", 6), ""},
        // A plain byte 0 cannot come back: with the chain 10 it is encoded as 44 and read as FF.
        TDecodeCase{"PlainZeroReadsAs255", "1044", "\xFF"}),
    [](const ::testing::TestParamInfo<TDecodeCase>& info) { return std::string(info.param.name); });

TEST(ParamCipher, EncodeMatchesHandVectorWhenItDrawsTheSameSeed) {
  // The seed is random, so encode until the generator draws F0 (1 in 256 each time).
  for (int attempt = 0; attempt < 20000; ++attempt) {
    // At 1 in 256, 20000 attempts should draw F0 about 78 times, so running out of attempts points
    // to the generator rather than to bad luck.
    std::string cipherText = EncodeParam(handPlainText, "");
    ASSERT_EQ(cipherText.size(), handCipherText.size());
    if (cipherText.compare(0, 2, "F0") == 0) {
      EXPECT_EQ(cipherText, handCipherText);
      return;
    }
  }
  FAIL() << "the seed F0 was never drawn";
}

TEST(ParamCipher, EncodeWritesUpperCaseHexPairs) {
  std::string plainText = "<XML><VAUN><EXESIN Type=\"0\"/></VAUN></XML>";
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string cipherText = EncodeParam(plainText, "");
    // Two digits for the seed and two for each byte: the 42 bytes here give 86 digits.
    ASSERT_EQ(cipherText.size(), 2 + 2 * plainText.size());
    // DecodeParam accepts lower case as well, so a round trip would not notice a change of case;
    // this check does.
    EXPECT_EQ(cipherText.find_first_not_of("0123456789ABCDEF"), std::string::npos) << cipherText;
  }
}

TEST(ParamCipher, EmptyTextEncodesToTheSeedOnly) {
  std::string cipherText = EncodeParam("", "");
  ASSERT_EQ(cipherText.size(), 2u);
  EXPECT_EQ(DecodeParam(cipherText, ""), "");
}

TEST(ParamCipher, ThirtyCharactersCarryFourteenBytes) {
  std::string plainText = "<XML><VAUN/>xy";
  ASSERT_EQ(plainText.size(), 14u);
  std::string cipherText = EncodeParam(plainText, "");
  EXPECT_EQ(cipherText.size(), 30u);
  EXPECT_EQ(DecodeParam(cipherText, ""), plainText);
}

TEST(ParamCipher, RoundTripsEveryByteFrom1To254WithSeveralKeys) {
  std::string allBytes;
  // Bytes 0 and 255 are left out because they add the same amount modulo 255, so decoding cannot
  // tell them apart.
  for (int value = 1; value <= 254; ++value) allBytes += static_cast<char>(value);
  const std::vector<std::string> keys = {"", "TRUVEK", "K", "ab", "a much longer key than six", "\x01\xFE\x80"};
  // Lengths 5, 6, 7, 12 and 13 lie around one and two full turns of a six-byte key.
  const std::vector<std::size_t> lengths = {0, 1, 5, 6, 7, 12, 13, 254, 1000};
  for (const auto& key : keys) {
    for (std::size_t length : lengths) {
      std::string plainText;
      // 37 shares no factor with 254, so the first 254 steps visit every byte value once in a
      // scattered order; index 7 gives 259 % 254 = 5, which is byte 6.
      for (std::size_t index = 0; index < length; ++index) plainText += allBytes[(index * 37) % allBytes.size()];
      // Each repeat draws a new seed, so the same text runs through different chains.
      for (int repeat = 0; repeat < 4; ++repeat) {
        std::string cipherText = EncodeParam(plainText, key);
        ASSERT_EQ(cipherText.size(), 2 + 2 * length);
        EXPECT_EQ(DecodeParam(cipherText, key), plainText) << "key '" << key << "' length " << length;
      }
    }
  }
}

TEST(ParamCipher, SameTextTwiceUsuallyGivesDifferentCipherTexts) {
  std::string first = EncodeParam("same text", "");
  bool differed = false;
  // Two equal seeds give equal cipher texts, so one match proves nothing; the test fails only if
  // all ten attempts match the first.
  for (int attempt = 0; attempt < 10 && !differed; ++attempt) {
    std::string second = EncodeParam("same text", "");
    EXPECT_EQ(DecodeParam(second, ""), "same text");
    differed = second != first;
  }
  EXPECT_TRUE(differed);
}

TEST(ParamCipher, ExplicitDefaultKeyEqualsEmptyKey) {
  EXPECT_EQ(DecodeParam(handCipherText, "TRUVEK"), handPlainText);
  std::string cipherText = EncodeParam("some document", "TRUVEK");
  EXPECT_EQ(DecodeParam(cipherText, ""), "some document");
}

TEST(ParamCipher, WrongKeyGivesWrongTextOfTheRightLength) {
  // The format holds nothing that would reveal a wrong key, so decoding still yields one byte per
  // data pair. The first is 11 xor 4F = 5E, and 5E + 255 - F0 = 6D, an 'm' instead of 'T'.
  std::string decoded = DecodeParam(handCipherText, "OTHERK");
  EXPECT_EQ(decoded.size(), handPlainText.size());
  EXPECT_NE(decoded, handPlainText);
}

// Keys containing a zero byte are built with an explicit length; from a bare literal they would
// end at the zero, become empty and select the configured key instead.
TEST(ParamCipher, KeyRestartsAfterItsLastByte) {
  // Seed 00 and the one-byte key 00 leave the plain chain sums of "AAAA": 41, 82, C3,
  // then (C3 + 41) mod 255 = 05.
  EXPECT_EQ(DecodeParam("004182C305", std::string(1, '\0')), "AAAA");
  // The key 00 01 changes only the second and fourth bytes: 82 xor 01 = 83, 83 - 41 = 42;
  // 05 xor 01 = 04, 04 + 255 - C3 = 40.
  EXPECT_EQ(DecodeParam("004182C305", std::string("\0\x01", 2)), "ABA@");
  std::string longText(100, 'q');
  EXPECT_EQ(DecodeParam(EncodeParam(longText, "ab"), "ab"), longText);
}

TEST(ParamCipher, EmptyKeySelectsTheConfiguredKey) {
  // The key is a global shared with the other tests, so it is saved here and put back below. The
  // checks in between use EXPECT, which carries on after a failure, so the restoring line is still
  // reached.
  std::string savedKey = ParamCipherKey;
  ParamCipherKey = "SITEKEY";
  std::string cipherText = EncodeParam("configured", "");
  EXPECT_EQ(DecodeParam(cipherText, "SITEKEY"), "configured");
  EXPECT_NE(DecodeParam(cipherText, "TRUVEK"), "configured");
  ParamCipherKey = savedKey;
  EXPECT_EQ(DecodeParam(handCipherText, ""), handPlainText);
}

}  // namespace
