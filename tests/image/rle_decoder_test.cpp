#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "image/packbits_decoder.h"
#include "image/pcx_rle_decoder.h"
#include "image/targa_rle_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TExpanded {
  Bytes output;
  TExpandResult result;
};

// Expands from and into heap buffers of exactly the given sizes, so a sanitizer build
// catches a read or write outside them; the output starts as 0xEE bytes.
TExpanded Expand(TDecoder& decoder, const Bytes& packed, std::size_t outputBytes) {
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), input.get());
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outputBytes]);
  std::fill(output.get(), output.get() + outputBytes, 0xEE);
  const TExpandResult result = decoder.Expand({input.get(), packed.size()}, {output.get(), outputBytes});
  return {Bytes(output.get(), output.get() + outputBytes), result};
}

// A case of a byte decoder: the output is as large as the expected bytes.
struct TByteCase {
  const char* name;
  Bytes packed;
  Bytes expected;
  std::size_t consumed;
  std::size_t produced;
};

void ExpectCases(const std::vector<TByteCase>& cases, const std::function<std::unique_ptr<TDecoder>()>& create) {
  for (const TByteCase& test : cases) {
    const std::unique_ptr<TDecoder> decoder = create();
    const TExpanded result = Expand(*decoder, test.packed, test.expected.size());
    EXPECT_EQ(result.output, test.expected) << test.name;
    EXPECT_EQ(result.result.consumed, test.consumed) << test.name;
    EXPECT_EQ(result.result.produced, test.produced) << test.name;
  }
}

TEST(PackbitsRLEDecoderTest, ExpandsAndClips) {
  const std::vector<TByteCase> cases = {
      {"run", {0xFE, 0xAA}, {0xAA, 0xAA, 0xAA}, 2, 3},
      {"no-op header alone", {0x80}, {0xEE, 0xEE}, 1, 0},
      {"literal", {0x02, 0x01, 0x02, 0x03}, {1, 2, 3}, 4, 3},
      {"mixed", {0x02, 0x01, 0x02, 0x03, 0x80, 0xFE, 0xAA, 0x00, 0x09}, {1, 2, 3, 0xAA, 0xAA, 0xAA, 9}, 9, 7},
      {"longest run", {0x81, 0x05}, Bytes(128, 5), 2, 128},
      {"run past the output", {0xFE, 0xAA}, {0xAA, 0xAA}, 2, 2},
      // A literal the output cuts short is consumed whole.
      {"literal past the output", {0x05, 1, 2, 3, 4, 5, 6}, {1, 2, 3}, 7, 3},
      {"literal cut by the input", {0x05, 1, 2}, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}, 3, 2},
      {"run without its byte", {0xFE}, {0xEE, 0xEE}, 1, 0},
      {"empty input", {}, {0xEE, 0xEE}, 0, 0},
      {"zero output", {0xFE, 0xAA}, {}, 0, 0},
  };
  ExpectCases(cases, [] { return std::make_unique<TPackbitsRLEDecoder>(); });
}

TEST(PCXRLEDecoderTest, ExpandsAndClips) {
  const std::vector<TByteCase> cases = {
      {"run", {0xC3, 0x07}, {7, 7, 7}, 2, 3},
      {"plain byte", {0x3F}, {0x3F}, 1, 1},
      {"zero count", {0xC0, 0x55}, {0xEE}, 2, 0},
      {"zero count consumes both bytes", {0xC0, 0x55, 0x3F}, {0x3F}, 3, 1},
      {"run of a count-like value", {0xC1, 0xC5, 0x01}, {0xC5, 0x01}, 3, 2},
      {"mixed", {0x01, 0xC2, 0x05, 0xBF}, {1, 5, 5, 0xBF}, 4, 4},
      {"run past the output", {0xFF, 0x09}, Bytes(5, 9), 2, 5},
      {"count without its byte", {0x01, 0xC5}, {1, 0xEE, 0xEE}, 2, 1},
      {"input ends early", {0x01, 0x02}, {1, 2, 0xEE, 0xEE}, 2, 2},
      {"stops when the output is full", {0x01, 0x02, 0x03}, {1, 2}, 2, 2},
      {"zero output", {0xC3, 0x07}, {}, 0, 0},
  };
  ExpectCases(cases, [] { return std::make_unique<TPCXRLEDecoder>(); });
}

