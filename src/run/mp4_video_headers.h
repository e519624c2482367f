// Reads the video track of an ISO base media file (ISO/IEC 14496-12, MP4): the
// first track whose handler is 'vide' gives its sample count (stsz), its
// timing (mdhd time scale, stts durations) and its picture size, from the AVC
// sequence parameter set of its avcC box, or from the sample entry's width and
// height for other codings. Fragmented files (moof) are read for the samples
// their moov box lists only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "run/video_stream_facts.h"

// None when there is no moov box, no video track, no sample or no timing.
// Never raises.
std::optional<TVideoFacts> ReadMp4VideoFacts(std::span<const std::uint8_t> bytes);
