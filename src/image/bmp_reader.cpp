// Reads Windows bitmap files: the 14-byte file header; the core (12-byte) header
// and the info headers of 40, 52, 56, 108 (V4) and 124 (V5) bytes; 1, 4, 8, 16,
// 24 and 32 bits per pixel, uncompressed, RLE8, RLE4 and bit fields (also the
// alpha variant); bottom-up rows and top-down rows (negative height). Embedded
// JPEG/PNG data, OS/2 2.x headers, 2-bit pixels and Huffman or RLE24 compression
// are refused.
//
// Palette pictures stay palette bitmaps with the file's palette. 16-bit 5-5-5 and
// 5-6-5 pixels and 24/32-bit pixels are copied unchanged; any other masks (one
// run of bits each, of any width) are turned into 24-bit pixels, each field
// scaled to 8 bits, or 32-bit ones with alpha when an alpha mask is set. Pixel
// data are read from where the file header's offset says.
#include "image/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/rows_report.h"
#include "image/filled_rows.h"
#include "image/image_messages.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;

enum : std::uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_ALPHABITFIELDS = 6,
};

struct TColorMask {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Scales the field to 8 bits, value x 255 / largest value rounded, whatever
  // its width; an empty mask gives 0.
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    const std::uint64_t maximum = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
  }
};

// Everything the header says, checked before any pixel memory is taken.
struct TBmpLayout {
  std::uint32_t headerSize = 0;
  std::uint32_t dataOffset = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = BI_RGB;
  std::uint32_t imageSize = 0;
  std::uint32_t colorsUsed = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::size_t extraMaskBytes = 0;        // masks stored after a 40-byte header
};

TColorMask MakeMask(std::uint32_t mask) {
  TColorMask result;
  result.mask = mask;
  if (mask == 0) return result;
  result.shift = __builtin_ctz(mask);
  std::uint32_t field = mask >> result.shift;
  // A field must be one run of set bits.
  if ((field & (field + 1)) != 0) throw EInvalidGraphic(ImageMessages::BmpMasks);
  result.bits = __builtin_popcount(field);
  return result;
}

TBmpLayout ReadHeaders(TByteSource& source) {
  TBmpLayout layout;
  std::vector<std::uint8_t> fileHeader;
  TByteReader file = source.ReadSection(FileHeaderSize + 4, fileHeader);
  if (file.ReadU8() != 'B' || file.ReadU8() != 'M') throw EInvalidGraphic(ImageMessages::BmpNotBitmap);
  file.Skip(8);  // file size and reserved words: not trusted, not needed
  layout.dataOffset = file.ReadU32LE();
  layout.headerSize = file.ReadU32LE();
  switch (layout.headerSize) {
    case CoreHeaderSize: case 40: case 52: case 56: case 108: case 124: break;
    default: throw EInvalidGraphic(ImageMessages::BmpHeaderSize);
  }
  std::vector<std::uint8_t> headerBytes;
  TByteReader header = source.ReadSection(layout.headerSize - 4, headerBytes);

  if (layout.headerSize == CoreHeaderSize) {
    layout.width = header.ReadU16LE();
    layout.height = header.ReadU16LE();
    header.Skip(2);  // planes
    layout.bitCount = header.ReadU16LE();
    if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 && layout.bitCount != 24)
      throw EInvalidGraphic(ImageMessages::BmpBitCount);
  } else {
    std::int32_t width = header.ReadI32LE();
    std::int32_t height = header.ReadI32LE();
    header.Skip(2);  // planes
    layout.bitCount = header.ReadU16LE();
    layout.compression = header.ReadU32LE();
    layout.imageSize = header.ReadU32LE();
    header.Skip(8);  // resolution
    layout.colorsUsed = header.ReadU32LE();
    header.Skip(4);  // important colours
    if (height == INT32_MIN) throw EInvalidGraphic(ImageMessages::BmpDimensions);
    layout.width = width;
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    switch (layout.bitCount) {
      case 1: case 4: case 8: case 16: case 24: case 32: break;
      default: throw EInvalidGraphic(ImageMessages::BmpBitCount);
    }
    bool maskBased = layout.compression == BI_BITFIELDS || layout.compression == BI_ALPHABITFIELDS;
    bool valid = layout.compression == BI_RGB || (layout.compression == BI_RLE8 && layout.bitCount == 8) ||
                 (layout.compression == BI_RLE4 && layout.bitCount == 4) ||
                 (maskBased && (layout.bitCount == 16 || layout.bitCount == 32));
    if (!valid) throw EInvalidGraphic(ImageMessages::BmpCompression);
    if (layout.topDown && (layout.compression == BI_RLE8 || layout.compression == BI_RLE4))
      throw EInvalidGraphic(ImageMessages::BmpRleTopDown);
    if (maskBased) {
      int maskCount = layout.compression == BI_ALPHABITFIELDS ? 4 : 3;
      if (layout.headerSize == 40) {
        layout.extraMaskBytes = 4 * static_cast<std::size_t>(maskCount);
        std::vector<std::uint8_t> maskBytes;
        TByteReader masks = source.ReadSection(layout.extraMaskBytes, maskBytes);
        for (int index = 0; index < maskCount; ++index) layout.masks[index] = masks.ReadU32LE();
      } else {
        int stored = layout.headerSize == 52 ? 3 : 4;
        for (int index = 0; index < stored; ++index) layout.masks[index] = header.ReadU32LE();
      }
    }
  }
  if (layout.width <= 0 || layout.height <= 0) throw EInvalidGraphic(ImageMessages::BmpDimensions);
  if (layout.dataOffset < FileHeaderSize + layout.headerSize + layout.extraMaskBytes)
    throw EInvalidGraphic(ImageMessages::BmpDataOffset);
  return layout;
}

