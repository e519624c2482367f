// What a wrapped video stream says of itself: the picture size, the number of
// frames and their rate, read from the stream's own headers so that the DICOM
// file declares what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "command/convert_data.h"
#include "run/video_stream_facts.h"

enum class TVideoContainer {
  Mpeg,  // MPEG-1 or MPEG-2 video, as a program stream or an elementary stream
  Mp4,   // an ISO base media file holding AVC video
};

// The facts of the stream, or none when its headers cannot be read or state no
// picture size, no frame and no frame rate. Never raises for any input.
std::optional<TVideoFacts> ReadVideoFacts(std::span<const std::uint8_t> bytes, TVideoContainer container);

// Rows, Columns, Number of Frames, Frame Time (milliseconds) and Cine Rate
// (frames per second, rounded) of the record from the facts.
void DeclareVideoFacts(TDcmConvertData& record, const TVideoFacts& facts);
