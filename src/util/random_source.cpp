#include "util/random_source.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/process_services.h"

namespace {

std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

bool seeded = false;

}  // namespace

void RandomizeFromClock() {
  // Two reseeds within one clock tick, or two processes started together, must still
  // differ, so the wall clock is mixed with the monotonic clock, the process and a count.
  static std::uint32_t reseedCount = 0;
  auto wallTicks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  auto steadyTicks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::seed_seq sequence{static_cast<std::uint32_t>(wallTicks), static_cast<std::uint32_t>(wallTicks >> 32),
                         static_cast<std::uint32_t>(steadyTicks), static_cast<std::uint32_t>(steadyTicks >> 32),
                         CurrentProcessId(), ++reseedCount};
  Generator().seed(sequence);
  seeded = true;
}

std::int32_t RandomInt(std::int32_t range) {
  if (range < 1) return 0;
  if (!seeded) RandomizeFromClock();
  std::uniform_int_distribution<std::int32_t> distribution(0, range - 1);
  return distribution(Generator());
}
