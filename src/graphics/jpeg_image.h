// A JPEG picture over libjpeg: either the bytes of a JPEG file, kept unchanged
// with the width and height read from their header, or the compressor that
// turns a bitmap into baseline JPEG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphic.h"
#include "platform/exception.h"

class TBitmap;
class TMemoryStream;

// What libjpeg refused: the message "JPEG error #<code>", and the library's own
// words for that code, for a log line that says more than a number.
class EJpegError : public Exception {
 public:
  EJpegError(int code, std::string libraryText)
      : Exception("JPEG error #" + std::to_string(code)), libraryText_(std::move(libraryText)) {}
  const std::string& LibraryText() const { return libraryText_; }

 private:
  std::string libraryText_;
};

class TJPEGImage : public TGraphic {
 public:
  static const TGraphicClass GraphicClass;
  static constexpr int Quality = 90;

  TJPEGImage();
  ~TJPEGImage() override;

  const TGraphicClass& ClassType() const override { return GraphicClass; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

  // Keeps every byte from the stream's position to its end and parses only the
  // header. Data that libjpeg cannot parse raises EJpegError, "JPEG error #<code>"
  // with libjpeg's message code in decimal; the image then keeps its old state.
  // LoadFromFile (from TGraphic) opens the file read-only and calls this.
  void LoadFromStream(TStream& stream) override;
  // Parses the header of bytes already in memory and keeps them, without a copy.
  void LoadFromBytes(std::vector<std::uint8_t>&& bytes);

  // Reads width and height from the header of bytes that the caller keeps (a
  // mapped file, say); raises like LoadFromBytes and keeps no bytes itself.
  void ParseHeader(const std::uint8_t* bytes, std::size_t size);

  const std::vector<std::uint8_t>& Data() const { return data_; }
  // Hands the loaded bytes over without copying them; the image keeps its size.
  std::vector<std::uint8_t> TakeData();

  // Compresses a bitmap as baseline
  // JPEG, appending SOI..EOI at the destination's position: libjpeg defaults
  // (JFIF 1.01, no density unit, 1:1, YCbCr 4:2:0, standard Huffman tables, no
  // restart markers), quality 90 with baseline tables, the floating-point DCT, no
  // optimisation, sequential. 24-bit rows are read in place, 32-bit ones with the
  // fourth byte ignored; other formats give their colours, converted a few rows at
  // a time. Width and Height become the bitmap's. Empty bitmaps and pfCustom raise
  // Exception.
  void Compress(const TBitmap& bitmap, TMemoryStream& destination);
  // The same for rows handed over one at a time, 3 (BGR) or 4 (BGRX) bytes per
  // pixel: rowAt(y) gives row y, top first, and may wait until it exists; null
  // from it gives the compression up, appends nothing and returns false. A row
  // given stays in use until 16 more rows have been asked for.
  bool Compress(int width, int height, int components, const std::function<const std::uint8_t*(int y)>& rowAt,
                TMemoryStream& destination);

 private:
  std::vector<std::uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
};
