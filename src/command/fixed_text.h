// A text field of fixed byte capacity that keeps the first N bytes of what is
// assigned. A plain value type, so records made of it stay trivially copyable
// and are cleared by zeroing their bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t Capacity>
struct TFixedText {
  static_assert(Capacity <= 0xFFFF);

  std::uint16_t length;
  char bytes[Capacity];

  TFixedText& operator=(std::string_view text) {
    length = static_cast<std::uint16_t>(std::min(text.size(), Capacity));
    std::memcpy(bytes, text.data(), length);
    return *this;
  }

  std::string_view view() const { return {bytes, std::min<std::size_t>(length, Capacity)}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return length == 0; }
  static constexpr std::size_t capacity() { return Capacity; }
};
