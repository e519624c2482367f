// Reads PCX files of manufacturer 10 or 205, run-length encoded or not, in six
// variants: 1 plane of 1, 2, 4 or 8 bits, 4 planes of 1 bit (combined into 4-bit
// pixels) and 3 planes of 8 bits (24-bit pixels). Palettes: black and white for
// 1 bit; the header's 16 colours (or 16 greys) for 2 and 4 bits, or the fixed
// colours of version 3; the 256 colours behind the pixel data for 8 bits (or
// greys). The size comes from the window (Xmin to Xmax, Ymin to Ymax).
#include "image/pcx_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/rows_report.h"
#include "image/filled_rows.h"
#include "image/image_messages.h"
#include "image/pcx_rle_decoder.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::size_t HeaderPaletteOffset = 16;
constexpr std::size_t TrailingPaletteSize = 769;  // the marker byte and 256 colours
constexpr std::uint8_t TrailingPaletteMarker = 12;
constexpr std::uint16_t GreyPaletteInfo = 2;
// One run-length pair writes at most this many bytes.
constexpr std::uint64_t LargestRun = 63;

// The fixed palette of version 3 files, as red, green, blue.
constexpr std::array<std::uint8_t, 48> Version3Palette = {
    0,   0,   0,   128, 0,   0,   0,   128, 0,   128, 128, 0,   0,   0,   128, 128,
    0,   128, 0,   128, 128, 128, 128, 128, 192, 192, 192, 255, 0,   0,   0,   255,
    0,   255, 255, 0,   0,   0,   255, 255, 0,   255, 0,   255, 255, 255, 255, 255};

struct TPcxHeader {
  std::uint8_t manufacturer = 0;
  std::uint8_t version = 0;
  std::uint8_t encoding = 0;
  std::uint8_t bits = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::array<std::uint8_t, 48> palette{};
  std::uint8_t planes = 0;
  std::uint16_t bytesPerLine = 0;
  std::uint16_t paletteInfo = 0;

  bool RunLength() const { return encoding == 1; }
  bool Is(int planeCount, int bitCount) const { return planes == planeCount && bits == bitCount; }
  std::size_t FileRowBytes() const { return std::size_t{planes} * bytesPerLine; }
};

[[noreturn]] void Refuse() { throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PcxOrScrName)); }

TPcxHeader ReadHeader(TByteSource& source) {
  std::vector<std::uint8_t> bytes;
  TByteReader reader = source.ReadSection(HeaderSize, bytes);
  TPcxHeader header;
  header.manufacturer = reader.ReadU8();
  header.version = reader.ReadU8();
  header.encoding = reader.ReadU8();
  header.bits = reader.ReadU8();
  const std::int32_t xMin = reader.ReadU16LE();
  const std::int32_t yMin = reader.ReadU16LE();
  const std::int32_t xMax = reader.ReadU16LE();
  const std::int32_t yMax = reader.ReadU16LE();
  header.width = xMax - xMin + 1;
  header.height = yMax - yMin + 1;
  reader.Seek(HeaderPaletteOffset);
  reader.ReadBytes(header.palette.data(), header.palette.size());
  reader.Skip(1);  // reserved
  header.planes = reader.ReadU8();
  header.bytesPerLine = reader.ReadU16LE();
  header.paletteInfo = reader.ReadU16LE();
  if (header.manufacturer != 10 && header.manufacturer != 205) Refuse();
  return header;
}

// Describes the rows to the colour manager and gives the bitmap format.
TPixelFormat Describe(TColorManager& manager, const TPcxHeader& header) {
  manager.SetSrcScheme(SchemeBGR);
  manager.SetSrcSampleBits(header.bits);
  manager.SetSrcSampleCount(header.planes);
  manager.SetDstScheme(SchemeRGB);
  manager.SetDstSampleBits(header.bits == 2 ? 4 : header.bits);
  manager.SetDstSampleCount(header.planes);
  TPixelFormat format = manager.PixelFormatFor();
  if (format == TPixelFormat::pfCustom) {
    if (!header.Is(4, 1)) throw EInvalidGraphic(ImageMessages::InvalidColorFormat(ImageMessages::PcxName));
    format = TPixelFormat::pf4bit;
  }
  return format;
}

