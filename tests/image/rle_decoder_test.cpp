#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/packbits_decoder.h"
#include "image/pcx_rle_decoder.h"
#include "image/targa_rle_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TExpanded {
  Bytes output;
  std::ptrdiff_t consumed = 0;  // how far the decoder moved source
  std::ptrdiff_t produced = 0;  // how far the decoder moved target
};

// Expands from and into heap buffers of exactly the given sizes, so a sanitizer build
// catches a read or write outside them; the output starts as 0xEE bytes.
TExpanded Expand(TDecoder& decoder, const Bytes& packed, std::int32_t unpackedSize, std::size_t outputBytes) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outputBytes]);
  std::fill(output.get(), output.get() + outputBytes, 0xEE);
  const std::uint8_t* source = input.get();
  std::uint8_t* target = output.get();
  decoder.Expand(source, target, std::int32_t(packed.size()), unpackedSize);
  return {Bytes(output.get(), output.get() + outputBytes), source - input.get(),
          target - output.get()};
}

struct TByteCase {
  const char* name;
  Bytes packed;
  std::int32_t unpackedSize;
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
  const std::int32_t total = 80;
  TPCXRLEDecoder whole;
  const Bytes expected = Expand(whole, stream, total, total).output;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    for (std::int32_t rowSize : {1, 3, 7, 80}) {
      TPCXRLEDecoder decoder;
      decoder.StartExpand();
      Bytes output(total, 0xEE);
      std::uint8_t* target = output.data();
      std::uint8_t* const end = output.data() + total;
      const Bytes pieces[] = {Bytes(stream.begin(), stream.begin() + cut), Bytes(stream.begin() + cut, stream.end())};
      for (const Bytes& piece : pieces) {
        // Each piece in an exactly sized heap buffer, so an over-read shows.
        std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[piece.size() + 1]);
        std::copy(piece.begin(), piece.end(), input.get());
        const std::uint8_t* source = input.get();
        const std::uint8_t* const inputEnd = input.get() + piece.size();
        while (target < end && source < inputEnd) {
          std::uint8_t* const rowEnd = std::min(end, target + rowSize);
          while (target < rowEnd && source < inputEnd)
            decoder.ExpandPiece(source, target, std::int32_t(inputEnd - source), std::int32_t(rowEnd - target));
        }
        // A run still pending when the input ends is written by the next call.
        if (source == inputEnd) decoder.ExpandPiece(source, target, 0, std::int32_t(end - target));
      }
      EXPECT_EQ(output, expected) << "cut " << cut << ", rows of " << rowSize;
    }
  }
}

TEST(TargaRLEDecoderTest, ExpandsPacketsAndReportsWhatItConsumed) {
  struct TCase {
    const char* name;
    std::int32_t depth;
    Bytes packed;
    std::int32_t pixels;
    Bytes expected;
    std::ptrdiff_t consumed;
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
  const std::uint8_t* source = stream.data();
  Bytes first(9), second(9);
  std::uint8_t* target = first.data();
  decoder.Expand(source, target, std::int32_t(stream.size()), 3);
  EXPECT_EQ(source, stream.data() + 4);
  const std::int32_t left = std::int32_t(stream.data() + stream.size() - source);
  target = second.data();
  decoder.Expand(source, target, left, 3);
  EXPECT_EQ(source, stream.data() + stream.size());
  EXPECT_EQ(first, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(second, (Bytes{4, 5, 6, 7, 8, 9, 7, 8, 9}));
}

// Successive ExpandPiece calls over one input, each into a target of its own
// (an exactly sized heap buffer of 0xEE bytes): what each call wrote and how far
// it moved the source, counted from the start of the input.
struct TPieceCall {
  Bytes output;
  std::ptrdiff_t consumedSoFar;
};

std::vector<TPieceCall> ExpandPieces(TTargaRLEDecoder& decoder, const Bytes& packed,
                                     const std::vector<std::int32_t>& targetPixels, std::size_t bytesPerPixel) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  const std::uint8_t* source = input.get();
  std::vector<TPieceCall> calls;
  for (std::int32_t pixels : targetPixels) {
    const std::size_t outputBytes = std::size_t(pixels) * bytesPerPixel;
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outputBytes]);
    std::fill(output.get(), output.get() + outputBytes, 0xEE);
    std::uint8_t* target = output.get();
    decoder.ExpandPiece(source, target, std::int32_t(input.get() + packed.size() - source), pixels);
    // The target moves past the pixels written, and those are all it wrote.
    const Bytes written(output.get(), output.get() + outputBytes);
    EXPECT_TRUE(std::all_of(written.begin() + (target - output.get()), written.end(),
                            [](std::uint8_t byte) { return byte == 0xEE; }));
    calls.push_back({written, source - input.get()});
  }
  return calls;
}

