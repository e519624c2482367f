/*
 * Turns what a stream's headers state into the picture size and timing of a DICOM record. Reading
 * picks one parser by container and puts its result through a range check, so facts outside the
 * limits come out as none. Declaring divides by the frame rate and checks nothing itself, so it
 * depends on facts that have passed the reading step.
 */
#include "run/video_facts.h"

#include <cmath>
#include <cstdio>

#include "run/mp4_video_headers.h"
#include "run/mpeg_video_headers.h"

namespace {

// The header's 16-bit Rows and Columns and Number of Frames' 12 characters bound what can be declared.
constexpr std::int32_t MaxPictureSide = 0xFFFF;
constexpr std::int64_t MaxFrameCount = 999999999999;
constexpr double MinFramesPerSecond = 0.01;
constexpr double MaxFramesPerSecond = 1000.0;

// A rate that is not a number fails both comparisons, so it is refused too.
bool Declarable(const TVideoFacts& facts) {
  return facts.width > 0 && facts.width <= MaxPictureSide && facts.height > 0 && facts.height <= MaxPictureSide &&
         facts.frameCount > 0 && facts.frameCount <= MaxFrameCount && facts.framesPerSecond >= MinFramesPerSecond &&
         facts.framesPerSecond <= MaxFramesPerSecond;
}

// A decimal string of at most 16 characters without trailing zeros.
std::string DecimalText(double value) {
  char text[32];
  // A rate of 29.97 gives 33.366700 and ends as 33.3667; a rate of 25 gives 40.000000, whose zeros
  // and then point are dropped to leave 40.
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string result = text;
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result.substr(0, 16);
}

}  // namespace

std::optional<TVideoFacts> ReadVideoFacts(std::span<const std::uint8_t> bytes, TVideoContainer container) {
  const std::optional<TVideoFacts> facts =
      container == TVideoContainer::Mp4 ? ReadMp4VideoFacts(bytes) : ReadMpegVideoFacts(bytes);
  if (!facts || !Declarable(*facts)) return std::nullopt;
  return facts;
}

void DeclareVideoFacts(TDcmConvertData& record, const TVideoFacts& facts) {
  record.Columns = facts.width;
  record.Rows = facts.height;
  record.NumberOfFrames = std::to_string(facts.frameCount);
  record.FrameTime = DecimalText(1000.0 / facts.framesPerSecond);
  record.CineRate = std::to_string(static_cast<std::int64_t>(std::lround(facts.framesPerSecond)));
}
