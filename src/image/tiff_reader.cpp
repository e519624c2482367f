// Reads the first image of TIFF files in either byte order: strips of
// uncompressed, Modified Huffman (2), one-dimensional Fax3 (3), LZW (5) and
// PackBits (32773) data in either fill order, horizontal differencing of 8 and
// 16-bit samples, contiguous or separate sample planes. Photometric 0 and 1 (1,
// 2, 4, 8 and 16-bit grey), 3 (1, 2, 4 and 8-bit palette), 2 (8 and 16-bit RGB,
// with alpha from a fourth sample), 5 (CMYK), 6 (YCbCr without subsampling) and
// 8 (CIE L*a*b*); samples beyond those the colour needs are dropped.
//
// Refused with the reader's messages, since each would give a wrong picture:
// tiles, two-dimensional fax coding, other compressions and predictors,
// subsampled YCbCr, float or signed samples, palettes of more than 8 bits and
// other photometric interpretations.
#include "image/tiff_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "image/ccitt_decoder.h"
#include "image/image_messages.h"
#include "image/packbits_decoder.h"
#include "image/tiff_lzw_decoder.h"
#include "platform/byte_reader.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/parallel_work.h"
#include "graphics/rows_watcher.h"
#include "platform/stream.h"

namespace {

using ImageMessages::TiffName;

enum TTiffTag : std::uint16_t {
  TagImageWidth = 256,
  TagImageLength = 257,
  TagBitsPerSample = 258,
  TagCompression = 259,
  TagPhotometric = 262,
  TagFillOrder = 266,
  TagStripOffsets = 273,
  TagSamplesPerPixel = 277,
  TagRowsPerStrip = 278,
  TagStripByteCounts = 279,
  TagPlanarConfiguration = 284,
  TagT4Options = 292,
  TagPredictor = 317,
  TagColorMap = 320,
  TagTileWidth = 322,
  TagTileOffsets = 324,
  TagSampleFormat = 339,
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
};

enum TCompression : std::uint32_t {
  CompressionNone = 1,
  CompressionModifiedHuffman = 2,
  CompressionFax3 = 3,
  CompressionLZW = 5,
  CompressionPackBits = 32773,
};

enum TPhotometric : std::uint32_t {
  WhiteIsZero = 0,
  BlackIsZero = 1,
  PhotometricRGB = 2,
  PhotometricPalette = 3,
  PhotometricSeparated = 5,
  PhotometricYCbCr = 6,
  PhotometricLab = 8,
};

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t EntrySize = 12;
constexpr std::uint32_t LargestDimension = std::uint32_t(std::numeric_limits<std::int32_t>::max());
// T4Options bits of two-dimensional coding and of uncompressed mode.
constexpr std::uint32_t T4TwoDimensional = 1;
constexpr std::uint32_t T4Uncompressed = 2;
// Pictures from this size on expand their strips on several threads, as long as
// no strip, stored or expanded, is larger than the second size.
constexpr std::size_t ThreadedPictureBytes = std::size_t{1} << 20;
constexpr std::uint64_t LargestThreadedStrip = std::uint64_t{16} << 20;
constexpr unsigned MaxStripThreads = 4;

std::size_t ElementSize(std::uint16_t type) {
  switch (type) {
    case TypeByte: case TypeAscii: case TypeSByte: case TypeUndefined: return 1;
    case TypeShort: case TypeSShort: return 2;
    case TypeLong: case TypeSLong: return 4;
    case TypeRational: return 8;
    default: return 0;
  }
}

// How many decoded bytes one byte of the file's data can give at most, so a
// picture larger than its file could ever fill is refused before allocation.
// Uncompressed strips that the file cuts short still convert, their missing rows
// black, as long as the file holds an eighth of the data.
std::uint64_t LargestExpansion(std::uint32_t compression) {
  switch (compression) {
    case CompressionNone: return 8;
    case CompressionPackBits: return 64;
    case CompressionLZW: return 4096;
    default: return 256;  // fax: a make-up code of 12 bits stands for 2560 pixels
  }
}

struct TDirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 4> value{};
};

// The first image file directory, its entries sorted by tag, and the values of
// its fields, read from the file on demand.
class TTiffDirectory {
 public:
  TTiffDirectory(TStream& stream, std::int64_t base, TByteOrder order) : stream(stream), base(base), order(order) {}

