// The 16-bit samples of a PSD document's merged image kept beside its 8-bit
// bitmap, when the run wants deep samples: grey documents as one sample, RGB
// documents as red, green and blue; alpha and every other colour mode (whose
// colour is worked out in 8 bits) keep none.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/deep_samples.h"

// A block for the document's deep samples, or null when it keeps none (also
// when it has fewer channels than its mode needs, which the reader refuses).
std::shared_ptr<TDeepSamples> PsdDeepSamplesFor(std::uint32_t width, std::uint32_t height, std::uint16_t depth,
                                                std::uint16_t mode, std::uint16_t channels);

// Copies row y from the planes' rows of big-endian 16-bit samples, one plane
// for each kept sample.
void KeepPsdDeepRow(TDeepSamples& deep, const std::uint8_t* const* planeRows, std::uint32_t y);