// Expanding in pieces (the input cut at one point, the output taken in rows of
// a given size) gives what one call over the whole stream gives.
// A long stream of literals with count bytes at every distance from each other
// (the decoder takes literals eight at a time).
Bytes MixedPcxStream(int length = 300) {
  Bytes stream;
  std::uint32_t state = 12345;
  for (int index = 0; index < length; ++index) {
    state = state * 1103515245u + 12345u;
    const std::uint8_t byte = std::uint8_t(state >> 16);
    stream.push_back((state >> 28) % 5 == 0 ? std::uint8_t(0xC0 | (byte & 0x3F)) : std::uint8_t(byte % 192));
  }
  return stream;
}

TEST(PCXRLEDecoderTest, PiecesGiveWhatTheWholeStreamGives) {
  const std::pair<Bytes, std::size_t> streams[] = {
      {{0x01, 0xC5, 0x07, 0xC0, 0x55, 0x3F, 0xFF, 0xC9, 0xC1, 0xC1, 0x02, 0xC3, 0x04, 0xC2}, 80},
      {MixedPcxStream(), 2000}};
  for (const auto& [stream, total] : streams) {
    TPCXRLEDecoder whole;
    const Bytes expected = Expand(whole, stream, total).output;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      for (std::size_t rowSize : {1, 3, 7, 9, 80, 2000}) {
        TPCXRLEDecoder decoder;
        decoder.StartExpand();
        Bytes output(total, 0xEE);
        std::span<std::uint8_t> rest(output);
        const Bytes pieces[] = {Bytes(stream.begin(), stream.begin() + cut), Bytes(stream.begin() + cut, stream.end())};
        for (const Bytes& piece : pieces) {
          // Each piece in an exactly sized heap buffer, so an over-read shows.
          std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece.size()]);
          std::copy(piece.begin(), piece.end(), buffer.get());
          std::span<const std::uint8_t> input(buffer.get(), piece.size());
          while (!rest.empty() && !input.empty()) {
            std::span<std::uint8_t> row = rest.first(std::min(rowSize, rest.size()));
            while (!row.empty() && !input.empty()) {
              const TExpandResult done = decoder.ExpandPiece(input, row);
              input = input.subspan(done.consumed);
              row = row.subspan(done.produced);
              rest = rest.subspan(done.produced);
            }
          }
          // A run still pending when the input ends is written by the next call.
          if (input.empty()) rest = rest.subspan(decoder.ExpandPiece(input, rest).produced);
        }
        EXPECT_EQ(output, expected) << "cut " << cut << ", rows of " << rowSize;
      }
    }
  }
}

// Rows as long as a photo's take the block-at-a-time path: count bytes at every
// offset of a block, stretches of count bytes running across blocks, runs of
// every length. Cut at block edges and elsewhere, they give what one call gives.
TEST(PCXRLEDecoderTest, LongRowsGiveWhatTheWholeStreamGives) {
  const Bytes stream = MixedPcxStream(60000);
  const std::size_t total = 400000;
  TPCXRLEDecoder whole;
  const TExpanded expected = Expand(whole, stream, total);
  ASSERT_GT(expected.result.produced, 100000u);
  for (std::size_t cut : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{30001}}) {
    for (std::size_t rowSize : {std::size_t{3000}, std::size_t{12000}, std::size_t{36000}}) {
      TPCXRLEDecoder decoder;
      decoder.StartExpand();
      Bytes output(total, 0xEE);
      std::span<std::uint8_t> rest(output);
      const Bytes pieces[] = {Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(cut)),
                              Bytes(stream.begin() + std::ptrdiff_t(cut), stream.end())};
      for (const Bytes& piece : pieces) {
        std::span<const std::uint8_t> input(piece);
        while (!rest.empty() && !input.empty()) {
          const TExpandResult done = decoder.ExpandPiece(input, rest.first(std::min(rowSize, rest.size())));
          input = input.subspan(done.consumed);
          rest = rest.subspan(done.produced);
        }
      }
      const std::size_t produced = total - rest.size();
      EXPECT_EQ(produced, expected.result.produced) << "cut " << cut << ", rows of " << rowSize;
      EXPECT_TRUE(std::equal(output.begin(), output.begin() + std::ptrdiff_t(produced), expected.output.begin()))
          << "cut " << cut << ", rows of " << rowSize;
    }
  }
}

