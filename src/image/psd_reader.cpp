// Reads the merged (composite) image of PSD documents and of their large-document
// form (version 2): colour modes 0 (1-bit bitmap), 1 (grey), 2 (indexed), 8
// (duotone, read as grey) from the first channel, and 3 (RGB, with alpha from a
// fourth channel), 4 (CMYK) and 9 (L*a*b*) from their planes. Multichannel
// documents (7) show their channels as inks: four or more as CMYK (the first
// four), fewer as the first channel's grey. 1, 8 and 16-bit samples as each mode
// allows, and 32-bit floating point (0.0 to 1.0, clamped) in grey, RGB and
// multichannel documents; raw or run-length (PackBits) rows. Image resources and
// layers are passed over by their lengths.
//
// Refused with the reader's messages, since each would give a wrong picture:
// other colour modes, zip-compressed image data, indexed documents without a
// palette, and plane modes of fewer than 8 bits per sample.
#include "image/psd_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "image/filled_rows.h"
#include "image/image_messages.h"
#include "image/packbits_decoder.h"
#include "image/psd_deep_rows.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "graphics/rows_watcher.h"
#include "platform/stream.h"

namespace {

using ImageMessages::PsdName;

constexpr std::size_t HeaderSize = 26;
constexpr std::uint8_t Signature[4] = {'8', 'B', 'P', 'S'};
constexpr std::uint32_t LargestDimension = std::uint32_t(std::numeric_limits<std::int32_t>::max());
// Two bytes of PackBits data give at most 128 bytes.
constexpr std::uint64_t LargestRunLengthExpansion = 64;
// Each plane's data is read through a source of its own with a window of this
// size, so the planes of a row are read side by side and a plane costs no more
// memory than a window whatever the picture's size.
constexpr std::size_t WindowSize = 256 * 1024;
// Rows between two reports to a rows watcher.
constexpr std::uint32_t RowsPerReport = 16;

enum TColorMode : std::uint16_t {
  ModeBitmap = 0,
  ModeGrayscale = 1,
  ModeIndexed = 2,
  ModeRGB = 3,
  ModeCMYK = 4,
  ModeMultichannel = 7,
  ModeDuotone = 8,
  ModeLab = 9,
};

enum TVersion : std::uint16_t { VersionDocument = 1, VersionLargeDocument = 2 };
enum TCompression : std::uint16_t { CompressionRaw = 0, CompressionRunLength = 1 };

bool SinglePlane(std::uint16_t mode) {
  return mode == ModeBitmap || mode == ModeGrayscale || mode == ModeIndexed || mode == ModeDuotone;
}

struct TPsdHeader {
  std::uint16_t version = 0;
  std::uint16_t channels = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint16_t depth = 0;
  std::uint16_t mode = 0;
};

// Multichannel documents hold ink channels: four of them (or more, of which the
// first four count) are cyan, magenta, yellow and black as in CMYK documents;
// with fewer, the first channel is shown as grey.
bool MultichannelAsGrey(const TPsdHeader& header) {
  return header.mode == ModeMultichannel && header.channels < 4;
}
bool InkPlanes(const TPsdHeader& header) {
  return header.mode == ModeCMYK || (header.mode == ModeMultichannel && header.channels >= 4);
}

class TPsdLoader {
 public:
  TPsdLoader(TStream& stream, TColorManager& manager, TBitmap& bitmap)
      : stream(stream), source(stream), manager(manager), bitmap(bitmap) {}

  void Load();
  // What was filled because run-length rows expanded to less than a row; empty
  // when none did.
  std::string BrokenRowsText() const;

 private:
  void ReadHeader();
  void Describe();
  void ReadColorModeData();
  void ReadRowCounts();
  void CheckDataCanFill(std::uint64_t compressedBytes) const;
  void ReadRows();
  const std::uint8_t* PlaneRow(std::uint32_t plane, std::uint32_t row);
  const std::uint8_t* StoredPlaneRow(std::uint32_t plane, std::uint32_t row);
  std::span<const std::uint8_t> PlaneBytes(std::uint32_t plane, std::size_t count);