// Only the variants of the table give pixels that mean something; the window
// and line length must hold the picture.
void CheckLayout(const TPcxHeader& header) {
  const bool handled = header.Is(1, 1) || header.Is(1, 2) || header.Is(1, 4) || header.Is(4, 1) ||
                       header.Is(1, 8) || header.Is(3, 8);
  if (!handled || header.width <= 0 || header.height <= 0) Refuse();
  const std::uint64_t usedBits = std::uint64_t(header.width) * header.bits;
  if (std::uint64_t{header.bytesPerLine} * 8 < usedBits) Refuse();
}

// Reads the 256 colours behind the pixel data if the marker is there; the
// source stays where it was. True when they were found.
bool ReadTrailingPalette(TByteSource& source, std::uint64_t dataSize, std::vector<std::uint8_t>& colors) {
  if (dataSize < TrailingPaletteSize) return false;
  const std::uint64_t position = source.Position();
  source.Seek(source.End() - TrailingPaletteSize);
  std::vector<std::uint8_t> buffer;
  const std::span<const std::uint8_t> bytes = source.ReadSection(TrailingPaletteSize, buffer).Bytes();
  source.Seek(position);
  if (bytes[0] != TrailingPaletteMarker) return false;
  colors.assign(bytes.begin() + 1, bytes.end());
  return true;
}

TPalette BuildPalette(TColorManager& manager, const TPcxHeader& header, TPixelFormat format,
                      const std::vector<std::uint8_t>& trailing, bool hasTrailing, bool& setPalette) {
  setPalette = true;
  if (header.version == 3 && format != TPixelFormat::pf1bit)
    return manager.BuildColorPalette({Version3Palette.data()}, PalRGB8, 16);
  if (format == TPixelFormat::pf1bit) return manager.BuildGrayPalette(false);
  if (format == TPixelFormat::pf4bit) {
    if (header.paletteInfo == GreyPaletteInfo) return manager.BuildGrayPalette(false);
    return manager.BuildColorPalette({header.palette.data()}, PalRGB8, 16);
  }
  if (hasTrailing) return manager.BuildColorPalette({trailing.data()}, PalRGB8, 256);
  if (header.paletteInfo == GreyPaletteInfo) return manager.BuildGrayPalette(false);
  // No palette of the file's own: the bitmap keeps its default one.
  setPalette = false;
  return {};
}

// The fewest data bytes that could fill the picture: every row in full when
// uncompressed, runs of 63 bytes in two-byte pairs when run-length encoded.
std::uint64_t SmallestPixelData(const TPcxHeader& header) {
  const std::uint64_t total = std::uint64_t{header.FileRowBytes()} * std::uint64_t(header.height);
  if (!header.RunLength()) return total;
  return (total + LargestRun - 1) / LargestRun * 2;
}

// Gives one file row (all its planes) after another, from the rest of the
// source: expanded run-length data, or the stored rows. Rows the data do not
// reach are zero.
class TFileRows {
 public:
  TFileRows(TByteSource& source, const TPcxHeader& header)
      : source_(source), runLength_(header.RunLength()), row_(header.FileRowBytes(), 0) {
    decoder_.StartExpand();
  }

  const std::uint8_t* NextRow() {
    const bool whole = runLength_ ? ExpandRow() : ReadRow();
    if (!whole && !ended_) {
      ended_ = true;
      endOffset_ = source_.Position();
    }
    return row_.data();
  }

  // Whether the data ended before the last row given was whole, and where.
  bool Ended() const { return ended_; }
  std::uint64_t EndOffset() const { return endOffset_; }

 private:
  // Both fill the row whole, or zero what the data did not reach.
  bool ReadRow() {
    const std::size_t read = source_.ReadUpTo(row_);
    std::fill(row_.begin() + std::ptrdiff_t(read), row_.end(), 0);
    return read == row_.size();
  }

  bool ExpandRow() {
    std::span<std::uint8_t> rest(row_);
    while (!rest.empty()) {
      const std::span<const std::uint8_t> input = source_.Peek();
      if (input.empty()) {
        std::fill(rest.begin(), rest.end(), 0);
        return false;
      }
      const TExpandResult done = decoder_.ExpandPiece(input, rest);
      source_.Consume(done.consumed);
      rest = rest.subspan(done.produced);
    }
    return true;
  }

