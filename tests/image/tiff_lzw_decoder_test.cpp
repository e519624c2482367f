#include "image/tiff_lzw_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/tiff_lzw_writer.h"
#include "platform/exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using tiff_lzw_testing::EncodeLzw;
using tiff_lzw_testing::PackCodes;

constexpr int kClear = tiff_lzw_testing::kClear;
constexpr int kEnd = tiff_lzw_testing::kEnd;

struct TDecoded {
  Bytes output;
  TExpandResult result;
};

// Decodes from and into heap buffers of exactly the given sizes; output starts 0xEE.
TDecoded DecodeCounting(const Bytes& packed, std::size_t unpackedSize) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[unpackedSize]);
  std::fill(output.get(), output.get() + unpackedSize, 0xEE);
  TTIFFLZWDecoder decoder;
  const TExpandResult result = decoder.Expand({input.get(), packed.size()}, {output.get(), unpackedSize});
  EXPECT_LE(result.consumed, packed.size());
  EXPECT_LE(result.produced, unpackedSize);
  return {Bytes(output.get(), output.get() + unpackedSize), result};
}

Bytes Decode(const Bytes& packed, std::size_t unpackedSize) { return DecodeCounting(packed, unpackedSize).output; }

std::string DecodeError(const Bytes& packed, std::size_t unpackedSize) {
  try {
    Decode(packed, unpackedSize);
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(TIFFLZWDecoderTest, HandMadeCodeStreams) {
  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    Bytes expected;  // as large as the output
    std::size_t consumed;  // bytes holding the bits of the codes read
    std::size_t produced;
  };
  const std::vector<TCase> cases = {
      // A full output ends the decoding before the end-of-information code is read.
      {"no clear code first", {{'A', 9}, {'B', 9}, {kEnd, 9}}, Text("AB"), 3, 2},
      {"table entry", {{kClear, 9}, {'A', 9}, {'B', 9}, {258, 9}, {kEnd, 9}}, Text("ABAB"), 5, 4},
      {"code equal to the next free code", {{kClear, 9}, {'A', 9}, {258, 9}, {kEnd, 9}}, Text("AAA"), 4, 3},
      {"repeated string twice", {{'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {kEnd, 9}}, Text("ABABABA"), 5, 7},
      {"stops at end of information", {{'A', 9}, {kEnd, 9}, {'B', 9}}, {'A', 0xEE}, 3, 1},
      {"stops when the input ends", {{'A', 9}, {'B', 9}}, {'A', 'B', 0xEE}, 3, 2},
      {"clear between strings", {{'A', 9}, {'B', 9}, {kClear, 9}, {'C', 9}, {258, 9}, {kEnd, 9}},
       Text("ABCCC"), 6, 5},
      {"output bound cuts a string", {{'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {kEnd, 9}}, Text("ABABA"), 5, 5},
      {"zero output", {{'A', 9}}, {}, 0, 0},
  };
  for (const TCase& test : cases) {
    const TDecoded decoded = DecodeCounting(PackCodes(test.codes), test.expected.size());
    EXPECT_EQ(decoded.output, test.expected) << test.name;
    EXPECT_EQ(decoded.result.consumed, test.consumed) << test.name;
    EXPECT_EQ(decoded.result.produced, test.produced) << test.name;
  }
}

TEST(TIFFLZWDecoderTest, CodesAboveTheNextFreeCodeRaise) {
  const std::vector<std::vector<std::pair<int, int>>> streams = {
      {{kClear, 9}, {'A', 9}, {260, 9}},  // two above the next free code 258
      {{kClear, 9}, {'A', 9}, {259, 9}},  // one above
      {{kClear, 9}, {258, 9}},            // nothing to repeat right after a clear
      {{511, 9}},
  };
  for (const auto& codes : streams)
    EXPECT_EQ(DecodeError(PackCodes(codes), 16), "TIF LZW: invalid opcode.");
}

TEST(TIFFLZWDecoderTest, WidthGrowsTo10BitsAfter253NewEntries) {
  // After the clear the first literal adds nothing and each later one adds an entry:
  // 254 literals make 253 entries, the next free code is 511 and codes are 10 bits.
  std::vector<std::pair<int, int>> codes = {{kClear, 9}};
  Bytes expected;
  for (int index = 0; index < 254; ++index) {
    codes.emplace_back(index % 200, 9);
    expected.push_back(std::uint8_t(index % 200));
  }
  codes.emplace_back('Z', 10);
  codes.emplace_back(511, 10);  // the entry 'Z' just made: literal 53 followed by 'Z'
  codes.emplace_back(kEnd, 10);
  expected.push_back('Z');
  expected.push_back(53);
  expected.push_back('Z');
  EXPECT_EQ(Decode(PackCodes(codes), expected.size()), expected);
}

TEST(TIFFLZWDecoderTest, RoundTripsThroughAllWidthsAndTableResets) {
  struct TCase {
    const char* name;
    Bytes data;
    bool startWithClear;
  };
  Bytes varied(60000);
  std::uint32_t state = 7;
  for (std::uint8_t& byte : varied) {
    state = state * 1664525u + 1013904223u;
    byte = std::uint8_t("ABCDEFGH"[(state >> 28) & 7]);
  }
  Bytes noisy(20000);
  for (std::uint8_t& byte : noisy) {
    state = state * 1664525u + 1013904223u;
    byte = std::uint8_t(state >> 24);
  }
  const std::vector<TCase> cases = {
      {"runs of one byte", Bytes(100000, 'Q'), true},
      {"eight letters", varied, true},
      {"noise without a first clear", noisy, false},
      {"single byte", {42}, true},
  };
  for (const TCase& test : cases) {
    const Bytes packed = EncodeLzw(test.data, test.startWithClear);
    const TDecoded decoded = DecodeCounting(packed, test.data.size());
    EXPECT_EQ(decoded.output, test.data) << test.name;
    EXPECT_EQ(decoded.result.produced, test.data.size()) << test.name;
  }
}

TEST(TIFFLZWDecoderTest, TruncatedAndOverlongStreamsStayInBounds) {
  Bytes data(5000);
  for (std::size_t index = 0; index < data.size(); ++index) data[index] = std::uint8_t((index * index) >> 3);
  const Bytes packed = EncodeLzw(data, true);

  // Half the codes: a correct beginning, the rest of the buffer untouched.
  const Bytes half(packed.begin(), packed.begin() + packed.size() / 2);
  const TDecoded decoded = DecodeCounting(half, data.size());
  const Bytes& partial = decoded.output;
  const std::size_t written =
      std::size_t(std::find_if(partial.rbegin(), partial.rend(), [](std::uint8_t byte) { return byte != 0xEE; }) -
             partial.rbegin());
  const std::size_t produced = data.size() - written;
  EXPECT_GT(produced, 1000u);
  EXPECT_LT(produced, data.size());
  EXPECT_EQ(Bytes(partial.begin(), partial.begin() + produced - 1),
            Bytes(data.begin(), data.begin() + produced - 1));
  // What the decoder reports as produced is exactly the correct beginning.
  EXPECT_GT(decoded.result.produced, 1000u);
  EXPECT_LT(decoded.result.produced, data.size());
  EXPECT_EQ(Bytes(partial.begin(), partial.begin() + std::ptrdiff_t(decoded.result.produced)),
            Bytes(data.begin(), data.begin() + std::ptrdiff_t(decoded.result.produced)));

  // A smaller output than the data: exactly that many bytes.
  EXPECT_EQ(Decode(packed, 777), Bytes(data.begin(), data.begin() + 777));
}

}  // namespace
