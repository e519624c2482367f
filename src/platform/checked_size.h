// Size arithmetic for allocations whose factors come from untrusted headers: a
// result that does not fit raises EOutOfMemory instead of wrapping around.
#pragma once

#include <cstddef>
#include <limits>

#include "platform/exception.h"
#include "platform/platform_messages.h"

using PlatformMessages::OutOfMemoryText;

inline std::size_t CheckedMultiply(std::size_t left, std::size_t right) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(left, right, &product)) throw EOutOfMemory(OutOfMemoryText);
  return product;
}

template <typename... TRest>
std::size_t CheckedMultiply(std::size_t left, std::size_t right, TRest... rest) {
  return CheckedMultiply(CheckedMultiply(left, right), static_cast<std::size_t>(rest)...);
}

inline std::size_t CheckedAdd(std::size_t left, std::size_t right) {
  std::size_t sum = 0;
  if (__builtin_add_overflow(left, right, &sum)) throw EOutOfMemory(OutOfMemoryText);
  return sum;
}

template <typename... TRest>
std::size_t CheckedAdd(std::size_t left, std::size_t right, TRest... rest) {
  return CheckedAdd(CheckedAdd(left, right), static_cast<std::size_t>(rest)...);
}
