#include "image/ccitt_2d_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest run a row can take; make-up codes beyond it only add clipped pixels.
constexpr std::int32_t RunLimit = 1 << 30;

}  // namespace

TCCITT2DDecoder::TCCITT2DDecoder(bool fax4, bool swapBits, std::int32_t width)
    : fax4(fax4),
      swapBits(swapBits),
      width(width),
      whiteTree(TCCITTDecoder::BuildTree(false)),
      blackTree(TCCITTDecoder::BuildTree(true)) {}

int TCCITT2DDecoder::ReadBit() {
  if (bitPosition >= inputBits) return -1;
  if (windowBits == 0) FillWindow();
  const int bit = int(window >> 63);
  window <<= 1;
  --windowBits;
  ++bitPosition;
  return bit;
}

// Loads the bits from bitPosition on, up to eight bytes' worth, into the window,
// first bit at the top: the decoder takes bits one at a time and a byte fetched
// and turned for every bit cost more than the decoding itself.
void TCCITT2DDecoder::FillWindow() {
  const std::int64_t firstByte = bitPosition >> 3;
  const std::int64_t bytes = std::min<std::int64_t>(8, (inputBits >> 3) - firstByte);
  std::uint64_t loaded = 0;
  for (std::int64_t index = 0; index < bytes; ++index) {
    const std::uint8_t byte = input[firstByte + index];
    loaded |= std::uint64_t(swapBits ? ReversedBytes[byte] : byte) << (56 - 8 * index);
  }
  const int skipped = int(bitPosition & 7);
  window = loaded << skipped;
  windowBits = int(bytes * 8) - skipped;
}

// The next `count` bits without taking them, as a number (missing bits are 0).
int TCCITT2DDecoder::PeekBits(int count) const {
  int bits = 0;
  for (int index = 0; index < count; ++index) {
    const std::int64_t position = bitPosition + index;
    int bit = 0;
    if (position < inputBits) {
      const std::uint8_t byte = input[position >> 3];
      const std::uint8_t ordered = swapBits ? ReversedBytes[byte] : byte;
      bit = (ordered >> (7 - (position & 7))) & 1;
    }
    bits = bits << 1 | bit;
  }
  return bits;
}

// Passes over an end-of-line code (eleven or more zeros, then a one) when one
// comes next; fill zeros without a one after them end the data.
bool TCCITT2DDecoder::SkipEndOfLine() {
  if (PeekBits(11) != 0) return true;
  while (bitPosition < inputBits) {
    const int bit = ReadBit();
    if (bit == 1) return true;
  }
  return false;
}

// One run of the colour's tree with its make-up codes; false when the input
// ends or an end-of-line code or an unknown code comes instead.
bool TCCITT2DDecoder::DecodeRun(const std::vector<TNode>& tree, std::int32_t& run) {
  run = 0;
  std::int32_t node = 0;
  for (;;) {
    const int bit = ReadBit();
    if (bit < 0) return false;
    node = tree[std::size_t(node)].child[bit];
    if (node < 0) return false;
    const std::int16_t value = tree[std::size_t(node)].value;
    if (value == TCCITTDecoder::kInnerNode) continue;
    if (value == TCCITTDecoder::kEndOfLine) return false;
    run = std::min(run + value, RunLimit);
    node = 0;
    if (value < 64) return true;
  }
}

// The mode codes of T.4 and T.6: pass 0001, horizontal 001, vertical 1 (V0),
// 011 and 010 (right and left 1), 000011 and 000010 (2), 0000011 and 0000010 (3).
TCCITT2DDecoder::TMode TCCITT2DDecoder::ReadMode(std::int32_t& offset) {
  offset = 0;
  int zeros = 0;
  for (;;) {
    const int bit = ReadBit();
    if (bit < 0) return TMode::Invalid;
    if (bit == 0) {
      if (++zeros == 7) break;
      continue;
    }
    switch (zeros) {
      case 0: return TMode::Vertical;
      case 1: offset = ReadBit() == 1 ? 1 : -1; return TMode::Vertical;
      case 2: return TMode::Horizontal;
      case 3: return TMode::Pass;
      case 4: case 5: {
        const int next = ReadBit();
        if (next < 0) return TMode::Invalid;
        offset = (next == 1 ? 1 : -1) * (zeros == 4 ? 2 : 3);
        return TMode::Vertical;
      }
      default: return TMode::Invalid;  // extensions (0000001): uncompressed mode is not decoded
    }
  }
  // Seven zeros: an end-of-line code when more zeros and a one follow.
  while (bitPosition < inputBits) {
    const int bit = ReadBit();
    if (bit == 1) return zeros >= 11 ? TMode::EndOfLine : TMode::Invalid;
    ++zeros;
  }
  return TMode::Invalid;
}

void TCCITT2DDecoder::AddChange(std::int32_t position) { current.push_back(position); }

