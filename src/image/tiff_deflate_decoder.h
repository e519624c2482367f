// Deflate data of TIFF compression 8 and 32946: one zlib stream per strip or
// tile, inflated whole by libdeflate; a stream it refuses is taken again through
// zlib's inflate, which keeps the rows before a break.
#pragma once

#include <cstdint>

#include "image/decoder.h"
#include "image/whole_inflater.h"
#include "image/zlib_inflater.h"

class TTiffDeflateDecoder : public TDecoder {
 public:
  // Inflates the zlib stream of the input into the output; output the stream does
  // not reach is cleared. A stream that ends early gives what it holds;
  // damaged data raises EDecodeError with the compression-error message naming
  // "TIF/TIFF", memory zlib cannot get EOutOfMemory. Reports what inflate
  // consumed and produced (nothing for an empty output).
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

 private:
  // One state of each serves every strip of the decoder's thread.
  TWholeInflater wholeInflater;
  TZlibInflater inflater;
};
