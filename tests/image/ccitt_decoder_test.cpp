#include "image/ccitt_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a text of '0' and '1' (spaces ignored) into bytes, first bit most
// significant, the last byte padded with zeros.
Bytes Bits(const std::string& text) {
  Bytes bytes;
  int count = 0;
  for (char bit : text) {
    if (bit != '0' && bit != '1') continue;
    if (count % 8 == 0) bytes.push_back(0);
    if (bit == '1') bytes.back() |= std::uint8_t(0x80 >> (count % 8));
    ++count;
  }
  return bytes;
}

Bytes Reversed(const Bytes& bytes) {
  Bytes reversed;
  for (std::uint8_t byte : bytes) {
    std::uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (byte & (1 << bit)) bits |= std::uint8_t(0x80 >> bit);
    reversed.push_back(bits);
  }
  return reversed;
}

// Decodes from and into heap buffers of exactly the given sizes; the output starts
// as 0xEE bytes so the clearing to white shows, and the whole output counts as
// produced.
Bytes Decode(TCCITTDecoder& decoder, const Bytes& packed, std::size_t unpackedSize) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[unpackedSize]);
  std::fill(output.get(), output.get() + unpackedSize, 0xEE);
  const TExpandResult result = decoder.Expand({input.get(), packed.size()}, {output.get(), unpackedSize});
  EXPECT_LE(result.consumed, packed.size());
  EXPECT_EQ(result.produced, unpackedSize);
  EXPECT_EQ(Bytes(input.get(), input.get() + packed.size()), packed) << "input was written";
  return Bytes(output.get(), output.get() + unpackedSize);
}

Bytes DecodeMH(const Bytes& packed, std::int32_t width, std::size_t unpackedSize, bool swapBits = false) {
  TCCITTMHDecoder decoder(0, swapBits, width);
  return Decode(decoder, packed, unpackedSize);
}

Bytes DecodeFax3(const Bytes& packed, std::int32_t width, std::size_t unpackedSize, bool swapBits = false) {
  TCCITTFax3Decoder decoder(4, swapBits, width);
  return Decode(decoder, packed, unpackedSize);
}

const char* const kEndOfLine = "000000000001";

TEST(CCITTDecoderTest, KeepsItsConstructionValues) {
  TCCITTFax3Decoder decoder(5, true, 1728);
  EXPECT_EQ(decoder.Options(), 5u);
  EXPECT_TRUE(decoder.SwapBits());
  EXPECT_EQ(decoder.Width(), 1728);
}

TEST(CCITTDecoderTest, HandCodedRows) {
  struct TCase {
    const char* name;
    bool fax3;
    std::string bits;
    std::int32_t width;
    Bytes expected;
  };
  const std::string eol = kEndOfLine;
  const std::vector<TCase> cases = {
      // white 3 (1000), black 2 (11), white 3 (1000)
      {"one row", false, "1000 11 1000", 8, {0x18}},
      // MH rows start on input byte boundaries: white 1, black 2, white 1 | white 0, black 4.
      {"MH rows byte aligned", false, "000111 11 000111 00 | 00110101 011", 4, {0x60, 0xF0}},
      // Fax3 rows follow each other bit by bit.
      {"Fax3 rows unaligned", true, "000111 11 000111 00110101 011", 4, {0x60, 0xF0}},
      // White 2560 (extended make-up) and terminating 0, then black 8.
      {"extended make-up", false, "000000011111 00110101 000101", 2568,
       [] {
         Bytes row(321, 0);
         row[320] = 0xFF;
         return row;
       }()},
      // White make-up 64 + 2, black make-up 64 + terminating 0: 66 white, 62 black clipped.
      {"make-up codes", false, "11011 0111 0000001111 0000110111", 128,
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // Fax3: an end-of-line code before a row marks its start, one inside a row ends
      // it early (its missing pixels stay white).
      {"Fax3 end of line", true,
       eol + "0111 10" + eol + "00110101 0000010111" + eol, 16, {0x38, 0x00, 0xFF, 0xFF}},
      // MH passes the same end-of-line codes over: row 1 takes white 0, black 16 (clipped).
      {"MH skips end of line", false,
       eol + "0111 10" + eol + "00110101 0000010111" + eol, 16, {0x3F, 0xFF, 0x00, 0x00}},
      // Fill zeros before an end-of-line code.
      {"Fax3 fill before end of line", true,
       "0000" + eol + "0111 10 0111 10 0111 10 000111" + "0000000" + eol + "1011", 16,
       {0x39, 0xCE, 0x00, 0x00}},
      // Width not a multiple of 8: every row starts on a byte of its own.
      {"10-pixel rows", true, "00110101 0000100 00110101 0000100", 10, {0xFF, 0xC0, 0xFF, 0xC0}},
  };
  for (const TCase& test : cases) {
    const Bytes packed = Bits(test.bits);
    const std::size_t size = test.expected.size();
    const Bytes result =
        test.fax3 ? DecodeFax3(packed, test.width, size) : DecodeMH(packed, test.width, size);
    EXPECT_EQ(result, test.expected) << test.name;
    // Fill order 2: the same data with every byte's bits reversed.
    const Bytes swapped = test.fax3 ? DecodeFax3(Reversed(packed), test.width, size, true)
                                    : DecodeMH(Reversed(packed), test.width, size, true);
    EXPECT_EQ(swapped, test.expected) << test.name << ", fill order 2";
  }
}

TEST(CCITTDecoderTest, OutputIsClearedAndNeverOverrun) {
  // Black runs longer than the output: white 0, black 64 + 0, twice over.
  const Bytes packed = Bits("00110101 0000001111 0000110111 00110101 0000001111 0000110111");
  EXPECT_EQ(DecodeMH(packed, 64, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(DecodeFax3(packed, 64, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  // Nothing decoded still clears the output to white.
  EXPECT_EQ(DecodeMH({}, 8, 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(DecodeMH(Bits("1000 11"), 0, 2), (Bytes{0, 0}));
}

TEST(CCITTDecoderTest, DamagedDataEndsWithoutHangingOrOverrun) {
  // Data cut inside a run: the make-up part so far is used (64 black).
  EXPECT_EQ(DecodeMH(Bits("00110101 0000001111"), 64, 8), Bytes(8, 0xFF));
  std::vector<Bytes> inputs = {Bytes(4000, 0x00), Bytes(4000, 0xFF), Bytes(4000, 0x01)};
  std::uint32_t state = 99;
  for (int input = 0; input < 20; ++input) {
    Bytes noise(1000);
    for (std::uint8_t& byte : noise) {
      state = state * 1103515245u + 12345u;
      byte = std::uint8_t(state >> 24);
    }
    inputs.push_back(noise);
  }
  for (const Bytes& packed : inputs) {
    for (std::int32_t width : {1, 7, 64, 1728}) {
      const Bytes mh = DecodeMH(packed, width, 700);
      const Bytes fax3 = DecodeFax3(packed, width, 700, true);
      EXPECT_EQ(mh.size(), 700u);
      EXPECT_EQ(fax3.size(), 700u);
    }
  }
  // Zeros match no code but end-of-line prefixes: all white.
  EXPECT_EQ(DecodeFax3(Bytes(4000, 0x00), 1728, 216), Bytes(216, 0));
}

}  // namespace
