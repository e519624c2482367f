// Run-length encoding of PCX files (encoding 1).
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPCXRLEDecoder : public TDecoder {
 public:
  // The whole image (all rows and planes) is one stream. Output bytes that the
  // data do not reach keep what they held. Reports the bytes read and written.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

  // The same stream expanded piece by piece: fills the output until it is full or
  // the input ends, and keeps a run the output cut short, or a count byte whose
  // value is still to come, for the next call, which goes on with the input and
  // output after the bytes reported. StartExpand forgets what was kept. Output
  // bytes past those reported may have been written over.
  TExpandResult ExpandPiece(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
  void StartExpand() override;

 private:
  // Writes a run at output; a run longer than the room left fills it and keeps
  // the rest for the next call. False when the output is full.
  bool PutRun(std::uint8_t*& output, std::uint8_t* outputEnd, std::uint8_t value, std::int64_t count);

  std::int32_t pendingRun = 0;     // bytes of the current run not written yet
  std::uint8_t pendingValue = 0;   // the byte they repeat
  std::int32_t pendingCount = -1;  // a count byte read without its value; -1 for none
};