  void Read(std::uint32_t offset);
  const TDirectoryEntry* Find(std::uint16_t tag) const;
  bool Has(std::uint16_t tag) const { return Find(tag) != nullptr; }
  // The field's first `elements` values as stored, in the file's byte order
  // (all of them by default).
  std::vector<std::uint8_t> RawBytes(const TDirectoryEntry& entry,
                                     std::uint32_t elements = std::numeric_limits<std::uint32_t>::max()) const;
  // Integer values of a BYTE, SHORT or LONG field (signed types alike); empty when
  // the field is absent.
  std::vector<std::uint32_t> Values(std::uint16_t tag) const;
  std::uint32_t Value(std::uint16_t tag, std::uint32_t absent) const;
  // Values of a RATIONAL field; empty when absent.
  std::vector<double> Rationals(std::uint16_t tag) const;

 private:
  TStream& stream;
  std::int64_t base;
  TByteOrder order;
  std::vector<TDirectoryEntry> entries;
};

void TTiffDirectory::Read(std::uint32_t offset) {
  stream.Seek(base + std::int64_t(offset), TSeekOrigin::soBeginning);
  const std::uint16_t count = TByteReader(ReadSection(stream, 2), order).ReadU16();
  const std::vector<std::uint8_t> bytes = ReadSection(stream, std::uint64_t(count) * EntrySize);
  TByteReader reader(bytes, order);
  entries.resize(count);
  for (TDirectoryEntry& entry : entries) {
    entry.tag = reader.ReadU16();
    entry.type = reader.ReadU16();
    entry.count = reader.ReadU32();
    reader.ReadBytes(entry.value.data(), entry.value.size());
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TDirectoryEntry& left, const TDirectoryEntry& right) { return left.tag < right.tag; });
}

const TDirectoryEntry* TTiffDirectory::Find(std::uint16_t tag) const {
  auto found = std::lower_bound(entries.begin(), entries.end(), tag,
                                [](const TDirectoryEntry& entry, std::uint16_t wanted) { return entry.tag < wanted; });
  return found != entries.end() && found->tag == tag ? &*found : nullptr;
}

std::vector<std::uint8_t> TTiffDirectory::RawBytes(const TDirectoryEntry& entry, std::uint32_t elements) const {
  const std::uint64_t whole = std::uint64_t(entry.count) * ElementSize(entry.type);
  const std::uint64_t size = std::uint64_t(std::min(entry.count, elements)) * ElementSize(entry.type);
  // Values that fit in the entry's four bytes are stored there, longer ones at its offset.
  if (whole <= entry.value.size()) return std::vector<std::uint8_t>(entry.value.begin(), entry.value.begin() + size);
  const std::uint32_t offset = TByteReader(entry.value.data(), entry.value.size(), order).ReadU32();
  stream.Seek(base + std::int64_t(offset), TSeekOrigin::soBeginning);
  return ReadSection(stream, size);
}

std::vector<std::uint32_t> TTiffDirectory::Values(std::uint16_t tag) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr) return {};
  if (entry->type == TypeAscii || entry->type == TypeUndefined || entry->type == TypeRational ||
      ElementSize(entry->type) == 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  const std::vector<std::uint8_t> bytes = RawBytes(*entry);
  TByteReader reader(bytes, order);
  std::vector<std::uint32_t> values(entry->count);
  for (std::uint32_t& value : values) {
    switch (entry->type) {
      case TypeByte: value = reader.ReadU8(); break;
      case TypeSByte: value = std::uint32_t(std::int32_t(std::int8_t(reader.ReadU8()))); break;
      case TypeShort: value = reader.ReadU16(); break;
      case TypeSShort: value = std::uint32_t(std::int32_t(std::int16_t(reader.ReadU16()))); break;
      default: value = reader.ReadU32(); break;
    }
  }
  return values;
}

std::uint32_t TTiffDirectory::Value(std::uint16_t tag, std::uint32_t absent) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr || entry->count == 0) return absent;
  if (ElementSize(entry->type) > 4 || entry->type == TypeAscii || entry->type == TypeUndefined ||
      ElementSize(entry->type) == 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  // A single value is the first element.
  const std::vector<std::uint8_t> bytes = RawBytes(*entry, 1);
  TByteReader reader(bytes, order);
  switch (entry->type) {
    case TypeByte: case TypeSByte: return reader.ReadU8();
    case TypeShort: case TypeSShort: return reader.ReadU16();
    default: return reader.ReadU32();
  }
}

std::vector<double> TTiffDirectory::Rationals(std::uint16_t tag) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr) return {};
  if (entry->type != TypeRational) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  const std::vector<std::uint8_t> bytes = RawBytes(*entry);
  TByteReader reader(bytes, order);
  std::vector<double> values(entry->count);
  for (double& value : values) {
    const std::uint32_t numerator = reader.ReadU32();
    const std::uint32_t denominator = reader.ReadU32();
    value = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
  }
  return values;
}

