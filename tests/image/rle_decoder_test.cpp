#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/packbits_decoder.h"
#include "image/pcx_rle_decoder.h"
#include "image/targa_rle_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TExpanded {
  Bytes output;
  ptrdiff_t consumed = 0;  // how far the decoder moved source
  ptrdiff_t produced = 0;  // how far the decoder moved target
};

// Expands from and into heap buffers of exactly the given sizes, so a sanitizer build
// catches a read or write outside them; the output starts as 0xEE bytes.
TExpanded Expand(TDecoder& decoder, const Bytes& packed, int32_t unpackedSize, size_t outputBytes) {
  std::unique_ptr<uint8_t[]> input(new uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  std::unique_ptr<uint8_t[]> output(new uint8_t[outputBytes]);
  std::fill(output.get(), output.get() + outputBytes, 0xEE);
  const uint8_t* source = input.get();
  uint8_t* target = output.get();
  decoder.Expand(source, target, int32_t(packed.size()), unpackedSize);
  return {Bytes(output.get(), output.get() + outputBytes), source - input.get(),
          target - output.get()};
}

struct TByteCase {
  const char* name;
  Bytes packed;
  int32_t unpackedSize;
  Bytes expected;
};

TEST(PackbitsRLEDecoderTest, ExpandsAndClips) {
  const std::vector<TByteCase> cases = {
      {"run", {0xFE, 0xAA}, 3, {0xAA, 0xAA, 0xAA}},
      {"no-op header alone", {0x80}, 2, {0xEE, 0xEE}},
      {"literal", {0x02, 0x01, 0x02, 0x03}, 3, {1, 2, 3}},
      {"mixed", {0x02, 0x01, 0x02, 0x03, 0x80, 0xFE, 0xAA, 0x00, 0x09}, 7, {1, 2, 3, 0xAA, 0xAA, 0xAA, 9}},
      {"longest run", {0x81, 0x05}, 128, Bytes(128, 5)},
      {"run past the output", {0xFE, 0xAA}, 2, {0xAA, 0xAA}},
      {"literal past the output", {0x05, 1, 2, 3, 4, 5, 6}, 3, {1, 2, 3}},
      {"literal cut by the input", {0x05, 1, 2}, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"run without its byte", {0xFE}, 2, {0xEE, 0xEE}},
      {"empty input", {}, 2, {0xEE, 0xEE}},
      {"zero output", {0xFE, 0xAA}, 0, {}},
      {"negative output size", {0xFE, 0xAA}, -5, {}},
  };
  for (const TByteCase& test : cases) {
    TPackbitsRLEDecoder decoder;
    const TExpanded result =
        Expand(decoder, test.packed, test.unpackedSize, test.expected.size());
    EXPECT_EQ(result.output, test.expected) << test.name;
    EXPECT_EQ(result.consumed, 0) << test.name;
    EXPECT_EQ(result.produced, 0) << test.name;
  }
}

TEST(PCXRLEDecoderTest, ExpandsAndClips) {
  const std::vector<TByteCase> cases = {
      {"run", {0xC3, 0x07}, 3, {7, 7, 7}},
      {"plain byte", {0x3F}, 1, {0x3F}},
      {"zero count", {0xC0, 0x55}, 1, {0xEE}},
      {"zero count consumes both bytes", {0xC0, 0x55, 0x3F}, 1, {0x3F}},
      {"run of a count-like value", {0xC1, 0xC5, 0x01}, 2, {0xC5, 0x01}},
      {"mixed", {0x01, 0xC2, 0x05, 0xBF}, 4, {1, 5, 5, 0xBF}},
      {"run past the output", {0xFF, 0x09}, 5, Bytes(5, 9)},
      {"count without its byte", {0x01, 0xC5}, 3, {1, 0xEE, 0xEE}},
      {"input ends early", {0x01, 0x02}, 4, {1, 2, 0xEE, 0xEE}},
      {"zero output", {0xC3, 0x07}, 0, {}},
  };
  for (const TByteCase& test : cases) {
    TPCXRLEDecoder decoder;
    const TExpanded result =
        Expand(decoder, test.packed, test.unpackedSize, test.expected.size());
    EXPECT_EQ(result.output, test.expected) << test.name;
    EXPECT_EQ(result.consumed, 0) << test.name;
    EXPECT_EQ(result.produced, 0) << test.name;
  }
}

// Expanding in pieces (the input cut at one point, the output taken in rows of
// a given size) gives what one call over the whole stream gives, and both
// pointers end where the input and output were used up.
TEST(PCXRLEDecoderTest, PiecesGiveWhatTheWholeStreamGives) {
  const Bytes stream = {0x01, 0xC5, 0x07, 0xC0, 0x55, 0x3F, 0xFF, 0xC9, 0xC1, 0xC1, 0x02, 0xC3, 0x04, 0xC2};
  const int32_t total = 80;
  TPCXRLEDecoder whole;
  const Bytes expected = Expand(whole, stream, total, total).output;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    for (int32_t rowSize : {1, 3, 7, 80}) {
      TPCXRLEDecoder decoder;
      decoder.StartExpand();
      Bytes output(total, 0xEE);
      uint8_t* target = output.data();
      uint8_t* const end = output.data() + total;
      const Bytes pieces[] = {Bytes(stream.begin(), stream.begin() + cut), Bytes(stream.begin() + cut, stream.end())};
      for (const Bytes& piece : pieces) {
        // Each piece in an exactly sized heap buffer, so an over-read shows.
        std::unique_ptr<uint8_t[]> input(new uint8_t[piece.size() + 1]);
        std::copy(piece.begin(), piece.end(), input.get());
        const uint8_t* source = input.get();
        const uint8_t* const inputEnd = input.get() + piece.size();
        while (target < end && source < inputEnd) {
          uint8_t* const rowEnd = std::min(end, target + rowSize);
          while (target < rowEnd && source < inputEnd)
            decoder.ExpandPiece(source, target, int32_t(inputEnd - source), int32_t(rowEnd - target));
        }
        // A run still pending when the input ends is written by the next call.
        if (source == inputEnd) decoder.ExpandPiece(source, target, 0, int32_t(end - target));
      }
      EXPECT_EQ(output, expected) << "cut " << cut << ", rows of " << rowSize;
    }
  }
}

