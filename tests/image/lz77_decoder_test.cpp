/*
 * Checks TLZ77Decoder against streams packed by zlib's own compress, so the expected bytes are
 * known without the decoder. SamplePicture makes the plain data, ZlibCompress packs it and
 * HeapCopy hands it over in a buffer of its exact size. A decoder is started with StartExpand, fed
 * through Expand and closed with FinishExpand or by its destructor; LastResult, AvailableInput and
 * AvailableOutput describe the latest Expand call. The tests cover whole and piecewise input,
 * short output, damaged data and calls out of order.
 */
#include "image/lz77_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are the same on each run: of every 97 indexes the first 60 hold index / 7, which gives
// runs of 7 equal bytes, and the other 37 hold the top byte of a 32-bit generator whose overflow
// wraps by definition.
Bytes SamplePicture(std::size_t size) {
  Bytes data(size);
  std::uint32_t state = 12345;
  for (std::size_t index = 0; index < size; ++index) {
    state = state * 1103515245u + 12345u;
    // Partly repetitive so the stream has matches as well as literals.
    data[index] = (index % 97 < 60) ? std::uint8_t(index / 7) : std::uint8_t(state >> 24);
  }
  return data;
}

Bytes ZlibCompress(const Bytes& data) {
  // compress reads the room available from size and puts the packed length there, so the buffer
  // starts at zlib's worst case and is cut down afterwards.
  uLongf size = compressBound(uLong(data.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, data.data(), uLong(data.size())), Z_OK);
  packed.resize(size);
  return packed;
}

// A vector may own more memory than it shows. An array of exactly bytes.size() elements lets a
// memory checker catch a read even one byte past the input.
std::unique_ptr<std::uint8_t[]> HeapCopy(const Bytes& bytes) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return copy;
}

TEST(LZ77DecoderTest, RoundTripInOneCall) {
  const Bytes data = SamplePicture(20000);
  const Bytes packed = ZlibCompress(data);
  auto input = HeapCopy(packed);
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[data.size()]);

  TLZ77Decoder decoder(Z_PARTIAL_FLUSH);
  decoder.StartExpand();
  const TExpandResult done = decoder.Expand({input.get(), packed.size()}, {output.get(), data.size()});
  // The last data byte fills the output, yet the stream's checksum still follows it. Z_STREAM_END
  // shows that the decoder reads on through those bytes with no output room left.
  EXPECT_EQ(decoder.LastResult(), Z_STREAM_END);
  EXPECT_EQ(done.consumed, packed.size());
  EXPECT_EQ(done.produced, data.size());
  EXPECT_EQ(decoder.AvailableInput(), 0u);
  EXPECT_EQ(decoder.AvailableOutput(), 0u);
  EXPECT_EQ(Bytes(output.get(), output.get() + data.size()), data);
  EXPECT_NO_THROW(decoder.FinishExpand());
}

TEST(LZ77DecoderTest, RoundTripInSmallPiecesAsThePngReaderFeedsIt) {
  const Bytes data = SamplePicture(5000);
  const Bytes packed = ZlibCompress(data);
  Bytes result;
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  std::size_t offset = 0;
  const std::size_t inputPiece = 7, outputPiece = 100;
  // Like IDAT chunks into row buffers: each piece is its own exactly sized buffer.
  for (int rounds = 0; decoder.LastResult() != Z_STREAM_END; ++rounds) {
    // Keeps a decoder that stops making progress from looping for ever.
    ASSERT_LT(rounds, 100000);
    const std::size_t pieceSize = std::min(inputPiece, packed.size() - offset);
    auto piece = HeapCopy(Bytes(packed.begin() + offset, packed.begin() + offset + pieceSize));
    std::span<const std::uint8_t> input(piece.get(), pieceSize);
    bool filled = false;
    do {
      std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[outputPiece]);
      const TExpandResult done = decoder.Expand(input, {row.get(), outputPiece});
      // Z_BUF_ERROR only says that this call could make no progress.
      if (decoder.LastResult() == Z_BUF_ERROR) break;
      ASSERT_GE(decoder.LastResult(), 0);
      ASSERT_LE(done.consumed, input.size());
      ASSERT_LE(done.produced, outputPiece);
      // Expand may stop because the row is full, so the unread rest of the piece is offered again
      // with a fresh row.
      input = input.subspan(done.consumed);
      EXPECT_EQ(decoder.AvailableInput(), input.size());
      EXPECT_EQ(decoder.AvailableOutput(), outputPiece - done.produced);
      result.insert(result.end(), row.get(), row.get() + done.produced);
      // After a full row inflate may still hold output back, so the loop calls again even when no
      // input is left.
      filled = done.produced == outputPiece;
    } while ((decoder.AvailableInput() > 0 || filled) && decoder.LastResult() != Z_STREAM_END);
    offset += pieceSize;
  }
  EXPECT_EQ(result, data);
  decoder.FinishExpand();
}

TEST(LZ77DecoderTest, OutputIsBoundedByUnpackedSize) {
  const Bytes data = SamplePicture(4000);
  const Bytes packed = ZlibCompress(data);
  auto input = HeapCopy(packed);
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[1000]);
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  const TExpandResult done = decoder.Expand({input.get(), packed.size()}, {output.get(), 1000});
  // A full output buffer is no error: the result stays Z_OK, and the 3000 bytes still to come show
  // in the input left over.
  EXPECT_EQ(decoder.LastResult(), Z_OK);
  EXPECT_EQ(done.produced, 1000u);
  EXPECT_EQ(decoder.AvailableOutput(), 0u);
  EXPECT_GT(decoder.AvailableInput(), 0u);
  EXPECT_EQ(done.consumed, packed.size() - decoder.AvailableInput());
  EXPECT_EQ(Bytes(output.get(), output.get() + 1000), Bytes(data.begin(), data.begin() + 1000));
}

