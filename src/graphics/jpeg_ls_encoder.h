// Lossless JPEG-LS compression of a still's samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TStillSamples;

// An encoded stream in a block of its own; the block is as large as the
// encoder's worst case, but only the pages it wrote are ever touched.
class TJpegLsStream {
 public:
  const std::uint8_t* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }

 private:
  friend TJpegLsStream EncodeJpegLsLossless(const TStillSamples& samples);
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// Compresses the samples losslessly, colour samples interleaved by pixel and
// without a colour transformation, so the stream decodes to the very samples.
// Raises Exception with the encoder's reason when it fails, and in a build
// made without the JPEG-LS library.
TJpegLsStream EncodeJpegLsLossless(const TStillSamples& samples);
