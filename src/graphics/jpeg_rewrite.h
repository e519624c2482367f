// Rewrites a progressive JPEG stream as a sequential (baseline) one without
// decoding it to pixels: libjpeg reads the DCT coefficients and writes them
// again in one interleaved scan with optimised Huffman tables, so every decoder
// gives the same pixels for both streams. The JFIF or Adobe colour marker is
// written anew; other application markers and comments are carried over.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

enum class TRewriteResult {
  Rewritten,
  // The stream ends before its last scan: the coefficients it never reached are
  // zero, as every decoder shows them, and the rewrite holds exactly that.
  RewrittenFromCutStream,
  NotRewritten,
};

// Gives Rewritten or RewrittenFromCutStream with the new stream in sequential,
// or NotRewritten when the rewrite cannot be done faithfully: data libjpeg cannot
// read, a stream it reads with warnings other than a premature end (corrupt
// data), a precision other than 8 bits, more than MaxProgressiveScans scans, or
// coefficients beyond MaxRewriteMemory bytes. Never raises for bad input.
TRewriteResult RewriteProgressiveAsSequential(std::span<const std::uint8_t> progressive,
                                              std::vector<std::uint8_t>& sequential);

inline constexpr int MaxProgressiveScans = 500;
inline constexpr long MaxRewriteMemory = 512L * 1024 * 1024;
