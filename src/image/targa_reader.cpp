// Reads Targa files: image types 1 and 9 (colour-mapped, 8-bit indexes into a
// colour map of 15/16, 24 or 32-bit entries), 2 and 10 (true colour of 15, 16,
// 24 or 32 bits) and 3 and 11 (grey of 8 bits, or 16 bits of grey and alpha),
// uncompressed or run-length encoded, bottom-up or top-down, pixels left to right
// or right to left (descriptor bits 5 and 4). Run-length packets
// may run on from one row into the next, as older writers store them. Other
// types and depths, and colour-mapped pictures without a colour map, are refused.
//
// Pixel bytes already have the bitmap's layout and are copied unchanged: 8-bit
// pixels index a palette (the colour map, or a grey ramp), 15 and 16-bit pixels
// become 5-5-5 words (the top bit ignored), 24-bit pixels blue, green, red bytes
// and 32-bit pixels keep their alpha byte. Grey-and-alpha pixels keep their grey
// byte only.
#include "image/targa_reader.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/orientation.h"
#include "graphics/rows_report.h"
#include "image/filled_rows.h"
#include "image/image_messages.h"
#include "image/targa_rle_decoder.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

constexpr std::size_t HeaderSize = 18;
constexpr std::uint8_t TopDownBit = 0x20;
constexpr std::uint8_t RightToLeftBit = 0x10;
// A run-length packet holds at most this many pixels.
constexpr std::size_t LargestPacketPixels = 128;

enum : std::uint8_t {
  MappedImage = 1,
  TrueColorImage = 2,
  GreyImage = 3,
  MappedRunLength = 9,
  TrueColorRunLength = 10,
  GreyRunLength = 11,
};

struct TTargaHeader {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntrySize = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixelDepth = 0;
  std::uint8_t descriptor = 0;

  bool RunLength() const { return imageType >= MappedRunLength; }
  bool Mapped() const { return imageType == MappedImage || imageType == MappedRunLength; }
  bool Grey() const { return imageType == GreyImage || imageType == GreyRunLength; }
  bool TopDown() const { return (descriptor & TopDownBit) != 0; }
  bool RightToLeft() const { return (descriptor & RightToLeftBit) != 0; }
  bool GreyAlpha() const { return Grey() && pixelDepth == 16; }
  bool HasColorMap() const { return colorMapType == 1; }
};

[[noreturn]] void Refuse() { throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::TargaName)); }

TTargaHeader ReadHeader(TByteSource& source) {
  std::vector<std::uint8_t> bytes;
  TByteReader reader = source.ReadSection(HeaderSize, bytes);
  TTargaHeader header;
  header.idLength = reader.ReadU8();
  header.colorMapType = reader.ReadU8();
  header.imageType = reader.ReadU8();
  reader.Skip(2);  // first colour map index: not used
  header.colorMapLength = reader.ReadU16LE();
  header.colorMapEntrySize = reader.ReadU8();
  reader.Skip(4);  // origin
  header.width = reader.ReadU16LE();
  header.height = reader.ReadU16LE();
  header.pixelDepth = reader.ReadU8();
  header.descriptor = reader.ReadU8();
  return header;
}

