// The fax code trees: every kind of code, walked through the twelve-bit table
// (more than twelve bits left) and one bit at a time (the input's last bits),
// must end at the same place with the same value.
#include "image/fax_code_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/fax_bit_reader.h"

namespace {

// The bits of a text of '0' and '1', first bit in the most significant place,
// the last byte filled with the given bit.
std::vector<std::uint8_t> Pack(const std::string& bits, char fill) {
  std::string whole = bits;
  while (whole.size() % 8 != 0) whole += fill;
  std::vector<std::uint8_t> bytes(whole.size() / 8, 0);
  for (std::size_t index = 0; index < whole.size(); ++index)
    if (whole[index] == '1') bytes[index / 8] |= std::uint8_t(0x80 >> (index % 8));
  return bytes;
}

struct TWalked {
  std::int32_t value = 0;  // the code's value, or NoCode / InputEnded
  std::int64_t bits = 0;   // bits taken
};

// Walks one code from the root to its end, as the decoders do, after passing
// over the first `skipped` bits.
TWalked WalkOneCode(const TFaxCodeTree& codes, const std::vector<std::uint8_t>& bytes, int skipped = 0) {
  TFaxBitReader reader;
  reader.Start(bytes, false);
  for (int bit = 0; bit < skipped; ++bit) reader.Read();
  const std::int64_t before = reader.Remaining();
  std::int32_t node = TFaxCodeTree::Root;
  do node = codes.Walk(reader, node);
  while (node >= 0 && codes.Value(node) == TFaxCodeTree::InnerNode);
  return {node >= 0 ? codes.Value(node) : node, before - reader.Remaining()};
}

struct TCodeCase {
  const char* name;
  bool black;
  std::string bits;
  std::int32_t value;
  std::int64_t length;
};

TEST(FaxCodeTree, TableAndBitByBitWalksAgree) {
  const std::string eleven(11, '0');
  const std::vector<TCodeCase> cases = {
      {"white 0", false, "00110101", 0, 8},
      {"white 2", false, "0111", 2, 4},
      {"white 63", false, "00110100", 63, 8},
      {"white make-up 64", false, "11011", 64, 5},
      {"white make-up 1728", false, "010011011", 1728, 9},
      {"black 0", true, "0000110111", 0, 10},
      {"black 1", true, "010", 1, 3},
      {"black 63", true, "000001100111", 63, 12},
      {"black make-up 1728", true, "0000001100101", 1728, 13},
      {"extended make-up 1792", false, "00000001000", 1792, 11},
      {"extended make-up 2560", true, "000000011111", 2560, 12},
      {"end of line", false, eleven + "1", TFaxCodeTree::EndOfLine, 12},
      {"end of line after 12 fill zeros", true, std::string(12, '0') + eleven + "1", TFaxCodeTree::EndOfLine, 24},
      {"eight zeros and a one: no code", false, "000000001", TFaxCodeTree::NoCode, 9},
  };
  for (const TCodeCase& test : cases) {
    const TFaxCodeTree& codes = TFaxCodeTree::Of(test.black);
    // Followed by ones: more than twelve bits are left, so the table is used.
    const TWalked tabled = WalkOneCode(codes, Pack(test.bits + std::string(16, '1'), '1'));
    EXPECT_EQ(tabled.value, test.value) << test.name;
    EXPECT_EQ(tabled.bits, test.length) << test.name;
    // Alone at the end of the input, bits before it passed over so that it ends
    // with the last byte: fewer than twelve bits are left, so it is walked bit by
    // bit.
    if (test.length < 12) {
      const std::size_t front = (8 - test.bits.size() % 8) % 8;
      const TWalked alone = WalkOneCode(codes, Pack(std::string(front, '0') + test.bits, '1'), int(front));
      EXPECT_EQ(alone.value, test.value) << test.name << ", bit by bit";
      EXPECT_EQ(alone.bits, test.length) << test.name << ", bit by bit";
    }
  }
}

// Every start of eleven bits gives through the table what the walk of the same
// bits one at a time gives. The bits are walked one at a time by putting them
// at the input's end with fewer than twelve bits left; when they are no whole
// code there, the table must have gone on past them.
TEST(FaxCodeTree, EveryElevenBitStartMatchesTheWalkOneBitAtATime) {
  for (bool black : {false, true}) {
    const TFaxCodeTree& codes = TFaxCodeTree::Of(black);
    for (unsigned pattern = 0; pattern < 2048; ++pattern) {
      std::string bits;
      for (int bit = 10; bit >= 0; --bit) bits += (pattern >> bit) & 1 ? '1' : '0';
      const TWalked tabled = WalkOneCode(codes, Pack(bits + std::string(20, '1'), '1'));
      // Five bits before them make two whole bytes: eleven bits are left.
      const TWalked alone = WalkOneCode(codes, Pack("00000" + bits, '1'), 5);
      const std::string name = (black ? "black " : "white ") + bits;
      if (alone.value == TFaxCodeTree::InputEnded) {
        EXPECT_GT(tabled.bits, 11) << name;
        continue;
      }
      EXPECT_EQ(tabled.value, alone.value) << name;
      EXPECT_EQ(tabled.bits, alone.bits) << name;
    }
  }
}

}  // namespace
