// The image file directory of a TIFF file (classic or BigTIFF): its entries
// sorted by tag, and the values of its fields, read from the file only when
// asked for.
//
// Contract: Read, and every read of values that lie outside the entry, raise
// EReadError "Stream read error" when the file ends first; asking for integers
// of a field of another type raises EInvalidGraphic with the invalid-format
// message naming "TIF/TIFF". An absent field gives no values (or `absent`).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/byte_reader.h"

class TByteSource;

namespace TiffReader {

enum TTiffTag : std::uint16_t {
  TagImageWidth = 256,
  TagImageLength = 257,
  TagBitsPerSample = 258,
  TagCompression = 259,
  TagPhotometric = 262,
  TagFillOrder = 266,
  TagStripOffsets = 273,
  TagOrientation = 274,
  TagSamplesPerPixel = 277,
  TagRowsPerStrip = 278,
  TagStripByteCounts = 279,
  TagPlanarConfiguration = 284,
  TagT4Options = 292,
  TagPredictor = 317,
  TagColorMap = 320,
  TagTileWidth = 322,
  TagTileLength = 323,
  TagTileOffsets = 324,
  TagTileByteCounts = 325,
  TagExtraSamples = 338,
  TagSampleFormat = 339,
  TagJpegTables = 347,
  TagJpegInterchangeFormat = 513,
  TagJpegInterchangeFormatLength = 514,
  TagYCbCrCoefficients = 529,
  TagYCbCrSubSampling = 530,
  TagReferenceBlackWhite = 532,
};

enum TFieldType : std::uint16_t {
  TypeByte = 1,
  TypeAscii = 2,
  TypeShort = 3,
  TypeLong = 4,
  TypeRational = 5,
  TypeSByte = 6,
  TypeUndefined = 7,
  TypeSShort = 8,
  TypeSLong = 9,
  TypeLong8 = 16,
  TypeSLong8 = 17,
  TypeIfd8 = 18,
};

// The value bytes hold four bytes in a classic file, eight in a BigTIFF file.
struct TDirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::array<std::uint8_t, 8> value{};
};

// The first image file directory; offsets count from `base`, the source
// position at which the file starts.
class TTiffDirectory {
 public:
  TTiffDirectory(TByteSource& source, std::uint64_t base, TByteOrder order)
      : source(source), base(base), order(order) {}

  // Reads the directory at `offset`; bigTiff: 8-byte counts, offsets and values.
  void Read(std::uint64_t offset, bool bigTiff = false);
  const TDirectoryEntry* Find(std::uint16_t tag) const;
  bool Has(std::uint16_t tag) const { return Find(tag) != nullptr; }
  // The field's first `elements` values as stored, in the file's byte order
  // (all of them by default).
  std::vector<std::uint8_t> RawBytes(const TDirectoryEntry& entry,
                                     std::uint64_t elements = std::numeric_limits<std::uint64_t>::max()) const;
  // Integer values of a BYTE, SHORT, LONG or LONG8 field (signed types alike);
  // empty when the field is absent. Values wider than 32 bits saturate.
  std::vector<std::uint32_t> Values(std::uint16_t tag) const;
  // The same, in 64 bits: the offsets and byte counts of a BigTIFF file.
  std::vector<std::uint64_t> Values64(std::uint16_t tag) const;
  std::uint32_t Value(std::uint16_t tag, std::uint32_t absent) const;
  // Values of a RATIONAL field; empty when absent.
  std::vector<double> Rationals(std::uint16_t tag) const;

 private:
  TByteSource& source;
  std::uint64_t base;
  TByteOrder order;
  bool bigTiff = false;
  std::vector<TDirectoryEntry> entries;
};

}  // namespace TiffReader
