// Run-length encoding of PCX files (encoding 1).
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPCXRLEDecoder : public TDecoder {
 public:
  // The whole image (all rows and planes) is one stream. Neither pointer moves.
  // Output bytes that the data do not reach keep what the target held.
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;

  // The same stream expanded piece by piece: fills the target until it is full or
  // the input ends, and keeps a run the target cut short, or a count byte whose
  // value is still to come, for the next call. source moves past the input
  // consumed, target past the bytes written. StartExpand forgets what was kept.
  void ExpandPiece(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                   std::int32_t unpackedSize);
  void StartExpand() override;

 private:
  std::int32_t pendingRun = 0;     // bytes of the current run not written yet
  std::uint8_t pendingValue = 0;   // the byte they repeat
  std::int32_t pendingCount = -1;  // a count byte read without its value; -1 for none
};