void TCCITT2DDecoder::Fill(std::int32_t from, std::int32_t to, bool black) {
  from = std::clamp(from, 0, width);
  to = std::clamp(to, 0, width);
  if (!black || to <= from) return;
  const std::int32_t firstByte = from >> 3;
  const std::int32_t lastByte = (to - 1) >> 3;
  const std::uint8_t firstMask = std::uint8_t(0xFF >> (from & 7));
  const std::uint8_t lastMask = std::uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (firstByte == lastByte) {
    row[firstByte] |= std::uint8_t(firstMask & lastMask);
    return;
  }
  row[firstByte] |= firstMask;
  std::memset(row + firstByte + 1, 0xFF, std::size_t(lastByte - firstByte - 1));
  row[lastByte] |= lastMask;
}

// A row of alternating white and black runs, as in one-dimensional coding.
bool TCCITT2DDecoder::DecodeRowByRuns() {
  std::int32_t position = 0;
  bool black = false;
  while (position < width) {
    std::int32_t run = 0;
    if (!DecodeRun(black ? blackTree : whiteTree, run)) return false;
    const std::int32_t end = std::int32_t(std::min<std::int64_t>(std::int64_t(position) + run, width));
    Fill(position, end, black);
    position = end;
    if (position < width) AddChange(position);
    black = !black;
  }
  return true;
}

// A row coded against the changing elements of the row above.
bool TCCITT2DDecoder::DecodeRowAgainstReference() {
  std::int32_t a0 = -1;
  bool black = false;
  std::size_t referenceIndex = 0;
  while (a0 < width) {
    // b1: the first change above to the right of a0 to the other colour than
    // a0's (changes to black stand at even places), b2 the change after it. a0
    // only moves right, so the search goes on from the last b1, at most one back.
    while (referenceIndex > 0 && reference[referenceIndex - 1] > a0) --referenceIndex;
    while (referenceIndex + 2 < reference.size() &&
           (reference[referenceIndex] <= a0 || (referenceIndex % 2 == 1) != black))
      ++referenceIndex;
    const std::int32_t b1 = reference[referenceIndex];
    const std::int32_t b2 = reference[referenceIndex + 1];
    // Damaged data could change colour in one place without end.
    if (current.size() > 2 * std::size_t(width) + 2) return false;
    std::int32_t offset = 0;
    switch (ReadMode(offset)) {
      case TMode::Pass:
        Fill(a0, b2, black);
        a0 = b2;
        break;
      case TMode::Horizontal: {
        std::int32_t first = 0, second = 0;
        if (!DecodeRun(black ? blackTree : whiteTree, first)) return false;
        if (!DecodeRun(black ? whiteTree : blackTree, second)) return false;
        const std::int32_t start = std::max(a0, 0);
        const std::int32_t a1 = std::int32_t(std::min<std::int64_t>(std::int64_t(start) + first, width));
        const std::int32_t a2 = std::int32_t(std::min<std::int64_t>(std::int64_t(a1) + second, width));
        Fill(start, a1, black);
        Fill(a1, a2, !black);
        if (a1 < width) AddChange(a1);
        if (a2 < width) AddChange(a2);
        a0 = a2;
        break;
      }
      case TMode::Vertical: {
        // Damaged data could point left of a0: the row goes on from a0.
        const std::int32_t a1 = std::clamp(b1 + offset, std::max(a0, 0), width);
        Fill(a0, a1, black);
        if (a1 < width) AddChange(a1);
        a0 = a1;
        black = !black;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

TExpandResult TCCITT2DDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::size_t outputBytes = unpacked.size();
  if (outputBytes == 0) return {};
  std::memset(unpacked.data(), 0, outputBytes);
  if (width <= 0) return {0, outputBytes};
  const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
  const std::size_t rows = outputBytes / rowBytes;

  input = packed.data();
  inputBits = std::int64_t(packed.size()) * 8;
  bitPosition = 0;
  windowBits = 0;
  // The row above the first is white.
  reference.assign(2, width);
  current.clear();
  current.reserve(std::size_t(width) + 2);
  reference.reserve(std::size_t(width) + 2);

  for (std::size_t index = 0; index < rows && bitPosition < inputBits; ++index) {
    row = unpacked.data() + index * rowBytes;
    current.clear();
    bool againstReference = true;
    if (!fax4) {
      if (!SkipEndOfLine()) break;
      const int tag = ReadBit();
      if (tag < 0) break;
      againstReference = tag == 0;
    }
    const bool whole = againstReference ? DecodeRowAgainstReference() : DecodeRowByRuns();
    if (!whole && fax4) break;
    // A damaged Fax3 row stays as far as it got; the next end-of-line code
    // starts the next row.
    current.push_back(width);
    current.push_back(width);
    reference.swap(current);
  }
  input = nullptr;
  row = nullptr;
  return {std::size_t((bitPosition + 7) / 8), outputBytes};
}