// The YCbCr to RGB conversion of TIFF 6.0 with the file's luma coefficients and
// reference black and white (full-range ITU-R BT.601 when they are absent).
class TYCbCrConversion {
 public:
  TYCbCrConversion(const std::vector<double>& coefficients, const std::vector<double>& reference);
  void ConvertRow(const std::uint8_t* const* sources, std::uint32_t planes, std::uint32_t width,
                  std::uint8_t* rgb) const;

 private:
  static double Scaled(std::uint8_t code, double black, double white, double range) {
    const double span = white - black;
    return (double(code) - black) * range / (span != 0 ? span : 1.0);
  }

  double lumaRed = 0.299;
  double lumaGreen = 0.587;
  double lumaBlue = 0.114;
  std::array<double, 6> reference = {0, 255, 128, 255, 128, 255};
};

TYCbCrConversion::TYCbCrConversion(const std::vector<double>& coefficients, const std::vector<double>& referenceValues) {
  if (coefficients.size() >= 3 && coefficients[1] > 0) {
    lumaRed = coefficients[0];
    lumaGreen = coefficients[1];
    lumaBlue = coefficients[2];
  }
  if (referenceValues.size() >= 6) std::copy_n(referenceValues.begin(), 6, reference.begin());
}

std::uint8_t ClampToByte(double value) {
  return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

void TYCbCrConversion::ConvertRow(const std::uint8_t* const* sources, std::uint32_t planes, std::uint32_t width,
                                  std::uint8_t* rgb) const {
  for (std::uint32_t x = 0; x < width; ++x, rgb += 3) {
    const std::uint8_t y = planes == 1 ? sources[0][3 * x] : sources[0][x];
    const std::uint8_t cb = planes == 1 ? sources[0][3 * x + 1] : sources[1][x];
    const std::uint8_t cr = planes == 1 ? sources[0][3 * x + 2] : sources[2][x];
    const double luma = Scaled(y, reference[0], reference[1], 255);
    const double blueDifference = Scaled(cb, reference[2], reference[3], 127);
    const double redDifference = Scaled(cr, reference[4], reference[5], 127);
    const double red = redDifference * (2 - 2 * lumaRed) + luma;
    const double blue = blueDifference * (2 - 2 * lumaBlue) + luma;
    const double green = (luma - lumaBlue * blue - lumaRed * red) / lumaGreen;
    rgb[0] = ClampToByte(red);
    rgb[1] = ClampToByte(green);
    rgb[2] = ClampToByte(blue);
  }
}

// Undoes 8-bit horizontal differencing of pixels of Stride (1 to 4) samples
// with the running sums held in registers, instead of reading back each byte
// just stored. A row holds whole pixels, so no partial pixel is left at its end.
template <std::size_t Stride>
void AccumulateBytes(std::uint8_t* row, std::size_t samples) {
  static_assert(Stride >= 1 && Stride <= 4);
  if (samples < Stride) return;
  std::uint8_t first = row[0];
  std::uint8_t second = Stride > 1 ? row[1] : 0;
  std::uint8_t third = Stride > 2 ? row[2] : 0;
  std::uint8_t fourth = Stride > 3 ? row[3] : 0;
  for (std::size_t index = Stride; index + Stride <= samples; index += Stride) {
    row[index] = first = std::uint8_t(first + row[index]);
    if constexpr (Stride > 1) row[index + 1] = second = std::uint8_t(second + row[index + 1]);
    if constexpr (Stride > 2) row[index + 2] = third = std::uint8_t(third + row[index + 2]);
    if constexpr (Stride > 3) row[index + 3] = fourth = std::uint8_t(fourth + row[index + 3]);
  }
}

// Everything the directory says about the picture, checked before any pixel
// memory is taken.
struct TTiffLayout {
  bool bigEndian = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitsPerSample = 1;
  std::uint32_t samplesPerPixel = 1;
  std::uint32_t compression = 0;
  std::uint32_t photometric = WhiteIsZero;
  std::uint32_t fillOrder = 1;
  std::uint32_t planarConfiguration = 1;
  std::uint32_t predictor = 1;
  std::uint32_t t4Options = 0;
  std::vector<std::uint32_t> stripOffsets;
  std::vector<std::uint32_t> stripByteCounts;
  std::vector<std::uint32_t> rowsPerStrip;

  // Samples of a pixel that the colour description reads: 1, 3 or 4.
  std::uint32_t usedSamples = 1;
  // Each sample in a plane of its own (planar configuration 2 with several samples).
  bool separate = false;
  // Separate planes: one per used sample; contiguous samples: one.
  std::uint32_t planes = 1;
  // Samples of one pixel within a plane's row, and the bytes of such a row.
  std::uint32_t planeSamples = 1;
  std::size_t planeRowSize = 0;
  std::uint32_t stripsPerPlane = 0;

  bool Fax() const { return compression == CompressionModifiedHuffman || compression == CompressionFax3; }
};

// A strip taken from the file and waiting to be expanded: where its rows go and
// the stored bytes of each plane, absent when the file lists no such strip.
struct TStoredStrip {
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::vector<std::vector<std::uint8_t>> planes;
  std::vector<bool> present;
};

// What one thread needs of its own to turn strips into bitmap rows.
struct TStripWork {
  std::unique_ptr<TDecoder> decoder;
  TStoredStrip stored;
  std::vector<std::vector<std::uint8_t>> planes;
  std::vector<std::uint8_t> pickedRow;
  std::vector<std::uint8_t> rgbRow;
};

class TTiffLoader {
 public:
  TTiffLoader(TStream& stream, TColorManager& manager, TBitmap& bitmap)
      : stream(stream), manager(manager), bitmap(bitmap), base(stream.Position()) {}

  void Load();

 private:
  void ReadFields(const TTiffDirectory& directory);
  void CheckLayout(const TTiffDirectory& directory);
  void CheckColour(const TTiffDirectory& directory);
  void Describe();
  void CheckDataCanFill() const;
  void SetPalette(const TTiffDirectory& directory);
  std::unique_ptr<TDecoder> MakeDecoder() const;
  std::uint32_t RowsInStrip(std::uint32_t strip) const;
  unsigned StripThreads();
  void TakeStrip(std::uint32_t strip, std::uint32_t firstRow, TStoredStrip& stored);
  void TakeStripPlane(std::uint32_t index, std::size_t size, std::vector<std::uint8_t>& bytes);
  void WorkOnStrips(TStripWork& work);
  void StripFinished(std::uint32_t strip, std::uint32_t endRow);
  void ExpandStrip(TStripWork& work) const;
  void UndoPredictor(std::uint8_t* row) const;
  void ConvertRows(std::uint32_t firstRow, std::uint32_t rows, TStripWork& work) const;
  void ReadStrips();

  TStream& stream;
  TColorManager& manager;
  TBitmap& bitmap;
  std::int64_t base;
  TTiffLayout layout;
  std::unique_ptr<TYCbCrConversion> ycbcr;

  // The strips' shared supply: the stream, the next strip to take and its first
  // row, and the first strip that failed with its error. Guarded by supplyLock.
  std::mutex supplyLock;
  std::uint32_t nextStrip = 0;
  std::uint32_t nextRow = 0;
  std::uint32_t failedStrip = std::numeric_limits<std::uint32_t>::max();
  std::exception_ptr failure;
  // For the rows watcher: strips finished ahead of an earlier one still being
  // expanded (strip -> the row after its last), the next strip to report and
  // how many rows from the top are final.
  std::map<std::uint32_t, std::uint32_t> finishedAhead;
  std::uint32_t unreportedStrip = 0;
  std::uint32_t rowsFinal = 0;
};

void TTiffLoader::Load() {
  const std::vector<std::uint8_t> header = ReadSection(stream, HeaderSize);
  // "MM" is big-endian; anything else is read as little-endian.
  layout.bigEndian = header[0] == 'M' && header[1] == 'M';
  const TByteOrder order = layout.bigEndian ? TByteOrder::BigEndian : TByteOrder::LittleEndian;
  TByteReader reader(header, order);
  reader.Skip(2);
  if (reader.ReadU16() != 42) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  TTiffDirectory directory(stream, base, order);
  directory.Read(reader.ReadU32());
  ReadFields(directory);
  CheckLayout(directory);
  CheckColour(directory);
  Describe();
  CheckDataCanFill();
  bitmap.SetWidth(std::int32_t(layout.width));
  bitmap.SetHeight(std::int32_t(layout.height));
  SetPalette(directory);
  if (layout.photometric == PhotometricYCbCr)
    ycbcr = std::make_unique<TYCbCrConversion>(directory.Rationals(TagYCbCrCoefficients),
                                               directory.Rationals(TagReferenceBlackWhite));
  ReadStrips();
}

void TTiffLoader::ReadFields(const TTiffDirectory& directory) {
  layout.width = directory.Value(TagImageWidth, 0);
  layout.height = directory.Value(TagImageLength, 0);
  layout.bitsPerSample = directory.Value(TagBitsPerSample, 1);
  layout.compression = directory.Value(TagCompression, 0);
  layout.photometric = directory.Value(TagPhotometric, WhiteIsZero);
  layout.fillOrder = directory.Value(TagFillOrder, 1);
  layout.samplesPerPixel = directory.Value(TagSamplesPerPixel, 1);
  layout.planarConfiguration = directory.Value(TagPlanarConfiguration, 1);
  layout.t4Options = directory.Value(TagT4Options, 0);
  layout.predictor = directory.Value(TagPredictor, 1);
  layout.stripOffsets = directory.Values(TagStripOffsets);
  layout.stripByteCounts = directory.Values(TagStripByteCounts);
  layout.rowsPerStrip = directory.Values(TagRowsPerStrip);
}

void TTiffLoader::CheckLayout(const TTiffDirectory& directory) {
  const std::string invalid = ImageMessages::InvalidFormat(TiffName);
  if (layout.width == 0 || layout.height == 0 || layout.width > LargestDimension || layout.height > LargestDimension)
    throw EInvalidGraphic(invalid);
  switch (layout.compression) {
    case CompressionNone: case CompressionModifiedHuffman: case CompressionFax3:
    case CompressionLZW: case CompressionPackBits: break;
    default: throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::CompressionSchemeIs, TiffName));
  }
  if (layout.stripOffsets.empty()) {
    // Tiles have no strip offsets; reading the header bytes as pixels would be wrong.
    if (directory.Has(TagTileOffsets) || directory.Has(TagTileWidth))
      throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::TiledImagesAre, TiffName));
    throw EInvalidGraphic(invalid);
  }
  if (layout.compression != CompressionNone && layout.stripByteCounts.empty()) throw EInvalidGraphic(invalid);
  if (layout.compression == CompressionFax3 && (layout.t4Options & (T4TwoDimensional | T4Uncompressed)) != 0)
    throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::TwoDimensionalCodingIs, TiffName));
  if (layout.planarConfiguration != 1 && layout.planarConfiguration != 2) throw EInvalidGraphic(invalid);
  if (layout.samplesPerPixel == 0) throw EInvalidGraphic(invalid);
  for (std::uint32_t format : directory.Values(TagSampleFormat))
    if (format != 1) throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::SampleFormatIs, TiffName));
  if (layout.predictor != 1 &&
      (layout.predictor != 2 || (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)))
    throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::PredictorIs, TiffName));
}