  TStream& stream;
  TByteSource source;
  TColorManager& manager;
  TBitmap& bitmap;
  TPsdHeader header;
  std::uint16_t compression = CompressionRaw;
  // Planes the colour description reads (the first channels of the file), and
  // the bytes of one row of one plane.
  std::uint32_t planes = 1;
  std::size_t rowSize = 0;
  // Run-length data: each used plane's row byte counts, plane after plane.
  std::vector<std::uint32_t> rowCounts;
  std::vector<std::unique_ptr<TByteSource>> planeSources;
  std::array<std::vector<std::uint8_t>, 4> rowBuffers;
  // 32-bit documents: each plane's row of floating-point samples in 8 bits.
  std::array<std::vector<std::uint8_t>, 4> narrowRows;
  TPackbitsRLEDecoder decoder;
  // The 16-bit samples kept beside the bitmap for a lossless still; null when none are.
  std::shared_ptr<TDeepSamples> deep;
  // Rows of which some plane's run-length data expanded short: how many, the
  // first and the last, and the first such plane row with what it expanded to.
  struct TBrokenRows {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t plane = 0;
    std::size_t produced = 0;
  } broken;
  bool rowBroken = false;
};

void TPsdLoader::Load() {
  ReadHeader();
  Describe();
  ReadColorModeData();
  const TByteOrder order = TByteOrder::BigEndian;
  std::vector<std::uint8_t> buffer;
  source.Skip(source.ReadSection(4, buffer, order).ReadU32());  // image resources
  // Layer and mask information: a 64-bit length in large documents.
  TByteReader layerReader = source.ReadSection(header.version == VersionLargeDocument ? 8 : 4, buffer, order);
  std::uint64_t layerBytes = layerReader.ReadU32();
  // The high half comes first; the two reads must happen in this order.
  if (header.version == VersionLargeDocument) layerBytes = layerBytes << 32 | layerReader.ReadU32();
  source.Skip(layerBytes);
  compression = source.ReadSection(2, buffer, order).ReadU16();
  if (compression != CompressionRaw && compression != CompressionRunLength)
    throw EDetailed<EInvalidGraphic>(ImageMessages::NotSupported(ImageMessages::CompressionSchemeIs, PsdName),
                                     "Compression " + std::to_string(compression));
  ReadRowCounts();
  bitmap.SetWidth(std::int32_t(header.width));
  bitmap.SetHeight(std::int32_t(header.height));
  deep = PsdDeepSamplesFor(header.width, header.height, header.depth, header.mode, header.channels);
  ReadRows();
  // Set once the size is final: a change of size drops them.
  bitmap.SetDeepSamples(deep);
}

void TPsdLoader::ReadHeader() {
  std::vector<std::uint8_t> buffer;
  TByteReader reader = source.ReadSection(HeaderSize, buffer, TByteOrder::BigEndian);
  if (std::memcmp(reader.Bytes().data(), Signature, sizeof Signature) != 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(PsdName));
  reader.Skip(4);
  header.version = reader.ReadU16();
  reader.Skip(6);
  header.channels = reader.ReadU16();
  header.height = reader.ReadU32();
  header.width = reader.ReadU32();
  header.depth = reader.ReadU16();
  header.mode = reader.ReadU16();
  // Large documents differ in their length fields, so any other version would be misread.
  if ((header.version != VersionDocument && header.version != VersionLargeDocument) || header.channels == 0 ||
      header.width == 0 || header.height == 0 || header.width > LargestDimension || header.height > LargestDimension)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(PsdName));
  switch (header.mode) {
    case ModeBitmap: case ModeGrayscale: case ModeIndexed: case ModeRGB:
    case ModeCMYK: case ModeMultichannel: case ModeDuotone: case ModeLab: break;
    default: throw EInvalidGraphic(ImageMessages::InvalidColorFormat(PsdName));
  }
}

