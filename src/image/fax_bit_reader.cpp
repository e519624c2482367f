/*
 * Loads fax bits into a 64-bit window that the header's inline reads consume; position_ alone says
 * where reading stands, and windowBits_ of 0 makes the next read reload from there.
 */
#include "image/fax_bit_reader.h"

#include <algorithm>

#include "image/decoder.h"

void TFaxBitReader::Start(std::span<const std::uint8_t> input, bool swapBits) {
  input_ = input.data();
  bits_ = std::int64_t(input.size()) * 8;
  position_ = 0;
  swapBits_ = swapBits;
  windowBits_ = 0;
}

void TFaxBitReader::Stop() { Start({}, false); }

std::uint8_t TFaxBitReader::ByteAt(std::int64_t index) const {
  const std::uint8_t byte = input_[index];
  return swapBits_ ? ReversedBytes[byte] : byte;
}

void TFaxBitReader::FillWindow() {
  const std::int64_t firstByte = position_ >> 3;
  const std::int64_t bytes = std::min<std::int64_t>(8, (bits_ >> 3) - firstByte);
  std::uint64_t loaded = 0;
  for (std::int64_t index = 0; index < bytes; ++index)
    loaded |= std::uint64_t(ByteAt(firstByte + index)) << (56 - 8 * index);
  // With eight bytes left, position 13 loads from byte 1 and drops 5 bits, leaving 59; at worst 7
  // go, hence PeekWindow's limit of 57.
  const int skipped = int(position_ & 7);
  window_ = loaded << skipped;
  windowBits_ = int(bytes * 8) - skipped;
}

int TFaxBitReader::Peek(int count) const {
  int bits = 0;
  for (int index = 0; index < count; ++index) {
    const std::int64_t position = position_ + index;
    // Bytes are fetched directly, so the window stays as it was.
    const int bit = position < bits_ ? (ByteAt(position >> 3) >> (7 - (position & 7))) & 1 : 0;
    bits = bits << 1 | bit;
  }
  return bits;
}

void TFaxBitReader::AlignToByte() {
  position_ = std::min(bits_, (position_ + 7) & ~std::int64_t(7));
  // The window still begins at the old position.
  windowBits_ = 0;
}