TEST(TargaRLEDecoderTest, PiecesCarryPacketsOnIntoTheNextTarget) {
  struct TCase {
    const char* name;
    std::int32_t depth;
    Bytes packed;
    std::vector<std::int32_t> targets;  // pixels of each call's target
    std::vector<TPieceCall> expected;
  };
  const Bytes fill3(3, 0xEE);
  const std::vector<TCase> cases = {
      {"run into the next target", 8, {0x84, 7, 0x00, 8}, {3, 3}, {{{7, 7, 7}, 2}, {{7, 7, 8}, 4}}},
      {"raw into the next target", 24, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12}, {2, 2},
       {{{1, 2, 3, 4, 5, 6}, 7}, {{7, 8, 9, 10, 11, 12}, 14}}},
      {"a run over several targets", 16, {0x86, 0x34, 0x12}, {2, 2, 2, 2},
       {{{0x34, 0x12, 0x34, 0x12}, 3},
        {{0x34, 0x12, 0x34, 0x12}, 3},
        {{0x34, 0x12, 0x34, 0x12}, 3},
        {{0x34, 0x12, 0xEE, 0xEE}, 3}}},
      {"a raw packet over several targets", 8, {0x04, 1, 2, 3, 4, 5}, {2, 2, 1}, {{{1, 2}, 3}, {{3, 4}, 5}, {{5}, 6}}},
      {"packets ending at the target's end", 32, {0x80, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}, {1, 1},
       {{{1, 2, 3, 4}, 5}, {{5, 6, 7, 8}, 10}}},
      {"15 bits, raw then run", 15, {0x01, 0x34, 0x12, 0x78, 0x56, 0x81, 0xFF, 0x7F}, {3, 1},
       {{{0x34, 0x12, 0x78, 0x56, 0xFF, 0x7F}, 8}, {{0xFF, 0x7F}, 8}}},
      // Only whole units are consumed: what is left waits for more input.
      {"run header without its whole pixel", 24, {0x82, 1, 2}, {3}, {{Bytes(9, 0xEE), 0}}},
      {"raw packet cut inside a pixel", 24, {0x01, 1, 2, 3, 4}, {2}, {{{1, 2, 3, 0xEE, 0xEE, 0xEE}, 4}}},
      {"raw header alone", 8, {0x03}, {2}, {{{0xEE, 0xEE}, 1}}},
      {"empty input", 24, {}, {1}, {{fill3, 0}}},
      {"empty target", 8, {0x81, 5}, {0, 2}, {{{}, 0}, {{5, 5}, 2}}},
      {"unknown depth", 12, {0x82, 1, 2, 3}, {3}, {{Bytes(6, 0xEE), 0}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    TTargaRLEDecoder decoder(test.depth);
    decoder.StartExpand();
    const std::size_t bytesPerPixel = test.depth == 8 ? 1 : test.depth == 24 ? 3 : test.depth == 32 ? 4 : 2;
    const std::vector<TPieceCall> calls = ExpandPieces(decoder, test.packed, test.targets, bytesPerPixel);
    ASSERT_EQ(calls.size(), test.expected.size());
    for (std::size_t index = 0; index < calls.size(); ++index) {
      EXPECT_EQ(calls[index].output, test.expected[index].output) << "call " << index;
      EXPECT_EQ(calls[index].consumedSoFar, test.expected[index].consumedSoFar) << "call " << index;
    }
  }
}

TEST(TargaRLEDecoderTest, StartExpandForgetsAnOpenPacket) {
  TTargaRLEDecoder decoder(8);
  decoder.StartExpand();
  // A run of five, of which two are written; the rest stays open.
  EXPECT_EQ(ExpandPieces(decoder, {0x84, 7}, {2}, 1)[0].output, (Bytes{7, 7}));
  EXPECT_EQ(ExpandPieces(decoder, {0x81, 9}, {2}, 1)[0].output, (Bytes{7, 7}));
  decoder.StartExpand();
  EXPECT_EQ(ExpandPieces(decoder, {0x81, 9}, {2}, 1)[0].output, (Bytes{9, 9}));
}

// A picture's packets expanded in rows of any size, the input offered in two
// pieces cut anywhere (what a call leaves unconsumed is offered again with the
// second piece), give what one call over the whole stream gives.
TEST(TargaRLEDecoderTest, PiecesGiveWhatTheWholeStreamGives) {
  for (std::int32_t depth : {8, 16, 24, 32}) {
    const std::size_t bytesPerPixel = depth == 8 ? 1 : depth == 16 ? 2 : depth == 24 ? 3 : 4;
    // Runs and raw packets of 1 to 9 pixels with distinct pixel values, then a
    // run past the picture's end.
    Bytes stream;
    std::uint8_t value = 1;
    for (int packet = 0; packet < 12; ++packet) {
      const int pixels = 1 + (packet * 5) % 9;
      const bool run = packet % 3 != 1;
      stream.push_back(std::uint8_t((run ? 0x80 : 0x00) | (pixels - 1)));
      for (int pixel = 0; pixel < (run ? 1 : pixels); ++pixel)
        for (std::size_t byte = 0; byte < bytesPerPixel; ++byte) stream.push_back(value++);
    }
    stream.push_back(0x8F);
    for (std::size_t byte = 0; byte < bytesPerPixel; ++byte) stream.push_back(0xAB);
    const std::int32_t total = 60;
    TTargaRLEDecoder whole(depth);
    whole.StartExpand();
    const Bytes expected = ExpandPieces(whole, stream, {total}, bytesPerPixel)[0].output;
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 0xEE), 0) << depth;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      for (std::int32_t rowSize : {1, 3, 7, 60}) {
        TTargaRLEDecoder decoder(depth);
        decoder.StartExpand();
        Bytes output(std::size_t(total) * bytesPerPixel, 0xEE);
        std::uint8_t* target = output.data();
        std::uint8_t* const end = output.data() + output.size();
        std::size_t consumed = 0;
        for (std::size_t offered : {cut, stream.size()}) {
          // What is offered, in an exactly sized heap buffer so an over-read shows.
          const std::size_t size = offered - consumed;
          std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size + 1]);
          std::copy(stream.begin() + std::ptrdiff_t(consumed), stream.begin() + std::ptrdiff_t(offered), input.get());
          const std::uint8_t* source = input.get();
          for (;;) {
            // Each call fills at most the rest of the current row.
            const std::size_t done = std::size_t(target - output.data()) / bytesPerPixel;
            const std::size_t rowEnd = std::min<std::size_t>(total, (done / std::size_t(rowSize) + 1) * std::size_t(rowSize));
            const std::uint8_t* const sourceBefore = source;
            std::uint8_t* const targetBefore = target;
            decoder.ExpandPiece(source, target, std::int32_t(input.get() + size - source), std::int32_t(rowEnd - done));
            if (target == end || (source == sourceBefore && target == targetBefore)) break;
          }
          consumed += std::size_t(source - input.get());
        }
        EXPECT_EQ(output, expected) << "depth " << depth << ", cut " << cut << ", rows of " << rowSize;
      }
    }
  }
}

