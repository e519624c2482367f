// The checksum against zlib's own, over every length around the step and run
// sizes, at every alignment, from fresh and carried-on sums, and at the worst
// case for its 32-bit sums (every byte 255).
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/adler32.h"

namespace {

std::uint32_t ZlibAdler(std::uint32_t adler, const std::uint8_t* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(adler32_z(adler, bytes, size));
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Adler32, MatchesZlibForEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = RandomBytes(12000, 7);
  for (std::size_t offset = 0; offset < 17; ++offset) {
    for (std::size_t size : {0, 1, 15, 31, 32, 33, 63, 64, 65, 100, 5551, 5552, 5553, 5584, 11103, 11104, 11200}) {
      if (offset + size > bytes.size()) continue;
      SCOPED_TRACE(testing::Message() << "offset " << offset << " size " << size);
      const std::span<const std::uint8_t> piece(bytes.data() + offset, size);
      EXPECT_EQ(UpdateAdler32(Adler32Start, piece), ZlibAdler(1, piece.data(), size));
    }
  }
}

TEST(Adler32, CarriesOnFromAnEarlierSum) {
  const std::vector<std::uint8_t> bytes = RandomBytes(70000, 11);
  std::uint32_t ours = Adler32Start;
  std::size_t done = 0;
  // Pieces of uneven sizes, as inflate hands them over.
  for (std::size_t size : {1, 7, 33, 4096, 5552, 6000, 17, 20000}) {
    ours = UpdateAdler32(ours, std::span<const std::uint8_t>(bytes.data() + done, size));
    done += size;
  }
  EXPECT_EQ(ours, ZlibAdler(1, bytes.data(), done));
}

TEST(Adler32, LargestSumsStayExact) {
  const std::vector<std::uint8_t> bytes(3 * 5552 + 77, 0xFF);
  // A sum just below the modulus in both halves is the worst start.
  const std::uint32_t start = (65520u << 16) | 65520u;
  EXPECT_EQ(UpdateAdler32(start, bytes), ZlibAdler(start, bytes.data(), bytes.size()));
  EXPECT_EQ(UpdateAdler32(Adler32Start, bytes), ZlibAdler(1, bytes.data(), bytes.size()));
}

}  // namespace