  TByteSource& source_;
  const bool runLength_;
  TPCXRLEDecoder decoder_;
  std::vector<std::uint8_t> row_;
  bool ended_ = false;
  std::uint64_t endOffset_ = 0;
};

// Four bit planes become 4-bit pixels: bit k of a pixel comes from plane k.
void CombinePlanes(const std::uint8_t* fileRow, std::size_t bytesPerLine, std::int32_t width, std::uint8_t* target) {
  for (std::int32_t x = 0; x < width; ++x) {
    const std::size_t byte = std::size_t(x) >> 3;
    const int shift = 7 - (x & 7);
    std::uint8_t value = 0;
    for (std::size_t plane = 0; plane < 4; ++plane)
      value |= std::uint8_t(((fileRow[plane * bytesPerLine + byte] >> shift) & 1) << plane);
    if (x & 1)
      target[x >> 1] |= value;
    else
      target[x >> 1] = std::uint8_t(value << 4);
  }
}

// Gives the warning of data that ended early, or nothing.
std::string ConvertRows(TFileRows& rows, TColorManager& manager, const TPcxHeader& header, TBitmap& target) {
  // Rows are stored from the top and final once converted.
  TRowsReport report(target);
  std::int32_t firstFilled = -1;
  for (std::int32_t y = 0; y < header.height; ++y) {
    const std::uint8_t* fileRow = rows.NextRow();
    if (firstFilled < 0 && rows.Ended()) firstFilled = y;
    std::uint8_t* bitmapRow = target.ScanLine(y);
    if (header.Is(4, 1)) {
      CombinePlanes(fileRow, header.bytesPerLine, header.width, bitmapRow);
    } else if (header.Is(3, 8)) {
      const std::uint8_t* planes[3] = {fileRow, fileRow + header.bytesPerLine, fileRow + 2 * header.bytesPerLine};
      manager.ConvertPixels(planes, 3, 0xFF, header.width, bitmapRow);
    } else {
      manager.ConvertPixels(fileRow, 0xFF, header.width, bitmapRow);
    }
    report.Final(y + 1);
  }
  if (firstFilled < 0) return {};
  const std::string reason = header.RunLength() ? RunLengthEndsText(rows.EndOffset())
                                                : "the pixel data end at byte " + std::to_string(rows.EndOffset());
  return FilledRowsText(firstFilled, header.height - 1, header.height, reason);
}

std::unique_ptr<TGraphic> CreatePCXGraphic() { return std::make_unique<TPCXGraphic>(); }

}  // namespace

const TGraphicClass TPCXGraphic::GraphicClass{"TPCXGraphic", &TPixmoraGraphic::GraphicClass, &CreatePCXGraphic};

void TPCXGraphic::Decode(TStream& stream, TBitmap& target) {
  TByteSource source(stream);
  const TPcxHeader header = ReadHeader(source);
  std::uint64_t dataSize = source.Remaining();
  TColorManager& manager = ColorManager();
  const TPixelFormat format = Describe(manager, header);
  CheckLayout(header);

  std::vector<std::uint8_t> trailing;
  const bool hasTrailing = format == TPixelFormat::pf8bit && ReadTrailingPalette(source, dataSize, trailing);
  // The 769 bytes are taken from the pixel data only when they are a palette.
  if (hasTrailing) dataSize -= TrailingPaletteSize;
  if (dataSize < SmallestPixelData(header)) Refuse();

  target.SetPixelFormat(format);
  if (format != TPixelFormat::pf24bit) {
    bool setPalette = false;
    TPalette palette = BuildPalette(manager, header, format, trailing, hasTrailing, setPalette);
    if (setPalette) target.SetPalette(std::move(palette));
  }
  target.SetSize(header.width, header.height);
  // The pixel data end where a trailing palette starts.
  source.PushLimit(dataSize);
  TFileRows rows(source, header);
  if (std::string warning = ConvertRows(rows, manager, header, target); !warning.empty())
    AddWarning(std::move(warning));
}