void TTiffLoader::CheckColour(const TTiffDirectory& directory) {
  const std::string invalidColour = ImageMessages::InvalidColorFormat(TiffName);
  const std::uint32_t bits = layout.bitsPerSample;
  const std::uint32_t samples = layout.samplesPerPixel;
  const bool colourDepth = bits == 8 || bits == 16;
  switch (layout.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
      layout.usedSamples = 1;
      break;
    case PhotometricPalette:
      if (bits > 8) throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::PaletteDepthIs, TiffName));
      layout.usedSamples = 1;
      break;
    case PhotometricRGB:
      if (samples < 3 || !colourDepth) throw EInvalidGraphic(invalidColour);
      layout.usedSamples = samples >= 4 ? 4 : 3;
      break;
    case PhotometricSeparated:
      if (samples < 4 || !colourDepth) throw EInvalidGraphic(invalidColour);
      layout.usedSamples = 4;
      break;
    case PhotometricLab:
      if (samples < 3 || !colourDepth) throw EInvalidGraphic(invalidColour);
      layout.usedSamples = 3;
      break;
    case PhotometricYCbCr: {
      if (samples < 3 || bits != 8) throw EInvalidGraphic(invalidColour);
      // Absent, the field means 2 by 2: only full-resolution chroma is read.
      const std::vector<std::uint32_t> subsampling = directory.Values(TagYCbCrSubSampling);
      if (subsampling.size() < 2 || subsampling[0] != 1 || subsampling[1] != 1)
        throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::YCbCrSubsamplingIs, TiffName));
      layout.usedSamples = 3;
      break;
    }
    default:
      throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::PhotometricIs, TiffName));
  }
  if (layout.Fax() && (bits != 1 || samples != 1)) throw EInvalidGraphic(invalidColour);
  layout.separate = layout.planarConfiguration == 2 && samples > 1;
  const bool separate = layout.separate;
  // Packed samples below 8 bits can only be read when they are the whole pixel.
  if (!separate && samples > 1 && bits < 8) throw EInvalidGraphic(invalidColour);

  layout.planes = separate ? layout.usedSamples : 1;
  layout.planeSamples = separate ? 1 : samples;
  layout.planeRowSize = (CheckedMultiply(layout.width, bits, layout.planeSamples) + 7) / 8;
  layout.stripsPerPlane = std::uint32_t(separate ? layout.stripOffsets.size() / samples : layout.stripOffsets.size());
  if (layout.stripsPerPlane == 0) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
}

