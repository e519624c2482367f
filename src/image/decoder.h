// The common shape of the decompressors the picture readers use.
#pragma once

#include <cstdint>

// A reader creates the decoder its file calls for, calls StartExpand once, Expand
// for each block of compressed bytes and FinishExpand after the last block.
//
// Every decoder reads only inside [source, source + packedSize) and writes only
// inside [target, target + unpackedSize) (for the Targa decoder unpackedSize counts
// pixels), whatever the compressed bytes say; negative sizes count as 0.
class TDecoder {
 public:
  virtual ~TDecoder() = default;

  // Expands at most packedSize bytes at source into at most unpackedSize units at
  // target. Which of the two pointers move forward depends on the decoder.
  virtual void Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                      int32_t unpackedSize) = 0;
  virtual void FinishExpand() {}
  virtual void StartExpand() {}
  // No reader saves pictures, so no decoder compresses; bytesStored is set to 0.
  virtual void Compress(const uint8_t*& source, uint8_t*& target, int32_t count,
                        int32_t& bytesStored) {
    (void)source;
    (void)target;
    (void)count;
    bytesStored = 0;
  }
  virtual void StartCompress() {}
  virtual void FinishCompress() {}
};