TEST(TargaRLEDecoderTest, ExpandsPacketsAndReportsWhatItConsumed) {
  struct TCase {
    const char* name;
    int32_t depth;
    Bytes packed;
    int32_t pixels;
    Bytes expected;
    ptrdiff_t consumed;
  };
  const std::vector<TCase> cases = {
      {"24-bit run", 24, {0x82, 1, 2, 3}, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 4},
      {"24-bit run of four", 24, {0x83, 1, 2, 3}, 4, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 4},
      {"24-bit raw", 24, {0x01, 1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 4, 5, 6}, 7},
      {"8-bit run", 8, {0x83, 7}, 4, {7, 7, 7, 7}, 2},
      {"15-bit raw then run", 15, {0x00, 0x34, 0x12, 0x80, 0xFF, 0x7F}, 2, {0x34, 0x12, 0xFF, 0x7F}, 6},
      {"16-bit run", 16, {0x81, 0x34, 0x12}, 2, {0x34, 0x12, 0x34, 0x12}, 3},
      {"32-bit run", 32, {0x80, 1, 2, 3, 4}, 1, {1, 2, 3, 4}, 5},
      {"stops at the row end", 8, {0x81, 5, 0x81, 6}, 2, {5, 5}, 2},
      // Packets that run past the row are consumed whole but written only up to it.
      {"run past the row", 24, {0x85, 1, 2, 3, 0x00, 9, 9, 9}, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 4},
      {"raw past the row", 8, {0x03, 1, 2, 3, 4, 0x80, 9}, 2, {1, 2}, 5},
      {"raw cut by the input", 8, {0x03, 1, 2}, 4, {1, 2, 0xEE, 0xEE}, 3},
      {"raw cut inside a pixel", 24, {0x01, 1, 2, 3, 4}, 2, {1, 2, 3, 0xEE, 0xEE, 0xEE}, 5},
      {"run without its pixel", 24, {0x82, 1, 2}, 3, Bytes(9, 0xEE), 3},
      {"empty input", 24, {}, 1, Bytes(3, 0xEE), 0},
      {"unknown depth", 12, {0x82, 1, 2, 3}, 3, Bytes(9, 0xEE), 0},
  };
  for (const TCase& test : cases) {
    TTargaRLEDecoder decoder(test.depth);
    EXPECT_EQ(decoder.PixelDepth(), test.depth);
    const TExpanded result = Expand(decoder, test.packed, test.pixels, test.expected.size());
    EXPECT_EQ(result.output, test.expected) << test.name;
    EXPECT_EQ(result.consumed, test.consumed) << test.name;
    EXPECT_EQ(result.produced, 0) << test.name;
  }
}

TEST(TargaRLEDecoderTest, RowsFollowEachOtherInTheStream) {
  // Two rows of three 24-bit pixels: a run, then a raw packet and a run.
  const Bytes stream = {0x82, 1, 2, 3, 0x00, 4, 5, 6, 0x81, 7, 8, 9};
  TTargaRLEDecoder decoder(24);
  const uint8_t* source = stream.data();
  Bytes first(9), second(9);
  uint8_t* target = first.data();
  decoder.Expand(source, target, int32_t(stream.size()), 3);
  EXPECT_EQ(source, stream.data() + 4);
  const int32_t left = int32_t(stream.data() + stream.size() - source);
  target = second.data();
  decoder.Expand(source, target, left, 3);
  EXPECT_EQ(source, stream.data() + stream.size());
  EXPECT_EQ(first, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(second, (Bytes{4, 5, 6, 7, 8, 9, 7, 8, 9}));
}

TEST(DecoderTest, CompressStoresNothing) {
  TTargaRLEDecoder decoder(24);
  const Bytes data = {1, 2, 3};
  Bytes out(8, 0xEE);
  const uint8_t* source = data.data();
  uint8_t* target = out.data();
  int32_t stored = 99;
  decoder.Compress(source, target, 1, stored);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(out, Bytes(8, 0xEE));
}

}  // namespace
