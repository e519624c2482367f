#include "image/adler32.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t Modulus = 65521;
// The most bytes whose sums fit in 32 bits before reducing them modulo 65521.
constexpr std::size_t LargestRun = 5552;
constexpr std::size_t Step = 32;

#if defined(__SSE2__)
// Adds a run of whole 32-byte steps to the two sums: per step, sum grows by the
// bytes and weighted by 32 times the old sum plus each byte times its distance
// from the step's end.
void AddSteps(const std::uint8_t* bytes, std::size_t steps, std::uint32_t& sum, std::uint32_t& weighted) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_set_epi16(25, 26, 27, 28, 29, 30, 31, 32);
  const __m128i weightsHigh = _mm_set_epi16(17, 18, 19, 20, 21, 22, 23, 24);
  const __m128i weightsLow2 = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i weightsHigh2 = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  __m128i byteSums = _mm_setzero_si128();     // sum of all bytes so far (in 64-bit halves)
  __m128i previousSums = _mm_setzero_si128(); // sum of byteSums before each step
  __m128i products = _mm_setzero_si128();     // bytes times their weights
  for (std::size_t step = 0; step < steps; ++step, bytes += Step) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    previousSums = _mm_add_epi32(previousSums, byteSums);
    byteSums = _mm_add_epi32(byteSums, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weightsLow));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weightsHigh));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weightsLow2));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weightsHigh2));
  }
  auto total = [](__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes));
  };
  weighted += static_cast<std::uint32_t>(steps * Step) * sum + Step * total(previousSums) + total(products);
  sum += total(byteSums);
}
#else
void AddSteps(const std::uint8_t* bytes, std::size_t steps, std::uint32_t& sum, std::uint32_t& weighted) {
  for (std::size_t index = 0; index < steps * Step; ++index) {
    sum += bytes[index];
    weighted += sum;
  }
}
#endif

}  // namespace

std::uint32_t UpdateAdler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = adler & 0xFFFF;
  std::uint32_t weighted = adler >> 16;
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t run = left < LargestRun ? left : LargestRun;
    left -= run;
    const std::size_t steps = run / Step;
    AddSteps(next, steps, sum, weighted);
    next += steps * Step;
    for (run -= steps * Step; run > 0; --run) {
      sum += *next++;
      weighted += sum;
    }
    sum %= Modulus;
    weighted %= Modulus;
  }
  return (weighted << 16) | sum;
}