TEST(LZ77DecoderTest, DamagedAndTruncatedStreamsAreReportedNotRaised) {
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  auto garbage = HeapCopy({0x12, 0x34, 0x56, 0x78});
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[16]);
  EXPECT_NO_THROW(decoder.Expand({garbage.get(), 4}, {output.get(), 16}));
  // 0x12 names compression method 2 where zlib expects 8, so the header itself is refused, and
  // that arrives as a result code instead of an exception.
  EXPECT_EQ(decoder.LastResult(), Z_DATA_ERROR);
  decoder.FinishExpand();

  const Bytes data = SamplePicture(3000);
  const Bytes packed = ZlibCompress(data);
  const Bytes half(packed.begin(), packed.begin() + packed.size() / 2);
  auto input = HeapCopy(half);
  std::unique_ptr<std::uint8_t[]> full(new std::uint8_t[data.size()]);
  TLZ77Decoder truncated(1);
  truncated.StartExpand();
  const TExpandResult done = truncated.Expand({input.get(), half.size()}, {full.get(), data.size()});
  // Input that merely stops gives Z_OK too; the missing Z_STREAM_END is what tells a caller that
  // the data are incomplete.
  EXPECT_EQ(truncated.LastResult(), Z_OK);
  EXPECT_EQ(done.consumed, half.size());
  EXPECT_GT(done.produced, 0u);
  EXPECT_LT(done.produced, data.size());
  EXPECT_EQ(Bytes(full.get(), full.get() + done.produced), Bytes(data.begin(), data.begin() + std::ptrdiff_t(done.produced)));
  // Ended without FinishExpand: the destructor frees inflate's state.
}

// Inflates the whole of packed in pieces of pieceSize bytes into a buffer big
// enough for data; the result of the last call.
std::int32_t InflateInPieces(const Bytes& packed, std::size_t dataSize, std::size_t pieceSize) {
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  Bytes output(dataSize);
  std::size_t produced = 0;
  for (std::size_t offset = 0; offset < packed.size(); offset += pieceSize) {
    auto piece = HeapCopy(Bytes(packed.begin() + offset, packed.begin() + std::min(packed.size(), offset + pieceSize)));
    const std::size_t size = std::min(pieceSize, packed.size() - offset);
    // What a call leaves unread is not offered again, so dataSize must be at least the unpacked
    // size. Once the data are out the span is empty, and the checksum bytes arrive with no output
    // room.
    produced += decoder.Expand({piece.get(), size}, std::span(output).subspan(produced)).produced;
    if (decoder.LastResult() != Z_OK && decoder.LastResult() != Z_BUF_ERROR) break;
  }
  return decoder.LastResult();
}

// The checksum at the stream's end is checked whichever pieces it arrives in.
TEST(LZ77DecoderTest, AChangedChecksumIsADataError) {
  const Bytes data = SamplePicture(70000);
  const Bytes packed = ZlibCompress(data);
  for (std::size_t pieceSize : {packed.size(), std::size_t(1), std::size_t(3), std::size_t(4096)}) {
    SCOPED_TRACE(pieceSize);
    EXPECT_EQ(InflateInPieces(packed, data.size(), pieceSize), Z_STREAM_END);
    for (std::size_t fromEnd = 1; fromEnd <= 4; ++fromEnd) {
      Bytes changed = packed;
      // The last four bytes are the Adler-32 of the plain data. inflate compares it once it has
      // all four, so a change to the first of them shows only at the final byte when they come one
      // by one.
      changed[changed.size() - fromEnd] ^= 0x01;
      EXPECT_EQ(InflateInPieces(changed, data.size(), pieceSize), Z_DATA_ERROR) << fromEnd;
    }
  }
}

TEST(LZ77DecoderTest, ExpandBeforeStartAndRepeatedStartFinish) {
  TLZ77Decoder decoder(1);
  // 0x78 0x9C is a valid zlib header, so the refusal comes from the missing StartExpand and not
  // from the data.
  auto input = HeapCopy({0x78, 0x9C});
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[4]);
  const TExpandResult done = decoder.Expand({input.get(), 2}, {output.get(), 4});
  EXPECT_EQ(decoder.LastResult(), Z_STREAM_ERROR);
  EXPECT_EQ(done.consumed, 0u);
  EXPECT_EQ(done.produced, 0u);
  EXPECT_NO_THROW(decoder.FinishExpand());  // nothing started, nothing to end

  const Bytes packed = ZlibCompress({9, 8, 7});
  for (int round = 0; round < 2; ++round) {
    decoder.StartExpand();
    decoder.StartExpand();  // a second start begins a fresh stream
    auto copy = HeapCopy(packed);
    decoder.Expand({copy.get(), packed.size()}, {output.get(), 3});
    EXPECT_EQ(decoder.LastResult(), Z_STREAM_END);
    EXPECT_EQ(Bytes(output.get(), output.get() + 3), (Bytes{9, 8, 7}));
    decoder.FinishExpand();
    EXPECT_NO_THROW(decoder.FinishExpand());
  }
}

}  // namespace