// Bytes of one colour map entry this reader can turn into a colour; 0 for others.
std::size_t MapEntryBytes(std::uint8_t entrySize) {
  switch (entrySize) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

std::size_t BytesPerPixel(std::uint8_t depth) { return depth == 8 ? 1 : depth == 24 ? 3 : depth == 32 ? 4 : 2; }

// Only combinations whose pixel bytes mean something in the bitmap are read.
void CheckHeader(const TTargaHeader& header) {
  const std::uint8_t depth = header.pixelDepth;
  bool handled = false;
  switch (header.imageType) {
    case MappedImage:
    case MappedRunLength:
      handled = depth == 8 && header.HasColorMap() && header.colorMapLength > 0 &&
                MapEntryBytes(header.colorMapEntrySize) != 0;
      break;
    case TrueColorImage:
    case TrueColorRunLength: handled = depth == 15 || depth == 16 || depth == 24 || depth == 32; break;
    case GreyImage:
    case GreyRunLength: handled = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!handled || header.width == 0 || header.height == 0) Refuse();
}

TPixelFormat FormatFor(const TTargaHeader& header) {
  if (header.Grey()) return TPixelFormat::pf8bit;
  switch (header.pixelDepth) {
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pf15bit;
  }
}

TPaletteEntry MapEntry(TByteReader& reader, std::size_t entryBytes) {
  TPaletteEntry entry;
  if (entryBytes == 2) {
    const std::uint16_t word = reader.ReadU16LE();
    entry.red = static_cast<std::uint8_t>((word & 0x7C00) >> 7);
    entry.green = static_cast<std::uint8_t>((word & 0x03E0) >> 2);
    entry.blue = static_cast<std::uint8_t>((word & 0x001F) << 3);
    return entry;
  }
  entry.blue = reader.ReadU8();
  entry.green = reader.ReadU8();
  entry.red = reader.ReadU8();
  if (entryBytes == 4) reader.Skip(1);
  return entry;
}

// Reads the colour map, or moves past it; gives the palette the bitmap takes.
TPalette ReadColorMap(TByteSource& source, const TTargaHeader& header, const TColorManager& manager) {
  const std::size_t entryBytes = MapEntryBytes(header.colorMapEntrySize);
  if (header.HasColorMap() && (header.Grey() || !header.Mapped() || entryBytes == 0)) {
    // Grey and true-colour pixels do not use the map; its bytes are only moved past.
    source.Skip(header.colorMapLength * ((std::size_t{header.colorMapEntrySize} + 7) / 8));
  }
  // Grey pictures index a ramp.
  if (header.Grey()) return manager.BuildGrayPalette(false);
  if (!header.HasColorMap() || !header.Mapped() || entryBytes == 0) return {};
  std::vector<std::uint8_t> bytes;
  TByteReader reader = source.ReadSection(header.colorMapLength * entryBytes, bytes);
  // The bitmap holds 256 colours; entries past them are read past, not stored.
  const std::size_t stored = std::min<std::size_t>(header.colorMapLength, 256);
  TPalette palette(stored);
  for (auto& entry : palette) entry = MapEntry(reader, entryBytes);
  return palette;
}

// The fewest bytes any file could fill the picture with: uncompressed rows in
// full; run-length data of whole 128-pixel runs, each a count and one pixel,
// which may run on from row to row.
std::uint64_t SmallestPixelData(const TTargaHeader& header) {
  const std::uint64_t pixelBytes = BytesPerPixel(header.pixelDepth);
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (!header.RunLength()) return pixels * pixelBytes;
  return (pixels + LargestPacketPixels - 1) / LargestPacketPixels * (1 + pixelBytes);
}

// Where the pixels of one file row go: straight into their bitmap row, or, for
// grey with alpha, into a buffer whose grey bytes are then kept. A row stored
// right to left is mirrored once it is complete.
class TRowTarget {
 public:
  TRowTarget(const TTargaHeader& header, TBitmap& bitmap)
      : header_(header), bitmap_(bitmap), buffer_(header.GreyAlpha() ? std::size_t{header.width} * 2 : 0) {}

  std::uint8_t* Begin(int fileRow) {
    row_ = bitmap_.ScanLine(header_.TopDown() ? fileRow : header_.height - 1 - fileRow);
    if (buffer_.empty()) return row_;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    return buffer_.data();
  }

  void End() {
    for (std::size_t x = 0; x < header_.width && !buffer_.empty(); ++x) row_[x] = buffer_[2 * x];
    if (header_.RightToLeft()) MirrorRow(row_, header_.width, bitmap_.PixelFormat());
  }

 private:
  const TTargaHeader& header_;
  TBitmap& bitmap_;
  std::vector<std::uint8_t> buffer_;
  std::uint8_t* row_ = nullptr;
};

// A bottom-up file's top rows come last, so to give rows final from the top its
// first `rows` file rows are read in blocks from the last one back, each block
// front to back so the source's window is filled once per block; read(first,
// end) reads file rows first .. end - 1, and the block's rows are then final.
template <typename TReadBlock>
void ReadBlocksFromTheEnd(const TTargaHeader& header, int rows, TRowsReport& report, TReadBlock read) {
  const std::size_t rowBytes = std::size_t{header.width} * BytesPerPixel(header.pixelDepth);
  const int blockRows =
      static_cast<int>(std::clamp<std::size_t>(TByteSource::DefaultWindowSize / rowBytes, 1, header.height));
  for (int blockEnd = rows; blockEnd > 0; blockEnd -= blockRows) {
    const int blockStart = std::max(0, blockEnd - blockRows);
    read(blockStart, blockEnd);
    report.Final(header.height - blockStart);
  }
}

void ReadUncompressedRows(TByteSource& source, const TTargaHeader& header, TBitmap& target) {
  const std::size_t rowSize = std::size_t{header.width} * BytesPerPixel(header.pixelDepth);
  TRowTarget rows(header, target);
  const std::uint64_t dataStart = source.Position();
  auto readRow = [&](int fileRow) {
    source.Seek(std::min(dataStart + std::uint64_t(fileRow) * rowSize, source.End()));
    if (source.ReadUpTo({rows.Begin(fileRow), rowSize}) != rowSize) Refuse();
    rows.End();
  };
  // Rows are final from the top down as they are read.
  TRowsReport report(target);
  if (header.TopDown()) {
    for (int fileRow = 0; fileRow < header.height; ++fileRow) {
      readRow(fileRow);
      report.Final(fileRow + 1);
    }
    return;
  }
  ReadBlocksFromTheEnd(header, header.height, report, [&](int first, int end) {
    for (int fileRow = first; fileRow < end; ++fileRow) readRow(fileRow);
  });
}

// Expands one file row, or walks past it when row is null; false when the data
// ended before the row was full.
bool ExpandRow(TTargaRLEDecoder& decoder, TByteSource& source, std::uint8_t* row, std::size_t width,
               std::size_t pixelBytes) {
  std::size_t bytesLeft = width * pixelBytes;
  while (bytesLeft > 0) {
    // A packet header and one pixel, whenever the data hold them, so the decoder
    // can always go on unless the data have ended.
    const std::span<const std::uint8_t> input = source.Peek(1 + pixelBytes);
    const TExpandResult done = row != nullptr ? decoder.ExpandPiece(input, {row, bytesLeft})
                                              : decoder.SkipPiece(input, bytesLeft / pixelBytes);
    source.Consume(done.consumed);
    if (row != nullptr) row += done.produced;
    bytesLeft -= done.produced;
    if (done.consumed == 0 && done.produced == 0) return false;
  }
  return true;
}

// Where a file row's packets start: the offset and the packet still open there.
struct TRowStart {
  std::uint64_t offset = 0;
  TTargaRLEDecoder::TOpenPacket packet;
};

// A bottom-up picture read in file order has no row final before its end, while
// a watcher (the compressor) waits for rows from the top. So the packets are
// walked once to find where each row starts, and the rows are then expanded from
// the top, block by block from the end of the data. Pixels, warnings and the rows
// the data do not reach are those of expanding in file order.
std::string ReadBottomUpRunLengthRows(TByteSource& source, const TTargaHeader& header, TBitmap& target) {
  const std::size_t pixelBytes = BytesPerPixel(header.pixelDepth);
  const int height = header.height;
  TTargaRLEDecoder decoder(header.pixelDepth);
  decoder.StartExpand();
  std::vector<TRowStart> starts;
  starts.reserve(std::size_t(height));
  int rowsReached = height;  // file rows the data start; the last may end early
  bool ended = false;
  std::uint64_t endOffset = 0;
  for (int fileRow = 0; fileRow < height && !ended; ++fileRow) {
    starts.push_back({source.Position(), decoder.OpenPacket()});
    if (!ExpandRow(decoder, source, nullptr, header.width, pixelBytes)) {
      ended = true;
      rowsReached = fileRow + 1;
      endOffset = source.Position();
    }
  }
  TRowTarget rows(header, target);
  TRowsReport report(target);
  // The top rows, which the data do not reach, stay black.
  report.Final(height - rowsReached);
  ReadBlocksFromTheEnd(header, rowsReached, report, [&](int first, int end) {
    source.Seek(starts[std::size_t(first)].offset);
    decoder.Resume(starts[std::size_t(first)].packet);
    for (int fileRow = first; fileRow < end; ++fileRow) {
      ExpandRow(decoder, source, rows.Begin(fileRow), header.width, pixelBytes);
      rows.End();
    }
  });
  report.AllFinal();
  if (!ended) return {};
  return FilledRowsText(0, height - rowsReached, height, RunLengthEndsText(endOffset));
}

// One run-length stream for the whole picture: a packet that runs past the end
// of a row goes on in the next one, and pixels past the picture's end are dropped.
// Gives the warning of data that ended early, or nothing.
std::string ReadRunLengthRows(TByteSource& source, const TTargaHeader& header, TBitmap& target) {
  if (!header.TopDown() && target.RowsWatcher() != nullptr) return ReadBottomUpRunLengthRows(source, header, target);
  const std::size_t pixelBytes = BytesPerPixel(header.pixelDepth);
  TTargaRLEDecoder decoder(header.pixelDepth);
  decoder.StartExpand();
  TRowTarget rows(header, target);
  // The stream is decoded in file order: a top-down picture's rows are final as
  // they are expanded, a bottom-up one's only at the end.
  TRowsReport report(target);
  const int height = header.height;
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    const bool whole = ExpandRow(decoder, source, rows.Begin(fileRow), header.width, pixelBytes);
    rows.End();
    if (!whole) {
      // Rows the data do not reach stay black; the row it ended in is the first of them.
      report.AllFinal();
      const std::string reason = RunLengthEndsText(source.Position());
      if (header.TopDown()) return FilledRowsText(fileRow, height - 1, height, reason);
      return FilledRowsText(0, height - 1 - fileRow, height, reason);
    }
    if (header.TopDown()) report.Final(fileRow + 1);
  }
  report.AllFinal();
  return {};
}

std::unique_ptr<TGraphic> CreateTargaGraphic() { return std::make_unique<TTargaGraphic>(); }

}  // namespace

const TGraphicClass TTargaGraphic::GraphicClass{"TTargaGraphic", &TPixmoraGraphic::GraphicClass,
                                                &CreateTargaGraphic};

void TTargaGraphic::Decode(TStream& stream, TBitmap& target) {
  TByteSource source(stream);
  const TTargaHeader header = ReadHeader(source);
  CheckHeader(header);
  source.Skip(header.idLength);
  TPalette palette = ReadColorMap(source, header, ColorManager());
  if (source.Remaining() < SmallestPixelData(header)) Refuse();

  target.SetPixelFormat(FormatFor(header));
  if (!palette.empty()) target.SetPalette(std::move(palette));
  target.SetSize(header.width, header.height);
  if (!header.RunLength()) {
    ReadUncompressedRows(source, header, target);
  } else if (std::string warning = ReadRunLengthRows(source, header, target); !warning.empty()) {
    AddWarning(std::move(warning));
  }
}