TPalette ReadPalette(TByteSource& source, const TBmpLayout& layout) {
  if (layout.bitCount > 8) return {};
  std::size_t capacity = std::size_t{1} << layout.bitCount;
  std::size_t count = layout.colorsUsed == 0 ? capacity : std::min<std::size_t>(layout.colorsUsed, capacity);
  std::size_t entrySize = layout.headerSize == CoreHeaderSize ? 3 : 4;
  // Files in the wild may store fewer entries than they state; never read into
  // the pixels. An offset that leaves no room at all is the offset that is
  // wrong (a palette picture has a palette): the palette is read whole.
  std::size_t paletteStart = FileHeaderSize + layout.headerSize + layout.extraMaskBytes;
  if (layout.dataOffset > paletteStart) count = std::min(count, (layout.dataOffset - paletteStart) / entrySize);
  std::vector<std::uint8_t> bytes;
  TByteReader reader = source.ReadSection(count * entrySize, bytes);
  TPalette palette(count);
  for (auto& entry : palette) {
    entry.blue = reader.ReadU8();
    entry.green = reader.ReadU8();
    entry.red = reader.ReadU8();
    if (entrySize == 4) reader.Skip(1);
  }
  return palette;
}

bool MasksAre(const TBmpLayout& layout, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return layout.masks[0] == red && layout.masks[1] == green && layout.masks[2] == blue;
}

// How the rows of an uncompressed file become bitmap rows.
struct TRowPlan {
  TPixelFormat format = TPixelFormat::pf24bit;
  bool copyRows = true;  // false: convert through the colour masks
  std::array<TColorMask, 4> masks{};
};

TRowPlan PlanRows(const TBmpLayout& layout) {
  TRowPlan plan;
  switch (layout.bitCount) {
    case 1: plan.format = TPixelFormat::pf1bit; return plan;
    case 4: plan.format = TPixelFormat::pf4bit; return plan;
    case 8: plan.format = TPixelFormat::pf8bit; return plan;
    case 24: plan.format = TPixelFormat::pf24bit; return plan;
    default: break;
  }
  bool maskBased = layout.compression == BI_BITFIELDS || layout.compression == BI_ALPHABITFIELDS;
  std::array<std::uint32_t, 4> masks = layout.masks;
  if (!maskBased) {
    if (layout.bitCount == 16) {
      plan.format = TPixelFormat::pf15bit;
      return plan;
    }
    plan.format = TPixelFormat::pf32bit;
    return plan;
  }
  if (layout.bitCount == 16 && masks[3] == 0 && MasksAre(layout, 0x7C00, 0x03E0, 0x001F)) {
    plan.format = TPixelFormat::pf15bit;
    return plan;
  }
  if (layout.bitCount == 16 && masks[3] == 0 && MasksAre(layout, 0xF800, 0x07E0, 0x001F)) {
    plan.format = TPixelFormat::pf16bit;
    return plan;
  }
  if (layout.bitCount == 32 && (masks[3] == 0 || masks[3] == 0xFF000000u) &&
      MasksAre(layout, 0x00FF0000, 0x0000FF00, 0x000000FF)) {
    plan.format = TPixelFormat::pf32bit;
    return plan;
  }
  plan.copyRows = false;
  for (int index = 0; index < 4; ++index) plan.masks[index] = MakeMask(masks[index]);
  plan.format = masks[3] != 0 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  return plan;
}

