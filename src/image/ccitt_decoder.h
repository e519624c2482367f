// One-dimensional Modified Huffman data of TIFF compression 2 and 3 (ITU-T T.4).
#pragma once

#include <cstdint>

#include "image/decoder.h"
#include "image/fax_bit_reader.h"
#include "image/fax_code_tree.h"

// The common skeleton of both one-dimensional fax decoders: white and black code trees, runs
// written as bits (white 0, black 1) into rows of `width` pixels, each row starting
// on a byte boundary of the output.
class TCCITTDecoder : public TDecoder {
 public:
  // options: the T.4 options value (stored only; two-dimensional coding and
  // uncompressed mode are not decoded). swapBits: the compressed bytes hold their
  // first bit in the least significant position (TIFF fill order 2).
  TCCITTDecoder(std::uint32_t options, bool swapBits, std::int32_t width);

  // Clears the whole output to white, then decodes rows until the input is used
  // up or the output is full. With swapBits the bytes are reversed as they are
  // read: the caller's input is never written. Reports the input bytes up to the
  // last bit read and the whole output as produced.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;
  // The whole rows the last Expand decoded, in bytes.
  std::size_t ReachedBytes(const TExpandResult&) const override { return reachedBytes; }

  std::uint32_t Options() const { return options; }
  std::int32_t Width() const { return width; }
  bool SwapBits() const { return swapBits; }

 protected:
  // TCCITTFax3Decoder: an end-of-line code at the start of a run ends the row.
  virtual bool EndOfLineEndsRow() const = 0;
  // TCCITTMHDecoder: every coded row starts on a byte boundary of the input.
  virtual bool RowsByteAligned() const = 0;

 private:
  enum class TRunEnd { Terminated, EndOfLineAtStart, InputEnded };
  TRunEnd DecodeRun(const TFaxCodeTree& codes, std::int32_t& run);
  void WriteRun(std::int32_t run);
  void EndRow();

  std::uint32_t options;
  bool swapBits;
  std::int32_t width;

  std::size_t reachedBytes = 0;

  // Decoding state of one Expand call.
  TFaxBitReader bits;
  std::uint8_t* output = nullptr;
  std::int64_t outputBits = 0;
  std::int64_t outputPosition = 0;
  bool black = false;
  std::int32_t pixelsMissing = 0;
  std::int32_t runsInRow = 0;
};

// TIFF compression 2: rows start on byte boundaries; end-of-line codes are skipped.
class TCCITTMHDecoder : public TCCITTDecoder {
 public:
  using TCCITTDecoder::TCCITTDecoder;

 protected:
  bool EndOfLineEndsRow() const override { return false; }
  bool RowsByteAligned() const override { return true; }
};

// TIFF compression 3 (one-dimensional): rows may also end at an end-of-line code.
class TCCITTFax3Decoder : public TCCITTDecoder {
 public:
  using TCCITTDecoder::TCCITTDecoder;

 protected:
  bool EndOfLineEndsRow() const override { return true; }
  bool RowsByteAligned() const override { return false; }
};
