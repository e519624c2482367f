// zlib streams (deflate data) of PNG pictures, expanded through zlib's inflate.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/decoder.h"

class TLZ77Decoder : public TDecoder {
 public:
  // flushMode: the zlib flush value of every inflate call (the PNG reader uses 1,
  // partial flush).
  explicit TLZ77Decoder(std::int32_t flushMode);
  ~TLZ77Decoder() override;
  TLZ77Decoder(const TLZ77Decoder&) = delete;
  TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;

  // Runs one inflate call over the input into the output (each taken up to 4 GB
  // less a byte, what zlib counts), keeps its result in LastResult and reports
  // what inflate consumed and produced. Raises nothing; the caller judges
  // LastResult. The stream's checksum is checked here, not by inflate: at the
  // stream's end a sum that differs from the stream's own gives Z_DATA_ERROR, as
  // inflate would.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;
  // Starts inflate for a zlib stream with a 32 KB window; memory zlib cannot get
  // raises EOutOfMemory, any other failure EImageInternalError "LZ77
  // decompression error.".
  void StartExpand() override;
  // Ends inflate; a negative zlib result (a broken stream state) raises
  // EImageInternalError.
  void FinishExpand() override;

  std::int32_t LastResult() const { return lastResult; }
  // Compressed bytes of the last Expand that inflate has not consumed.
  std::uint32_t AvailableInput() const { return stream.avail_in; }
  // Output bytes of the last Expand that inflate has not filled.
  std::uint32_t AvailableOutput() const { return stream.avail_out; }

 private:
  // Keeps the last four compressed bytes inflate has consumed: at the stream's
  // end they are its checksum, whichever pieces they came in.
  void RememberConsumed(std::span<const std::uint8_t> consumed);
  bool ChecksumMatches() const;

  z_stream stream{};
  std::int32_t flushMode;
  std::uint32_t adler = 0;
  std::array<std::uint8_t, 4> lastConsumed{};
  std::int32_t lastResult = Z_OK;
  bool started = false;
};