void TTiffLoader::Describe() {
  const std::uint32_t bits = layout.bitsPerSample;
  manager.SrcFlags = layout.bigEndian ? OptSwap16 : 0;
  manager.SetSrcSampleBits(std::int32_t(bits));
  manager.SetDstSampleBits(bits == 16 ? 8 : bits == 2 ? 4 : std::int32_t(bits));
  switch (layout.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
    case PhotometricPalette:
      manager.SetSrcSampleCount(1);
      manager.SetDstSampleCount(1);
      break;
    case PhotometricRGB:
    case PhotometricYCbCr:
      // YCbCr rows reach the manager already turned into RGB.
      manager.SetSrcSampleCount(std::int32_t(layout.usedSamples));
      manager.SetSrcScheme(layout.usedSamples == 4 ? SchemeRGBA : SchemeRGB);
      manager.SetDstSampleCount(std::int32_t(layout.usedSamples));
      manager.SetDstScheme(layout.usedSamples == 4 ? SchemeBGRA : SchemeBGR);
      break;
    case PhotometricSeparated:
      manager.SetSrcSampleCount(4);
      manager.SetSrcScheme(SchemeCMYK);
      manager.SetDstSampleCount(3);
      manager.SetDstScheme(SchemeBGR);
      break;
    case PhotometricLab:
      // L* is stored as 0..255; 16-bit samples keep the file's byte order.
      manager.SrcFlags |= OptLabScaleL;
      manager.SetSrcSampleCount(3);
      manager.SetSrcScheme(SchemeLab);
      manager.SetDstSampleCount(3);
      manager.SetDstScheme(SchemeBGR);
      break;
  }
  bitmap.SetPixelFormat(manager.PixelFormatFor());
}

