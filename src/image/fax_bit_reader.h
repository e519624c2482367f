// The bits of fax data one at a time, first bit first in either fill order,
// taken from a 64-bit window loaded eight bytes at a time: the fax decoders take
// their codes bit by bit, and a byte fetched and turned for every bit cost more
// than the decoding itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class TFaxBitReader {
 public:
  // Reads input from its first bit; swapBits: the bytes hold their first bit in
  // the least significant position (TIFF fill order 2). The input is never written.
  void Start(std::span<const std::uint8_t> input, bool swapBits);
  // Forgets the input.
  void Stop();

  bool More() const { return position_ < bits_; }
  // The next bit, or -1 once the input is used up.
  int Read() {
    if (position_ >= bits_) return -1;
    if (windowBits_ == 0) FillWindow();
    const int bit = int(window_ >> 63);
    window_ <<= 1;
    --windowBits_;
    ++position_;
    return bit;
  }
  // The next count bits (at most 24) as a number without taking them; bits past
  // the end count as 0.
  int Peek(int count) const;
  // Bits not yet read.
  std::int64_t Remaining() const { return bits_ - position_; }
  // The same as Peek for count (1 to 57) bits that Remaining holds, from the
  // window.
  unsigned PeekWindow(int count) {
    if (windowBits_ < count) FillWindow();
    return unsigned(window_ >> (64 - count));
  }
  // Takes count bits that PeekWindow has just shown.
  void Skip(int count) {
    window_ <<= count;
    windowBits_ -= count;
    position_ += count;
  }
  // Goes on from the next byte boundary, or the end.
  void AlignToByte();
  // The input bytes up to the last bit read.
  std::size_t BytesRead() const { return std::size_t((position_ + 7) / 8); }

 private:
  void FillWindow();
  std::uint8_t ByteAt(std::int64_t index) const;

  const std::uint8_t* input_ = nullptr;
  std::int64_t bits_ = 0;
  std::int64_t position_ = 0;
  bool swapBits_ = false;
  // The bits from position_ on that FillWindow loaded, first at the top.
  std::uint64_t window_ = 0;
  int windowBits_ = 0;
};
