// zlib streams (deflate data) of PNG pictures, expanded through zlib's inflate.
#pragma once

#include <cstdint>

#include "image/decoder.h"
#include "image/zlib_inflater.h"

class TLZ77Decoder : public TDecoder {
 public:
  // flushMode: the zlib flush value of every inflate call (the PNG reader uses 1,
  // partial flush).
  explicit TLZ77Decoder(std::int32_t flushMode);

  // Runs one inflate call over the input into the output (each taken up to 4 GB
  // less a byte, what zlib counts), keeps its result in LastResult and reports
  // what inflate consumed and produced. Raises nothing; the caller judges
  // LastResult. The stream's checksum is checked here, not by inflate: at the
  // stream's end a sum that differs from the stream's own gives Z_DATA_ERROR, as
  // inflate would.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;
  // Starts inflate for a zlib stream with a 32 KB window; memory zlib cannot get
  // raises EOutOfMemory, any other failure EImageInternalError "LZ77
  // decompression error.". Before it, Expand gives Z_STREAM_ERROR.
  void StartExpand() override;
  // Ends inflate; a negative zlib result (a broken stream state) raises
  // EImageInternalError.
  void FinishExpand() override;

  std::int32_t LastResult() const { return lastResult; }
  // Compressed bytes of the last Expand that inflate has not consumed.
  std::uint32_t AvailableInput() const { return inflater.AvailableInput(); }
  // Output bytes of the last Expand that inflate has not filled.
  std::uint32_t AvailableOutput() const { return inflater.AvailableOutput(); }

 private:
  TZlibInflater inflater;
  std::int32_t flushMode;
  std::int32_t lastResult = Z_OK;
};