void TTiffLoader::CheckDataCanFill() const {
  const std::uint64_t fileBytes =
      stream.Size() > base ? std::uint64_t(stream.Size() - base) : 0;
  const std::uint64_t pictureBytes = CheckedMultiply(layout.planeRowSize, layout.height, layout.planes);
  if (pictureBytes / LargestExpansion(layout.compression) > fileBytes)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
}

void TTiffLoader::SetPalette(const TTiffDirectory& directory) {
  if (manager.DstScheme() != SchemeIndexed) return;
  if (layout.photometric != PhotometricPalette) {
    bitmap.SetPalette(manager.BuildGrayPalette(layout.photometric == WhiteIsZero));
    return;
  }
  const std::uint32_t entries = 1u << layout.bitsPerSample;
  const TDirectoryEntry* colorMap = directory.Find(TagColorMap);
  if (colorMap == nullptr || colorMap->type != TypeShort || colorMap->count < 3 * entries)
    throw EInvalidGraphic(ImageMessages::InvalidPalette(TiffName));
  // The manager reads the 16-bit values in the file's byte order (OptSwap16).
  const std::vector<std::uint8_t> table = directory.RawBytes(*colorMap);
  const std::uint8_t* red = table.data();
  bitmap.SetPalette(manager.BuildColorPalette({red, red + 2 * entries, red + 4 * entries}, PalPlanar16,
                                              std::int32_t(entries)));
}

std::unique_ptr<TDecoder> TTiffLoader::MakeDecoder() const {
  const bool reversed = layout.fillOrder == 2;
  switch (layout.compression) {
    case CompressionModifiedHuffman:
      return std::make_unique<TCCITTMHDecoder>(layout.t4Options, reversed, std::int32_t(layout.width));
    case CompressionFax3:
      return std::make_unique<TCCITTFax3Decoder>(layout.t4Options, reversed, std::int32_t(layout.width));
    case CompressionLZW: return std::make_unique<TTIFFLZWDecoder>();
    case CompressionPackBits: return std::make_unique<TPackbitsRLEDecoder>();
    default: return nullptr;
  }
}

std::uint32_t TTiffLoader::RowsInStrip(std::uint32_t strip) const {
  // A single strip is the whole picture whatever RowsPerStrip says.
  if (layout.stripsPerPlane == 1 || layout.rowsPerStrip.empty()) return layout.height;
  const std::uint32_t rows = layout.rowsPerStrip[std::min<std::size_t>(strip, layout.rowsPerStrip.size() - 1)];
  return rows == 0 ? layout.height : rows;
}

// Reads the stored bytes of one strip, each plane's, and bit-reverses them when
// the fill order asks for it (the fax decoders reverse the bits themselves).
void TTiffLoader::TakeStrip(std::uint32_t strip, std::uint32_t firstRow, TStoredStrip& stored) {
  stored.firstRow = firstRow;
  stored.rows = std::min(RowsInStrip(strip), layout.height - firstRow);
  // A strip buffer never holds more than the rows still missing.
  const std::size_t size = CheckedMultiply(stored.rows, layout.planeRowSize);
  if (size > std::size_t(std::numeric_limits<std::int32_t>::max())) throw EOutOfMemory(OutOfMemoryText);
  stored.planes.resize(layout.planes);
  stored.present.assign(layout.planes, false);
  for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
    const std::uint32_t index = plane * layout.stripsPerPlane + strip;
    if (index >= layout.stripOffsets.size()) continue;
    TakeStripPlane(index, size, stored.planes[plane]);
    stored.present[plane] = true;
  }
}

