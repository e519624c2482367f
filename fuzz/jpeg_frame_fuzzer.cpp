// Any bytes as a JPEG source: the marker reader and the header's fault finder
// must stay inside the input, the label must be complete or name a refusal; small inputs also go through
// the progressive rewrite, which must fail cleanly or give a sequential stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "graphics/jpeg_frame.h"
#include "graphics/jpeg_rewrite.h"
#include "run/jpeg_header_problem.h"
#include "run/jpeg_source_label.h"

namespace {

// Rewriting holds the whole coefficient store; bigger inputs and frames only slow the fuzzer.
constexpr std::size_t MaxRewriteInput = 64 * 1024;
constexpr int MaxRewriteSide = 2048;

void CheckLabel(const TJpegSourceLabel& label) {
  if (!label.refusal.empty()) return;
  if (label.transferSyntaxUid.empty() || label.photometricInterpretation.empty()) std::abort();
  if (label.samplesPerPixel != 1 && label.samplesPerPixel != 3) std::abort();
  if (label.highBit < 1 || label.highBit >= label.bitsAllocated) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  TJpegFrame frame = InspectJpegFrame(bytes);
  TJpegSourceLabel label = LabelJpegFrame(frame, 1);
  CheckLabel(label);
  // A header whose markers reach a scan has no fault of that kind to name.
  if (JpegHeaderProblem(bytes).empty() && !(size >= 2 && data[0] == 0xFF && data[1] == 0xD8)) std::abort();
  if (label.refusal.empty() && label.progressive && size <= MaxRewriteInput && frame.width <= MaxRewriteSide &&
      frame.height <= MaxRewriteSide) {
    std::vector<std::uint8_t> sequential;
    if (RewriteProgressiveAsSequential(bytes, sequential) != TRewriteResult::NotRewritten) {
      TJpegFrame rewritten = InspectJpegFrame(sequential);
      if (!rewritten.found || rewritten.marker == SofProgressive) std::abort();
    }
  }
  return 0;
}
