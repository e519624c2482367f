/*
 * Keeps the process-wide switch for deep samples and allocates the block that holds them.
 * MakeDeepSamples does not consult the switch; that is left to its caller.
 */
#include "graphics/deep_samples.h"

#include <atomic>
#include <new>

#include "graphics/bitmap.h"
#include "platform/checked_size.h"

namespace {

std::atomic<bool> deepSamplesWanted{false};

}  // namespace

void SetDeepSamplesWanted(bool wanted) { deepSamplesWanted = wanted; }
bool DeepSamplesWanted() { return deepSamplesWanted; }

std::shared_ptr<TDeepSamples> MakeDeepSamples(int width, int height, int samplesPerPixel, int bitsStored,
                                              std::uint8_t (*narrow)(std::uint16_t)) {
  const std::size_t count = CheckedMultiply(CheckedMultiply(static_cast<std::size_t>(width),
                                                            static_cast<std::size_t>(height)),
                                            static_cast<std::size_t>(samplesPerPixel));
  // Checked in bytes before allocating: 1000 by 1000 with 3 samples needs 6,000,000.
  if (CheckedMultiply(count, sizeof(std::uint16_t)) > BitmapMemoryLimit()) throw EOutOfMemory("Out of memory");
  auto deep = std::make_shared<TDeepSamples>();
  // The samples start uninitialised, so the caller must fill them. An empty picture still gets one
  // element, which keeps the pointer non-null.
  deep->samples.reset(new (std::nothrow) std::uint16_t[count == 0 ? 1 : count]);
  if (!deep->samples) throw EOutOfMemory("Out of memory");
  deep->width = width;
  deep->height = height;
  deep->samplesPerPixel = samplesPerPixel;
  deep->bitsStored = bitsStored;
  deep->narrow = narrow;
  return deep;
}
