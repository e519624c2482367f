// Deflate data of TIFF compression 8 and 32946: one zlib stream per strip or
// tile, expanded through zlib's inflate.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "image/decoder.h"

class TTiffDeflateDecoder : public TDecoder {
 public:
  TTiffDeflateDecoder() = default;
  ~TTiffDeflateDecoder() override;
  TTiffDeflateDecoder(const TTiffDeflateDecoder&) = delete;
  TTiffDeflateDecoder& operator=(const TTiffDeflateDecoder&) = delete;

  // Inflates the zlib stream of the input into the output; output the stream does
  // not reach is left as it was. A stream that ends early gives what it holds;
  // damaged data raises EDecodeError with the compression-error message naming
  // "TIF/TIFF", memory zlib cannot get EOutOfMemory. Reports what inflate
  // consumed and produced (nothing for an empty output).
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

 private:
  z_stream stream{};
  bool started = false;
};