void TPsdLoader::Describe() {
  const std::uint16_t depth = header.depth;
  const std::uint16_t mode = header.mode;
  // 32-bit documents hold floating-point samples, brought to 8 bits row by row.
  const std::uint16_t colourDepth = depth == 32 ? 8 : depth;
  manager.SrcFlags = OptSwap16;
  manager.SetSrcSampleBits(colourDepth);
  manager.SetDstSampleBits(colourDepth == 16 ? 8 : colourDepth);
  // The single-plane modes read the first channel only, whatever follows it.
  const bool onePlane = SinglePlane(mode) || MultichannelAsGrey(header);
  const std::int32_t samples = onePlane ? 1 : std::min<std::int32_t>(header.channels, 4);
  manager.SetSrcSampleCount(samples);
  manager.SetDstSampleCount(samples);
  switch (mode) {
    case ModeRGB:
      manager.SetSrcScheme(header.channels == 3 ? SchemeRGB : SchemeRGBA);
      manager.SetDstScheme(header.channels == 3 ? SchemeBGR : SchemeBGRA);
      break;
    case ModeMultichannel:
      if (onePlane) break;
      [[fallthrough]];
    case ModeCMYK:
      manager.SetSrcScheme(SchemeCMYK);
      manager.SetDstScheme(SchemeBGR);
      manager.SetDstSampleCount(3);
      break;
    case ModeLab:
      manager.SrcFlags |= OptLabScaleL | OptLabOffsetAB;
      manager.SetSrcScheme(SchemeLab);
      manager.SetDstScheme(SchemeBGR);
      // An alpha channel after L*a*b* is not shown; the pixels stay three bytes.
      manager.SetDstSampleCount(3);
      break;
    default:
      break;
  }
  const bool planeDepth = depth == 8 || depth == 16 || depth == 32;
  const bool floatMode = mode == ModeGrayscale || mode == ModeRGB || mode == ModeMultichannel;
  if ((!SinglePlane(mode) && !planeDepth) || (mode == ModeIndexed && depth != 8) || (depth == 32 && !floatMode))
    throw EDetailed<EInvalidGraphic>(ImageMessages::InvalidColorFormat(PsdName),
                                     "colour mode " + std::to_string(mode) + " with " + std::to_string(depth) +
                                         " bits per channel");
  if (onePlane) {
    planes = 1;
  } else if (mode == ModeRGB) {
    planes = header.channels == 3 ? 3 : 4;
  } else {
    planes = InkPlanes(header) ? 4 : 3;
  }
  // A document with fewer channels than its mode needs reaches the manager as it
  // is, which refuses it at the first row.
  planes = std::min<std::uint32_t>(planes, header.channels);
  rowSize = (CheckedMultiply(header.width, depth) + 7) / 8;
  bitmap.SetPixelFormat(manager.PixelFormatFor());
}

void TPsdLoader::ReadColorModeData() {
  std::vector<std::uint8_t> buffer;
  const std::uint32_t length = source.ReadSection(4, buffer, TByteOrder::BigEndian).ReadU32();
  switch (header.mode) {
    case ModeBitmap:
      bitmap.SetPalette(manager.BuildGrayPalette(true));
      break;
    case ModeGrayscale:
    case ModeDuotone:
      // Duotone data holds the grey levels of the first ink.
      bitmap.SetPalette(manager.BuildGrayPalette(false));
      break;
    case ModeMultichannel:
      // An ink channel stores 255 where there is no ink: white.
      if (MultichannelAsGrey(header)) bitmap.SetPalette(manager.BuildGrayPalette(false));
      break;
    case ModeIndexed: {
      const std::span<const std::uint8_t> table = source.ReadSection(length, buffer).Bytes();
      const std::uint32_t entries = length / 3;
      if (entries == 0) throw EInvalidGraphic(ImageMessages::InvalidPalette(PsdName));
      const std::uint8_t* red = table.data();
      bitmap.SetPalette(manager.BuildColorPalette({red, red + entries, red + 2 * entries}, PalPlanar8,
                                                  std::int32_t(std::min<std::uint32_t>(entries, 256))));
      return;
    }
    default:
      break;
  }
  source.Skip(length);
}