TEST(TargaRLEDecoderTest, ExpandsPacketsAndReportsWhatItConsumed) {
  struct TCase {
    std::int32_t depth;
    TByteCase bytes;
  };
  const std::vector<TCase> cases = {
      {24, {"24-bit run", {0x82, 1, 2, 3}, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 4, 9}},
      {24, {"24-bit run of four", {0x83, 1, 2, 3}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 4, 12}},
      {24, {"24-bit raw", {0x01, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 7, 6}},
      {8, {"8-bit run", {0x83, 7}, {7, 7, 7, 7}, 2, 4}},
      {15, {"15-bit raw then run", {0x00, 0x34, 0x12, 0x80, 0xFF, 0x7F}, {0x34, 0x12, 0xFF, 0x7F}, 6, 4}},
      {16, {"16-bit run", {0x81, 0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}, 3, 4}},
      {32, {"32-bit run", {0x80, 1, 2, 3, 4}, {1, 2, 3, 4}, 5, 4}},
      {8, {"stops at the row end", {0x81, 5, 0x81, 6}, {5, 5}, 2, 2}},
      // Packets that run past the row are consumed whole but written only up to it.
      {24, {"run past the row", {0x85, 1, 2, 3, 0x00, 9, 9, 9}, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 4, 9}},
      {8, {"raw past the row", {0x03, 1, 2, 3, 4, 0x80, 9}, {1, 2}, 5, 2}},
      // Only whole pixels fit the output: the part pixel at its end is left alone.
      {24, {"part pixel at the output's end", {0x82, 1, 2, 3}, {1, 2, 3, 1, 2, 3, 0xEE, 0xEE}, 4, 6}},
      {16, {"output shorter than a pixel", {0x81, 0x34, 0x12}, {0xEE}, 0, 0}},
      {8, {"raw cut by the input", {0x03, 1, 2}, {1, 2, 0xEE, 0xEE}, 3, 2}},
      {24, {"raw cut inside a pixel", {0x01, 1, 2, 3, 4}, {1, 2, 3, 0xEE, 0xEE, 0xEE}, 5, 3}},
      {24, {"run without its pixel", {0x82, 1, 2}, Bytes(9, 0xEE), 3, 0}},
      {24, {"empty input", {}, Bytes(3, 0xEE), 0, 0}},
      {12, {"unknown depth", {0x82, 1, 2, 3}, Bytes(9, 0xEE), 0, 0}},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(TTargaRLEDecoder(test.depth).PixelDepth(), test.depth);
    ExpectCases({test.bytes}, [&] { return std::make_unique<TTargaRLEDecoder>(test.depth); });
  }
}

TEST(TargaRLEDecoderTest, RowsFollowEachOtherInTheStream) {
  // Two rows of three 24-bit pixels: a run, then a raw packet and a run.
  const Bytes stream = {0x82, 1, 2, 3, 0x00, 4, 5, 6, 0x81, 7, 8, 9};
  TTargaRLEDecoder decoder(24);
  Bytes first(9), second(9);
  const TExpandResult firstDone = decoder.Expand(stream, first);
  EXPECT_EQ(firstDone.consumed, 4u);
  const TExpandResult secondDone = decoder.Expand(std::span(stream).subspan(firstDone.consumed), second);
  EXPECT_EQ(firstDone.consumed + secondDone.consumed, stream.size());
  EXPECT_EQ(first, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(second, (Bytes{4, 5, 6, 7, 8, 9, 7, 8, 9}));
}

// Successive ExpandPiece calls over one input, each into an output of its own
// (an exactly sized heap buffer of 0xEE bytes): what each call wrote and how much
// of the input the calls have consumed so far.
struct TPieceCall {
  Bytes output;
  std::size_t consumedSoFar;
};

std::vector<TPieceCall> ExpandPieces(TTargaRLEDecoder& decoder, const Bytes& packed,
                                     const std::vector<std::size_t>& targetPixels, std::size_t bytesPerPixel) {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[packed.size()]);
  std::copy(packed.begin(), packed.end(), buffer.get());
  std::span<const std::uint8_t> input(buffer.get(), packed.size());
  std::vector<TPieceCall> calls;
  for (std::size_t pixels : targetPixels) {
    const std::size_t outputBytes = pixels * bytesPerPixel;
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outputBytes]);
    std::fill(output.get(), output.get() + outputBytes, 0xEE);
    const TExpandResult done = decoder.ExpandPiece(input, {output.get(), outputBytes});
    input = input.subspan(done.consumed);
    // Whole pixels are produced, and those are all the call wrote.
    const Bytes written(output.get(), output.get() + outputBytes);
    EXPECT_EQ(done.produced % bytesPerPixel, 0u);
    EXPECT_TRUE(std::all_of(written.begin() + std::ptrdiff_t(done.produced), written.end(),
                            [](std::uint8_t byte) { return byte == 0xEE; }));
    calls.push_back({written, packed.size() - input.size()});
  }
  return calls;
}