void TTiffLoader::TakeStripPlane(std::uint32_t index, std::size_t size, std::vector<std::uint8_t>& bytes) {
  stream.Seek(base + std::int64_t(layout.stripOffsets[index]), TSeekOrigin::soBeginning);
  const bool listed = index < layout.stripByteCounts.size();
  if (layout.compression == CompressionNone) {
    // A strip's byte count, when the file gives one, bounds its rows: the bytes
    // behind it belong to something else.
    ReadUpTo(stream, std::min<std::size_t>(size, listed ? layout.stripByteCounts[index] : size), bytes);
  } else {
    ReadUpTo(stream, listed ? layout.stripByteCounts[index] : 0, bytes);
  }
  if (layout.fillOrder == 2 && !layout.Fax())
    for (std::uint8_t& byte : bytes) byte = ReversedBytes[byte];
}

// Expands the work's stored strip into its plane buffers and converts its rows;
// what the data does not reach stays zero.
void TTiffLoader::ExpandStrip(TStripWork& work) const {
  TStoredStrip& stored = work.stored;
  const std::size_t size = std::size_t(stored.rows) * layout.planeRowSize;
  work.planes.resize(layout.planes);
  for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
    std::vector<std::uint8_t>& out = work.planes[plane];
    try {
      if (work.decoder == nullptr && stored.present[plane]) {
        // Stored rows are the rows themselves: the buffers change hands.
        out.swap(stored.planes[plane]);
        out.resize(size, 0);
        continue;
      }
      out.assign(size, 0);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(OutOfMemoryText);
    }
    if (!stored.present[plane]) continue;
    const std::vector<std::uint8_t>& packed = stored.planes[plane];
    const std::uint8_t* source = packed.data();
    std::uint8_t* target = out.data();
    const std::size_t packedSize = std::min<std::size_t>(packed.size(), std::size_t(std::numeric_limits<std::int32_t>::max()));
    work.decoder->Expand(source, target, std::int32_t(packedSize), std::int32_t(size));
  }
  ConvertRows(stored.firstRow, stored.rows, work);
}

// Horizontal differencing: each sample holds its difference to the same sample
// of the pixel on its left, in 8 or 16-bit arithmetic.
void TTiffLoader::UndoPredictor(std::uint8_t* row) const {
  const std::size_t stride = layout.planeSamples;
  const std::size_t samples = std::size_t(layout.width) * layout.planeSamples;
  if (layout.bitsPerSample == 8) {
    switch (stride) {
      case 1: AccumulateBytes<1>(row, samples); return;
      case 3: AccumulateBytes<3>(row, samples); return;
      case 4: AccumulateBytes<4>(row, samples); return;
      default:
        for (std::size_t index = stride; index < samples; ++index)
          row[index] = std::uint8_t(row[index] + row[index - stride]);
        return;
    }
  }
  const bool big = layout.bigEndian;
  auto load = [big](const std::uint8_t* at) {
    return big ? std::uint16_t(at[0] << 8 | at[1]) : std::uint16_t(at[1] << 8 | at[0]);
  };
  for (std::size_t index = stride; index < samples; ++index) {
    std::uint8_t* at = row + 2 * index;
    const std::uint16_t value = std::uint16_t(load(at) + load(at - 2 * stride));
    at[big ? 0 : 1] = std::uint8_t(value >> 8);
    at[big ? 1 : 0] = std::uint8_t(value);
  }
}

void TTiffLoader::ConvertRows(std::uint32_t firstRow, std::uint32_t rows, TStripWork& work) const {
  const std::size_t sampleBytes = layout.bitsPerSample / 8;
  // Contiguous pixels with more samples than the colour reads are narrowed first.
  const bool pick = !layout.separate && layout.samplesPerPixel != layout.usedSamples;
  if (pick) work.pickedRow.resize(CheckedMultiply(layout.width, layout.usedSamples, sampleBytes));
  if (ycbcr) work.rgbRow.resize(CheckedMultiply(layout.width, 3));
  std::array<const std::uint8_t*, 4> sources{};
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
      std::uint8_t* planeRow = work.planes[plane].data() + std::size_t(row) * layout.planeRowSize;
      if (layout.predictor == 2) UndoPredictor(planeRow);
      sources[plane] = planeRow;
    }
    std::uint32_t sourceCount = layout.planes;
    if (pick) {
      const std::size_t pixelBytes = layout.samplesPerPixel * sampleBytes;
      const std::size_t keptBytes = layout.usedSamples * sampleBytes;
      for (std::size_t x = 0; x < layout.width; ++x)
        std::memcpy(work.pickedRow.data() + x * keptBytes, sources[0] + x * pixelBytes, keptBytes);
      sources[0] = work.pickedRow.data();
    }
    if (ycbcr) {
      ycbcr->ConvertRow(sources.data(), sourceCount, layout.width, work.rgbRow.data());
      sources[0] = work.rgbRow.data();
      sourceCount = 1;
    }
    manager.ConvertPixels(sources.data(), std::int32_t(sourceCount), 0xFF, std::int32_t(layout.width),
                          bitmap.ScanLine(std::int32_t(firstRow + row)));
  }
}