// Reads the row byte counts of run-length data and checks that the data of the
// used planes is in the file; sets up one source per used plane, limited to
// the plane's data.
void TPsdLoader::ReadRowCounts() {
  const std::uint64_t rowsPerPlane = header.height;
  std::vector<std::uint64_t> planeBytes;
  std::uint64_t usedBytes = 0;
  if (compression == CompressionRunLength) {
    const std::size_t countSize = header.version == VersionLargeDocument ? 4 : 2;
    std::vector<std::uint8_t> buffer;
    TByteReader reader = source.ReadSection(CheckedMultiply(header.channels, rowsPerPlane, countSize), buffer,
                                            TByteOrder::BigEndian);
    rowCounts.resize(CheckedMultiply(planes, rowsPerPlane));
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
      std::uint64_t bytes = 0;
      for (std::uint64_t row = 0; row < rowsPerPlane; ++row) {
        const std::uint32_t count = countSize == 4 ? reader.ReadU32() : reader.ReadU16();
        rowCounts[plane * rowsPerPlane + row] = count;
        bytes += count;
      }
      planeBytes.push_back(bytes);
      usedBytes += bytes;
    }
    if (usedBytes > source.Remaining()) throw EReadError(StreamReadErrorText);
    CheckDataCanFill(usedBytes);
  } else {
    const std::uint64_t bytes = CheckedMultiply(rowSize, rowsPerPlane);
    if (CheckedMultiply(bytes, planes) > source.Remaining()) throw EReadError(StreamReadErrorText);
    planeBytes.assign(planes, bytes);
  }
  std::uint64_t start = source.Position();
  for (std::uint64_t bytes : planeBytes) {
    planeSources.push_back(std::make_unique<TByteSource>(stream, WindowSize));
    planeSources.back()->Seek(start);
    planeSources.back()->PushLimit(bytes);
    start += bytes;
  }
}

void TPsdLoader::CheckDataCanFill(std::uint64_t compressedBytes) const {
  // Even the densest run-length data could not fill the planes: the counts lie.
  const std::uint64_t planeBytes = CheckedMultiply(rowSize, header.height, planes);
  if (planeBytes / LargestRunLengthExpansion > compressedBytes)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(PsdName));
}

// The next count bytes of a plane, valid until the plane is read again.
std::span<const std::uint8_t> TPsdLoader::PlaneBytes(std::uint32_t plane, std::size_t count) {
  TByteSource& planeSource = *planeSources[plane];
  const std::span<const std::uint8_t> bytes = planeSource.Peek(count);
  if (bytes.size() < count) throw EReadError(StreamReadErrorText);
  planeSource.Consume(count);
  return bytes.first(count);
}

// A row of big-endian 32-bit floating-point samples as 8-bit ones: 0.0 to 1.0
// over 0 to 255, clamped.
const std::uint8_t* NarrowFloatRow(const std::uint8_t* row, std::vector<std::uint8_t>& narrow) {
  for (std::size_t index = 0; index < narrow.size(); ++index) {
    const std::uint8_t* at = row + 4 * index;
    const std::uint32_t word = std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
    float value = 0;
    std::memcpy(&value, &word, 4);
    narrow[index] = !(value > 0.0f) ? 0 : value >= 1.0f ? 255 : std::uint8_t(std::lround(value * 255.0f));
  }
  return narrow.data();
}