TEST(TargaRLEDecoderTest, PiecesCarryPacketsOnIntoTheNextTarget) {
  struct TCase {
    const char* name;
    std::int32_t depth;
    Bytes packed;
    std::vector<std::size_t> targets;  // pixels of each call's output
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
    const std::size_t total = 60;
    TTargaRLEDecoder whole(depth);
    whole.StartExpand();
    const Bytes expected = ExpandPieces(whole, stream, {total}, bytesPerPixel)[0].output;
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 0xEE), 0) << depth;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      for (std::size_t rowSize : {1, 3, 7, 60}) {
        TTargaRLEDecoder decoder(depth);
        decoder.StartExpand();
        Bytes output(total * bytesPerPixel, 0xEE);
        std::span<std::uint8_t> rest(output);
        std::size_t consumed = 0;
        for (std::size_t offered : {cut, stream.size()}) {
          // What is offered, in an exactly sized heap buffer so an over-read shows.
          const std::size_t size = offered - consumed;
          std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
          std::copy(stream.begin() + std::ptrdiff_t(consumed), stream.begin() + std::ptrdiff_t(offered), buffer.get());
          std::span<const std::uint8_t> input(buffer.get(), size);
          while (!rest.empty()) {
            // Each call fills at most the rest of the current row.
            const std::size_t pixelsDone = (output.size() - rest.size()) / bytesPerPixel;
            const std::size_t rowEnd = std::min(total, (pixelsDone / rowSize + 1) * rowSize);
            const TExpandResult done = decoder.ExpandPiece(input, rest.first((rowEnd - pixelsDone) * bytesPerPixel));
            input = input.subspan(done.consumed);
            rest = rest.subspan(done.produced);
            consumed += done.consumed;
            if (done.consumed == 0 && done.produced == 0) break;
          }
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
      std::span<const std::uint8_t> rowInput(packed);
      std::span<const std::uint8_t> pieceInput(packed);
      for (std::int32_t row = 0; row < picture.rows; ++row) {
        Bytes expected(rowBytes, 0xEE), output(rowBytes, 0xEE);
        const TExpandResult rowDone = rowByRow.Expand(rowInput, expected);
        rowInput = rowInput.subspan(rowDone.consumed);
        const TExpandResult pieceDone = inPieces.ExpandPiece(pieceInput, output);
        pieceInput = pieceInput.subspan(pieceDone.consumed);
        EXPECT_EQ(output, expected) << "depth " << picture.depth << ", " << length << " bytes, row " << row;
        EXPECT_EQ(pieceDone.produced, rowDone.produced) << "depth " << picture.depth << ", " << length << " bytes, row " << row;
      }
    }
  }
}

}  // namespace