void ConvertMaskedRow(const TRowPlan& plan, int bitCount, const std::uint8_t* source, std::size_t sourceBytes,
                      int width, std::uint8_t* target) {
  TByteReader reader(source, sourceBytes);
  int step = plan.format == TPixelFormat::pf32bit ? 4 : 3;
  for (int x = 0; x < width; ++x, target += step) {
    std::uint32_t pixel = bitCount == 16 ? reader.ReadU16LE() : reader.ReadU32LE();
    target[0] = plan.masks[2].Extract(pixel);
    target[1] = plan.masks[1].Extract(pixel);
    target[2] = plan.masks[0].Extract(pixel);
    if (step == 4) target[3] = plan.masks[3].Extract(pixel);
  }
}

void ReadUncompressed(TByteSource& source, const TBmpLayout& layout, const TRowPlan& plan, TBitmap& bitmap) {
  std::size_t usedBytes = (CheckedMultiply(static_cast<std::size_t>(layout.width), layout.bitCount) + 7) / 8;
  std::size_t fileRowBytes = (usedBytes + 3) / 4 * 4;
  // The last row's padding may be missing; everything else must be there.
  std::size_t required =
      CheckedAdd(CheckedMultiply(fileRowBytes, static_cast<std::size_t>(layout.height - 1)), usedBytes);
  if (required > source.Remaining()) throw EReadError(StreamReadErrorText);

  bitmap.SetSize(layout.width, layout.height);
  std::vector<std::uint8_t> fileRow(plan.copyRows ? 0 : usedBytes);
  std::size_t trailingBits = (static_cast<std::size_t>(layout.width) * layout.bitCount) % 8;
  const std::uint64_t dataStart = source.Position();
  auto readRow = [&](int fileRowIndex) {
    int y = layout.topDown ? fileRowIndex : layout.height - 1 - fileRowIndex;
    std::uint8_t* row = bitmap.ScanLine(y);
    source.Seek(dataStart + static_cast<std::uint64_t>(fileRowIndex) * fileRowBytes);
    if (plan.copyRows) {
      source.ReadExactly({row, usedBytes});
      // Bits past the last pixel are the file's padding, not picture.
      if (trailingBits != 0) row[usedBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - trailingBits));
    } else {
      source.ReadExactly(fileRow);
      ConvertMaskedRow(plan, layout.bitCount, fileRow.data(), usedBytes, layout.width, row);
    }
  };
  // Rows are final from the top down as they are read, so a bottom-up file is
  // read from its last row back: block by block, each block front to back so
  // the source's window is filled once per block.
  TRowsReport report(bitmap);
  if (layout.topDown) {
    for (int fileRowIndex = 0; fileRowIndex < layout.height; ++fileRowIndex) {
      readRow(fileRowIndex);
      report.Final(fileRowIndex + 1);
    }
    return;
  }
  const int blockRows = static_cast<int>(
      std::clamp<std::size_t>(TByteSource::DefaultWindowSize / fileRowBytes, 1, static_cast<std::size_t>(layout.height)));
  for (int blockEnd = layout.height; blockEnd > 0; blockEnd -= blockRows) {
    const int blockStart = std::max(0, blockEnd - blockRows);
    for (int fileRowIndex = blockStart; fileRowIndex < blockEnd; ++fileRowIndex) readRow(fileRowIndex);
    report.Final(layout.height - blockStart);
  }
}

void SetIndex(std::uint8_t* row, bool fourBits, std::int64_t x, std::uint8_t index) {
  if (!fourBits) {
    row[x] = index;
  } else if (x & 1) {
    row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
  } else {
    row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
  }
}