const std::uint8_t* TPsdLoader::PlaneRow(std::uint32_t plane, std::uint32_t row) {
  const std::uint8_t* stored = StoredPlaneRow(plane, row);
  return header.depth == 32 ? NarrowFloatRow(stored, narrowRows[plane]) : stored;
}

const std::uint8_t* TPsdLoader::StoredPlaneRow(std::uint32_t plane, std::uint32_t row) {
  std::vector<std::uint8_t>& buffer = rowBuffers[plane];
  if (compression == CompressionRunLength) {
    const std::uint32_t count = rowCounts[std::size_t(plane) * header.height + row];
    std::span<const std::uint8_t> packed = PlaneBytes(plane, count);
    // Rows the data leaves short stay black (zero).
    std::fill(buffer.begin(), buffer.end(), 0);
    const std::size_t produced = decoder.Expand(packed, buffer).produced;
    if (produced < rowSize && !rowBroken) {
      rowBroken = true;
      if (broken.count++ == 0) {
        broken.first = row;
        broken.plane = plane;
        broken.produced = produced;
      }
      broken.last = row;
    }
  } else {
    std::span<const std::uint8_t> bytes = PlaneBytes(plane, rowSize);
    if (!InkPlanes(header)) return bytes.data();
    std::memcpy(buffer.data(), bytes.data(), rowSize);
  }
  // Ink planes store ink amounts inverted; the manager expects 255 for full ink.
  if (InkPlanes(header)) for (std::uint8_t& byte : buffer) byte = std::uint8_t(255 - byte);
  return buffer.data();
}

void TPsdLoader::ReadRows() {
  if (rowSize > std::size_t(std::numeric_limits<std::int32_t>::max())) throw EOutOfMemory(OutOfMemoryText);
  try {
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
      rowBuffers[plane].assign(rowSize, 0);
      if (header.depth == 32) narrowRows[plane].assign(header.width, 0);
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
  std::array<const std::uint8_t*, 4> sources{};
  TRowsWatcher* const watcher = bitmap.RowsWatcher();
  for (std::uint32_t row = 0; row < header.height; ++row) {
    rowBroken = false;
    for (std::uint32_t plane = 0; plane < planes; ++plane) sources[plane] = PlaneRow(plane, row);
    if (deep) KeepPsdDeepRow(*deep, sources.data(), row);
    manager.ConvertPixels(sources.data(), std::int32_t(planes), 0xFF, std::int32_t(header.width),
                          bitmap.ScanLine(std::int32_t(row)));
    // Rows are final as soon as they are converted; a watcher hears of them in groups.
    if (watcher != nullptr && ((row + 1) % RowsPerReport == 0 || row + 1 == header.height))
      watcher->RowsReady(bitmap, std::int32_t(row + 1));
  }
}

std::string TPsdLoader::BrokenRowsText() const {
  if (broken.count == 0) return {};
  const std::string reason = "the run-length data of row " + std::to_string(broken.first) + " of channel " +
                             std::to_string(broken.plane) + " expand to " + std::to_string(broken.produced) + " of " +
                             std::to_string(rowSize) + " bytes";
  if (broken.count == broken.last - broken.first + 1)
    return FilledRowsText(broken.first, broken.last, header.height, reason);
  return std::to_string(broken.count) + " of " + std::to_string(header.height) + " rows filled, the first at row " +
         std::to_string(broken.first) + ": " + reason;
}

std::unique_ptr<TGraphic> CreatePSDGraphic() { return std::make_unique<TPSDGraphic>(); }

}  // namespace

const TGraphicClass TPSDGraphic::GraphicClass{"TPSDGraphic", &TPixmoraGraphic::GraphicClass, &CreatePSDGraphic};

void TPSDGraphic::Decode(TStream& stream, TBitmap& target) {
  TPsdLoader loader(stream, ColorManager(), target);
  loader.Load();
  if (std::string text = loader.BrokenRowsText(); !text.empty()) AddWarning(std::move(text));
}
