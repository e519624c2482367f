// Decodes one JPEG stream held in memory, optionally preceded by a stream of
// tables only, into rows of samples: the strips and tiles of JPEG-compressed
// TIFF pictures.
//
// Contract: reads only inside the two spans and writes only rows 0..rows-1 of
// `target`, each at most width x components bytes from its start; never raises
// for bad input (libjpeg's errors come back as results). Warnings about damaged
// or short data are not errors: libjpeg fills what is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class TJpegSegmentColour {
  // The components as stored, without colour conversion.
  AsStored,
  // YCbCr components turned into RGB (subsampling undone by libjpeg).
  YCbCrToRgb,
  // As the stream's own markers say (JFIF or Adobe), RGB, grey or CMYK out.
  AsMarked,
};

struct TJpegSegment {
  std::span<const std::uint8_t> tables;  // may be empty
  std::span<const std::uint8_t> data;
  TJpegSegmentColour colour = TJpegSegmentColour::AsStored;
  int components = 1;  // the components the frame must have
  // The largest frame accepted: a stream may declare a size far beyond its
  // strip's, and decoding it would take memory without bound.
  std::uint32_t maxWidth = 0;
  std::uint32_t maxHeight = 0;
  // What is written: at most `width` pixels of at most `rows` rows, row r at
  // target + r * stride.
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  std::uint8_t* target = nullptr;
  std::size_t stride = 0;
};

enum class TJpegSegmentResult { Decoded, Damaged, WrongFrame, OutOfMemory };

TJpegSegmentResult DecodeJpegSegment(const TJpegSegment& segment);