// Expands RLE8 or RLE4 data into the (zeroed) bitmap. Pixels past the right edge
// are dropped, as writers of odd-width RLE4 files pad their last pair; pixels
// below the last row are an error. Every command takes at least two bytes, so
// the loop ends with the data. Gives the file row (from the bottom) where the
// data ended before the picture did, or the height when they did not; counts
// the runs that wrote pixels in runs.
std::int64_t ExpandRunLength(TByteReader& data, const TBmpLayout& layout, TBitmap& bitmap, std::uint64_t& runs) {
  const bool fourBits = layout.compression == BI_RLE4;
  const std::int64_t width = layout.width, height = layout.height;
  std::int64_t x = 0, fileRow = 0;
  auto rowPointer = [&]() -> std::uint8_t* {
    if (fileRow >= height) throw EInvalidGraphic(ImageMessages::BmpRleOverrun);
    ++runs;
    return bitmap.ScanLine(static_cast<int>(height - 1 - fileRow));
  };
  for (;;) {
    // Data may stop after the last row without an end-of-bitmap mark; data that
    // stop before it leave the rows they do not reach as they are.
    if (data.Remaining() < 2) return fileRow;
    std::uint8_t count = data.ReadU8();
    std::uint8_t value = data.ReadU8();
    if (count > 0) {
      std::uint8_t* row = rowPointer();
      for (int index = 0; index < count; ++index, ++x) {
        if (x >= width) continue;
        std::uint8_t pixel = !fourBits ? value : (index & 1) ? (value & 0x0F) : (value >> 4);
        SetIndex(row, fourBits, x, pixel);
      }
      x = std::min(x, width);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        fileRow = std::min(fileRow + 1, height);
        break;
      case 1:  // end of bitmap
        return height;
      case 2: {  // delta: move right and up (rows are stored bottom first)
        if (data.Remaining() < 2) return fileRow;
        std::uint8_t right = data.ReadU8(), up = data.ReadU8();
        x = std::min(x + right, width);
        fileRow = std::min(fileRow + up, height);
        break;
      }
      default: {  // absolute run of value pixels, padded to a 16-bit boundary
        std::size_t byteCount = fourBits ? (value + 1) / 2 : value;
        if (data.Remaining() < byteCount) return fileRow;
        auto bytes = data.ReadBytes(byteCount);
        data.Skip(std::min<std::size_t>(byteCount & 1, data.Remaining()));
        std::uint8_t* row = rowPointer();
        for (int index = 0; index < value; ++index, ++x) {
          if (x >= width) continue;
          std::uint8_t byte = bytes[fourBits ? index / 2 : index];
          std::uint8_t pixel = !fourBits ? byte : (index & 1) ? (byte & 0x0F) : (byte >> 4);
          SetIndex(row, fourBits, x, pixel);
        }
        x = std::min(x, width);
        break;
      }
    }
  }
}

// Expands the run-length data; gives the warning of data that ended early, or
// nothing. Data that end before their first run hold none of the picture.
std::string ReadRunLength(TByteSource& source, const TBmpLayout& layout, TBitmap& bitmap) {
  bitmap.SetSize(layout.width, layout.height);
  // No valid encoding needs more than a few bytes per pixel; a larger stated size
  // is not read into memory.
  std::size_t pixels = CheckedMultiply(static_cast<std::size_t>(layout.width), static_cast<std::size_t>(layout.height));
  std::size_t useful = CheckedAdd(CheckedMultiply(pixels, 4), CheckedMultiply(static_cast<std::size_t>(layout.height), 4), 1024);
  std::uint64_t available = source.Remaining();
  if (layout.imageSize != 0) available = std::min<std::uint64_t>(available, layout.imageSize);
  std::vector<std::uint8_t> buffer;
  const std::uint64_t dataStart = source.Position();
  TByteReader data = source.ReadSection(std::min<std::uint64_t>(available, useful), buffer);
  std::uint64_t runs = 0;
  const std::int64_t endRow = ExpandRunLength(data, layout, bitmap, runs);
  // Runs fill the picture from the bottom up, so no row is final before the end.
  TRowsReport(bitmap).AllFinal();
  if (endRow >= layout.height) return {};
  if (runs == 0) throw EReadError(StreamReadErrorText);
  return FilledRowsText(0, layout.height - 1 - endRow, layout.height,
                        RunLengthEndsText(dataStart + data.Size()));
}

std::unique_ptr<TGraphic> CreateBmpGraphic() { return std::make_unique<TBmpGraphic>(); }

}  // namespace

const TGraphicClass TBmpGraphic::GraphicClass{"TBmpGraphic", &TPixmoraGraphic::GraphicClass, &CreateBmpGraphic};

void TBmpGraphic::Decode(TStream& stream, TBitmap& loaded) {
  TByteSource source(stream);
  const std::uint64_t start = source.Position();
  TBmpLayout layout = ReadHeaders(source);
  TPalette palette = ReadPalette(source, layout);
  const std::uint64_t paletteEnd = source.Position() - start;
  if (layout.bitCount <= 8 && layout.dataOffset < paletteEnd) {
    // Other readers take the pixels from right after the palette too.
    AddWarning("the pixel data offset " + std::to_string(layout.dataOffset) + " points into the palette of " +
               std::to_string(palette.size()) + " colours; the pixels are read from byte " + std::to_string(paletteEnd));
    layout.dataOffset = std::uint32_t(paletteEnd);
  }
  TRowPlan plan = PlanRows(layout);

  loaded.SetPixelFormat(plan.format);
  if (plan.format == TPixelFormat::pf1bit || plan.format == TPixelFormat::pf4bit ||
      plan.format == TPixelFormat::pf8bit)
    loaded.SetPalette(std::move(palette));
  // Pixel data said to start past the end of the file are missing, not refused here.
  source.SeekOrEnd(start + layout.dataOffset);
  if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
    if (std::string warning = ReadRunLength(source, layout, loaded); !warning.empty()) AddWarning(std::move(warning));
  } else {
    ReadUncompressed(source, layout, plan, loaded);
  }
}
