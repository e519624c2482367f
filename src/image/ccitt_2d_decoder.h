// Two-dimensional fax data: TIFF compression 4 (ITU-T T.6, every row coded
// against the row above it) and compression 3 with two-dimensional coding
// (ITU-T T.4, each row after an end-of-line code and a tag bit saying whether it
// is coded by runs or against the row above).
#pragma once

#include <cstdint>
#include <vector>

#include "image/decoder.h"
#include "image/fax_bit_reader.h"
#include "image/fax_code_tree.h"

class TCCITT2DDecoder : public TDecoder {
 public:
  // fax4: T.6 data, otherwise T.4 two-dimensional data. swapBits: the bytes hold
  // their first bit in the least significant position (TIFF fill order 2).
  TCCITT2DDecoder(bool fax4, bool swapBits, std::int32_t width);

  // Clears the whole output to white (0), then decodes rows of width pixels, each
  // starting on a byte boundary of the output with black as 1, until the input
  // is used up, the data ends or the output is full. Damaged data ends the
  // decoding where it is found; nothing is raised. The input is never written.
  // Reports the input bytes up to the last bit read and the whole output as
  // produced.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;
  // The whole rows the last Expand decoded, in bytes.
  std::size_t ReachedBytes(const TExpandResult&) const override { return reachedBytes; }

 private:
  enum class TMode { Pass, Horizontal, Vertical, EndOfLine, Invalid };

  bool SkipEndOfLine();
  bool DecodeRun(const TFaxCodeTree& codes, std::int32_t& run);
  TMode ReadMode(std::int32_t& offset);
  bool DecodeRowByRuns();
  bool DecodeRowAgainstReference();
  void AddChange(std::int32_t position);
  void Fill(std::int32_t from, std::int32_t to, bool black);

  bool fax4;
  bool swapBits;
  std::int32_t width;

  std::size_t reachedBytes = 0;

  // Decoding state of one Expand call.
  TFaxBitReader bits;
  std::uint8_t* row = nullptr;
  // Changing elements (positions where the colour changes) of the row above and
  // of the row being decoded, each ended by two entries of the width.
  std::vector<std::int32_t> reference;
  std::vector<std::int32_t> current;
};