// Strips expand independently of each other, so a big picture in several strips
// spreads them over the cores; a small one is not worth starting threads for.
unsigned TTiffLoader::StripThreads() {
  if (layout.stripsPerPlane < 2) return 1;
  if (CheckedMultiply(layout.planeRowSize, layout.height, layout.planes) < ThreadedPictureBytes) return 1;
  // Each thread holds a strip of its own, so big strips (or byte counts that
  // claim much of the file) go one by one and cost no more memory than ever.
  std::uint64_t stripRows = layout.rowsPerStrip.empty() ? layout.height : 0;
  for (std::uint32_t rows : layout.rowsPerStrip)
    stripRows = std::max<std::uint64_t>(stripRows, rows == 0 ? layout.height : std::min(rows, layout.height));
  if (CheckedMultiply(stripRows, layout.planeRowSize) > LargestThreadedStrip) return 1;
  for (std::uint32_t count : layout.stripByteCounts)
    if (count > LargestThreadedStrip) return 1;
  // Threads share the colour manager only once its row routine is settled; without
  // one, the strips go one by one and fail where they always did.
  try {
    if (!manager.PrepareRows()) return 1;
  } catch (const EColorConversionError&) {
    return 1;
  }
  return UsefulThreadCount(MaxStripThreads);
}

// One thread's share: it takes the next strip from the file while holding the
// supply, then expands and converts it while other threads take theirs. When
// strips fail, the first of them in the file decides the error raised, as if
// they had gone one by one: no strip after a failed one is taken.
void TTiffLoader::WorkOnStrips(TStripWork& work) {
  for (;;) {
    std::uint32_t strip;
    {
      const std::lock_guard<std::mutex> hold(supplyLock);
      if (nextStrip >= layout.stripsPerPlane || nextRow >= layout.height || nextStrip > failedStrip) return;
      strip = nextStrip++;
      try {
        TakeStrip(strip, nextRow, work.stored);
      } catch (...) {
        failedStrip = strip;
        failure = std::current_exception();
        return;
      }
      nextRow += work.stored.rows;
    }
    try {
      ExpandStrip(work);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(supplyLock);
      if (strip < failedStrip) {
        failedStrip = strip;
        failure = std::current_exception();
      }
      return;
    }
    if (bitmap.RowsWatcher() != nullptr) {
      const std::lock_guard<std::mutex> hold(supplyLock);
      StripFinished(strip, work.stored.firstRow + work.stored.rows);
    }
  }
}

// Strips finish out of order on several threads; the watcher hears of rows
// only once every strip above them is done. Called holding supplyLock.
void TTiffLoader::StripFinished(std::uint32_t strip, std::uint32_t endRow) {
  finishedAhead.emplace(strip, endRow);
  const std::uint32_t before = rowsFinal;
  for (auto next = finishedAhead.find(unreportedStrip); next != finishedAhead.end();
       next = finishedAhead.find(unreportedStrip)) {
    rowsFinal = next->second;
    finishedAhead.erase(next);
    ++unreportedStrip;
  }
  if (rowsFinal != before) bitmap.RowsWatcher()->RowsReady(bitmap, std::int32_t(rowsFinal));
}

void TTiffLoader::ReadStrips() {
  std::vector<TStripWork> works(StripThreads());
  for (TStripWork& work : works) work.decoder = MakeDecoder();
  RunOnThreads(unsigned(works.size()), [&](unsigned worker) { WorkOnStrips(works[worker]); });
  if (failure) std::rethrow_exception(failure);
  // Rows no strip reached stay black, which is final too.
  if (bitmap.RowsWatcher() != nullptr && rowsFinal < layout.height)
    bitmap.RowsWatcher()->RowsReady(bitmap, std::int32_t(layout.height));
}

std::unique_ptr<TGraphic> CreateTIFFGraphic() { return std::make_unique<TTIFFGraphic>(); }

}  // namespace

const TGraphicClass TTIFFGraphic::GraphicClass{"TTIFFGraphic", &TPixmoraGraphic::GraphicClass, &CreateTIFFGraphic};

void TTIFFGraphic::Decode(TStream& stream, TBitmap& target) {
  TTiffLoader(stream, ColorManager(), target).Load();
}
