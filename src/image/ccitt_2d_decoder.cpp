#include "image/ccitt_2d_decoder.h"

#include <algorithm>
#include <cstring>

#include "image/bit_run.h"

TCCITT2DDecoder::TCCITT2DDecoder(bool fax4, bool swapBits, std::int32_t width)
    : fax4(fax4),
      swapBits(swapBits),
      width(width) {}

// Passes over an end-of-line code (eleven or more zeros, then a one) when one
// comes next; fill zeros without a one after them end the data.
bool TCCITT2DDecoder::SkipEndOfLine() {
  if (bits.Peek(11) != 0) return true;
  while (bits.More()) {
    const int bit = bits.Read();
    if (bit == 1) return true;
  }
  return false;
}

// One run of the colour's tree with its make-up codes; false when the input
// ends or an end-of-line code or an unknown code comes instead.
bool TCCITT2DDecoder::DecodeRun(const TFaxCodeTree& codes, std::int32_t& run) {
  run = 0;
  std::int32_t node = TFaxCodeTree::Root;
  for (;;) {
    node = codes.Walk(bits, node);
    if (node < 0) return false;  // the input ended or no code goes this way
    const std::int16_t value = codes.Value(node);
    if (value == TFaxCodeTree::InnerNode) continue;
    if (value == TFaxCodeTree::EndOfLine) return false;
    run = std::min(run + value, TFaxCodeTree::RunLimit);
    node = TFaxCodeTree::Root;
    if (value < 64) return true;
  }
}

// The mode codes of T.4 and T.6: pass 0001, horizontal 001, vertical 1 (V0),
// 011 and 010 (right and left 1), 000011 and 000010 (2), 0000011 and 0000010 (3).
TCCITT2DDecoder::TMode TCCITT2DDecoder::ReadMode(std::int32_t& offset) {
  offset = 0;
  int zeros = 0;
  for (;;) {
    const int bit = bits.Read();
    if (bit < 0) return TMode::Invalid;
    if (bit == 0) {
      if (++zeros == 7) break;
      continue;
    }
    switch (zeros) {
      case 0: return TMode::Vertical;
      case 1: offset = bits.Read() == 1 ? 1 : -1; return TMode::Vertical;
      case 2: return TMode::Horizontal;
      case 3: return TMode::Pass;
      case 4: case 5: {
        const int next = bits.Read();
        if (next < 0) return TMode::Invalid;
        offset = (next == 1 ? 1 : -1) * (zeros == 4 ? 2 : 3);
        return TMode::Vertical;
      }
      default: return TMode::Invalid;  // extensions (0000001): uncompressed mode is not decoded
    }
  }
  // Seven zeros: an end-of-line code when more zeros and a one follow.
  while (bits.More()) {
    const int bit = bits.Read();
    if (bit == 1) return zeros >= 11 ? TMode::EndOfLine : TMode::Invalid;
    ++zeros;
  }
  return TMode::Invalid;
}

void TCCITT2DDecoder::AddChange(std::int32_t position) { current.push_back(position); }

void TCCITT2DDecoder::Fill(std::int32_t from, std::int32_t to, bool black) {
  if (black) SetBitRun(row, std::clamp(from, 0, width), std::clamp(to, 0, width));
}

// A row of alternating white and black runs, as in one-dimensional coding.
bool TCCITT2DDecoder::DecodeRowByRuns() {
  std::int32_t position = 0;
  bool black = false;
  while (position < width) {
    std::int32_t run = 0;
    if (!DecodeRun(TFaxCodeTree::Of(black), run)) return false;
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
        if (!DecodeRun(TFaxCodeTree::Of(black), first)) return false;
        if (!DecodeRun(TFaxCodeTree::Of(!black), second)) return false;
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
  reachedBytes = outputBytes;
  if (outputBytes == 0) return {};
  std::memset(unpacked.data(), 0, outputBytes);
  if (width <= 0) return {0, outputBytes};
  const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
  const std::size_t rows = outputBytes / rowBytes;

  bits.Start(packed, swapBits);
  // The row above the first is white.
  reference.assign(2, width);
  current.clear();
  current.reserve(std::size_t(width) + 2);
  reference.reserve(std::size_t(width) + 2);

  std::size_t index = 0;
  for (; index < rows && bits.More(); ++index) {
    row = unpacked.data() + index * rowBytes;
    current.clear();
    bool againstReference = true;
    if (!fax4) {
      if (!SkipEndOfLine()) break;
      const int tag = bits.Read();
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
  const std::size_t consumed = bits.BytesRead();
  bits.Stop();
  row = nullptr;
  reachedBytes = index == rows ? outputBytes : index * rowBytes;
  return {consumed, outputBytes};
}
