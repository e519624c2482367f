// Rewrites a progressive JPEG stream as a sequential (baseline) one without
// decoding it to pixels: libjpeg reads the DCT coefficients and writes them
// again in one interleaved scan with optimised Huffman tables, so every decoder
// gives the same pixels for both streams. The JFIF or Adobe colour marker is
// written anew; other application markers and comments are carried over.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Gives true with the new stream in sequential, or false when the rewrite cannot
// be done faithfully: data libjpeg cannot read, a stream it reads only with
// warnings (corrupt or cut data), a precision other than 8 bits, more than
// MaxProgressiveScans scans, or coefficients beyond MaxRewriteMemory bytes.
// Never raises for bad input.
bool RewriteProgressiveAsSequential(std::span<const std::uint8_t> progressive, std::vector<std::uint8_t>& sequential);

inline constexpr int MaxProgressiveScans = 500;
inline constexpr long MaxRewriteMemory = 512L * 1024 * 1024;