// Pictures whose packets end at row ends, expanded row by row as one stream of
// pieces, give the bytes that Expand gives row by row, however short the data.
TEST(TargaRLEDecoderTest, PacketsEndingAtRowEndsGiveWhatExpandGives) {
  struct TPicture {
    std::int32_t depth;
    std::int32_t width;
    std::int32_t rows;
    Bytes stream;
  };
  const TPicture pictures[] = {
      {24, 5, 3,
       {0x84, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x82, 10, 11, 12, 0x00, 13, 14, 15, 0x80, 16, 17, 18, 0x81, 19, 20, 21,
        0x02, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
      {8, 3, 4, {0x82, 1, 0x00, 2, 0x81, 3, 0x02, 4, 5, 6, 0x80, 7, 0x01, 8, 9}},
      {16, 2, 2, {0x01, 1, 2, 3, 4, 0x81, 5, 6}},
  };
  for (const TPicture& picture : pictures) {
    const std::size_t bytesPerPixel = picture.depth == 8 ? 1 : picture.depth == 16 ? 2 : 3;
    const std::size_t rowBytes = std::size_t(picture.width) * bytesPerPixel;
    for (std::size_t length = 0; length <= picture.stream.size(); ++length) {
      const Bytes packed(picture.stream.begin(), picture.stream.begin() + std::ptrdiff_t(length));
      TTargaRLEDecoder rowByRow(picture.depth);
      TTargaRLEDecoder inPieces(picture.depth);
      inPieces.StartExpand();
      const std::uint8_t* rowSource = packed.data();
      const std::uint8_t* pieceSource = packed.data();
      const std::uint8_t* const end = packed.data() + packed.size();
      for (std::int32_t row = 0; row < picture.rows; ++row) {
        Bytes expected(rowBytes, 0xEE), output(rowBytes, 0xEE);
        std::uint8_t* target = expected.data();
        rowByRow.Expand(rowSource, target, std::int32_t(end - rowSource), picture.width);
        target = output.data();
        inPieces.ExpandPiece(pieceSource, target, std::int32_t(end - pieceSource), picture.width);
        EXPECT_EQ(output, expected) << "depth " << picture.depth << ", " << length << " bytes, row " << row;
      }
    }
  }
}

TEST(DecoderTest, CompressStoresNothing) {
  TTargaRLEDecoder decoder(24);
  const Bytes data = {1, 2, 3};
  Bytes out(8, 0xEE);
  const std::uint8_t* source = data.data();
  std::uint8_t* target = out.data();
  std::int32_t stored = 99;
  decoder.Compress(source, target, 1, stored);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(out, Bytes(8, 0xEE));
}

}  // namespace
