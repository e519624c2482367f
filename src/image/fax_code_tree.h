// The run-length codes of fax data (ITU-T T.4 terminating, make-up and extended
// make-up codes, and end-of-line codes after fill zeros) as a binary tree of one
// colour, walked a bit at a time, with a table that takes the first twelve bits
// of a code at once: nearly every code is decided there, without the branch per
// bit that a tree walk costs.
#pragma once

#include <cstdint>
#include <vector>

#include "image/fax_bit_reader.h"

class TFaxCodeTree {
 public:
  // Node values: a run length (0 to 2560), or one of these.
  static constexpr std::int16_t InnerNode = -2;
  static constexpr std::int16_t EndOfLine = -1;
  // Nodes Walk can give besides those of the tree.
  static constexpr std::int32_t Root = 0;
  static constexpr std::int32_t NoCode = -1;
  static constexpr std::int32_t InputEnded = -3;
  // The longest run a row can take; make-up codes beyond it only add clipped
  // pixels.
  static constexpr std::int32_t RunLimit = 1 << 30;

  // The codes of white or black runs, built once and shared by every decoder
  // on every thread.
  static const TFaxCodeTree& Of(bool black);

  // What the node stands for: a run length, EndOfLine or InnerNode.
  std::int16_t Value(std::int32_t node) const { return tree_[std::size_t(node)].value; }

  // Takes bits from node on (a node of the tree, Root to start a code) until a
  // code is complete, or no code goes on the bits taken (NoCode), or at most
  // twelve bits went by without either (an inner node, to walk on from); and
  // InputEnded when no bit is left. Gives what a walk one bit at a time, stopping
  // at the first node that is not inner, would reach.
  std::int32_t Walk(TFaxBitReader& bits, std::int32_t node) const;

 private:
  explicit TFaxCodeTree(bool black);

  struct TNode {
    std::int16_t child[2] = {-1, -1};
    std::int16_t value = InnerNode;
  };
  // Where the walk from the root over twelve bits stops, and after how many.
  struct TLookup {
    std::int16_t node = NoCode;
    std::uint8_t bits = 0;
  };
  static constexpr int LookupBits = 12;

  void AddCode(const char* bits, std::int16_t value);
  void BuildLookup();

  std::vector<TNode> tree_;
  std::vector<TLookup> lookup_;
};
