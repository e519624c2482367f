// Reads the headers of MPEG-1 and MPEG-2 video (ISO/IEC 11172-2, 13818-2), in a
// program stream or as a bare elementary stream: the first sequence header and
// its sequence extension give the picture size and the frame rate; the picture
// headers, with their coding extensions, the number of frames. Transport
// streams and other containers are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "run/video_stream_facts.h"

// None when the bytes are no program or elementary stream, hold no sequence
// header, no known frame rate or no picture. Never raises.
std::optional<TVideoFacts> ReadMpegVideoFacts(std::span<const std::uint8_t> bytes);
