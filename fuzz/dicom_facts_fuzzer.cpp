// Any bytes as a DICOM file the migration report reads back: the reader must
// stay inside the input and the thumbnail must come out within its square or
// say why there is none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "report/dicom_facts.h"
#include "report/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TDicomFacts facts;
  std::string reason;
  if (!ReadDicomFacts(std::span<const std::uint8_t>(data, size), facts, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  const TThumbnail thumbnail = MakeThumbnail(facts);
  if (thumbnail.jpeg.empty() == thumbnail.reason.empty()) std::abort();
  if (!thumbnail.jpeg.empty() && (thumbnail.width > ThumbnailSide || thumbnail.height > ThumbnailSide)) std::abort();
  return 0;
}
