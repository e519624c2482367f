// zlib's inflate for the readers' zlib streams (PNG data, TIFF Deflate strips),
// with the stream's checksum summed by UpdateAdler32 instead of by inflate, whose
// own sum runs a byte at a time.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>

#include "image/decoder.h"

class TZlibInflater {
 public:
  TZlibInflater() = default;
  ~TZlibInflater();
  TZlibInflater(const TZlibInflater&) = delete;
  TZlibInflater& operator=(const TZlibInflater&) = delete;

  // What one Inflate call did: inflate's result and the bytes it took and gave.
  struct TStep {
    int result = Z_OK;
    TExpandResult done;
  };

  // Starts a zlib stream with a 32 KB window, reusing the state of the stream
  // before. Memory zlib cannot get raises EOutOfMemory, any other failure
  // EImageInternalError "LZ77 decompression error.".
  void Start();
  // Ends the stream and frees inflate's state; returns inflateEnd's result (a
  // negative one means a broken state), Z_OK when nothing was started.
  int End();

  // Runs one inflate call with flush over the input into the output (each taken
  // up to 4 GB less a byte, what zlib counts). At the stream's end a sum that
  // differs from the stream's own gives Z_DATA_ERROR, as inflate would. Without
  // Start inflate answers Z_STREAM_ERROR.
  TStep Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, int flush);

  // Compressed bytes of the last call that inflate has not consumed.
  std::uint32_t AvailableInput() const { return stream.avail_in; }
  // Output bytes of the last call that inflate has not filled.
  std::uint32_t AvailableOutput() const { return stream.avail_out; }

 private:
  // Keeps the last four compressed bytes inflate has consumed: at the stream's
  // end they are its checksum, whichever pieces they came in.
  void RememberConsumed(std::span<const std::uint8_t> consumed);
  bool ChecksumMatches() const;

  z_stream stream{};
  std::uint32_t adler = 0;
  std::array<std::uint8_t, 4> lastConsumed{};
  bool started = false;
};
