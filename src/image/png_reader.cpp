// Reads PNG files: every colour type and bit depth of the format (grey 1 to 16
// bits, RGB 8 and 16, palette 1 to 8, grey with alpha and RGB with alpha 8 and
// 16), plain or Adam7-interlaced, with the five filters. Of the ancillary chunks
// gAMA (through the colour manager's gamma table), bKGD and tRNS (a transparent
// grey level or colour) are read; other ancillary chunks are skipped unchecked.
//
// Grey pictures become 1, 4 or 8-bit bitmaps with a grey palette (2-bit samples
// are widened to 4 bits, 16-bit ones narrowed to 8), palette pictures 1, 4 or
// 8-bit bitmaps with the file's palette, RGB 24-bit and RGB with alpha 32-bit
// bitmaps; grey with alpha becomes 8-bit grey, the alpha dropped.
#include "image/png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <span>
#include <vector>

#include "graphics/rows_report.h"
#include "image/image_messages.h"
#include "image/lz77_decoder.h"
#include "image/png_deep_rows.h"
#include "image/png_filters.h"
#include "platform/byte_reader.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/byte_source.h"
#include "platform/parallel_work.h"
#include "platform/stream.h"
#include "util/ordered_parallel_loop.h"

namespace {


constexpr std::uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t LargestChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t LargestDimension = 0x7FFFFFFF;
constexpr std::size_t HeaderDataLength = 13;
// Image data is read from the file in pieces of at most this size, so a single
// huge IDAT chunk costs no more memory than a small one.
constexpr std::size_t ImageDataPieceSize = 256 * 1024;
// Rows are inflated on one thread and unfiltered and converted on another, a
// batch of rows apart, when a pass holds at least this many bytes and a row no
// more than the largest batch; a batch holds about BatchBytes, and BatchesAhead
// batches are inflated ahead of the one being converted at most.
constexpr std::size_t SmallestThreadedPass = std::size_t{4} << 20;
constexpr std::size_t BatchBytes = 256 * 1024;
constexpr std::size_t BatchesAhead = 4;

// Chunk types as big-endian numbers of their four letters in upper case; a type
// read from the file is compared with bit 5 of every byte cleared.
constexpr std::uint32_t TypeCode(const char (&name)[5]) {
  return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
         (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t CaseBits = 0x20202020;
constexpr std::uint32_t IHDR = TypeCode("IHDR");
constexpr std::uint32_t IDAT = TypeCode("IDAT");
constexpr std::uint32_t PLTE = TypeCode("PLTE");
constexpr std::uint32_t GAMA = TypeCode("GAMA");
constexpr std::uint32_t BKGD = TypeCode("BKGD");
constexpr std::uint32_t TRNS = TypeCode("TRNS");
constexpr std::uint32_t IEND = TypeCode("IEND");

enum : std::uint8_t { ColorGray = 0, ColorRGB = 2, ColorPalette = 3, ColorGrayAlpha = 4, ColorRGBAlpha = 6 };

struct TImageHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colorType = 0;
  std::uint8_t compressionMethod = 0;
  std::uint8_t filterMethod = 0;
  std::uint8_t interlaceMethod = 0;
};

bool ValidColorFormat(std::uint8_t colorType, std::uint8_t depth) {
  switch (colorType) {
    case ColorGray: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case ColorPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case ColorRGB:
    case ColorGrayAlpha:
    case ColorRGBAlpha: return depth == 8 || depth == 16;
    default: return false;
  }
}

std::uint32_t SamplesPerPixel(std::uint8_t colorType) {
  switch (colorType) {
    case ColorRGB: return 3;
    case ColorGrayAlpha: return 2;
    case ColorRGBAlpha: return 4;
    default: return 1;
  }
}

struct TAdam7Pass {
  std::uint32_t startRow, startColumn, rowStep, columnStep;
  std::uint8_t mask;
};

constexpr TAdam7Pass Adam7Passes[7] = {
    {0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
    {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF},
};

// The state of one load: the source, the current chunk, the image data being
// inflated and the picture being built.
class TPNGLoader {
 public:
  TPNGLoader(TStream& stream, TColorManager& manager, TBitmap& bitmap)
      : source(stream), manager(manager), bitmap(bitmap), decoder(1), report(bitmap) {}

  void Load();
  // What was filled because the image data ended early; empty when it did not.
  std::string ShortDataText() const;
  bool NothingInflated() const { return dataEnded && inflatedBytes == 0; }

 private:
  void ReadChunkHeader();
  bool IsChunk(std::uint32_t type) const { return (chunkType & ~CaseBits) == type; }
  void CheckCrc(std::uint32_t computed);
  // The current chunk's data, its CRC checked; the next header is not read.
  std::span<const std::uint8_t> ReadChunkData();
  // The last case of the chunk loop; true at IEND.
  bool SkipChunk();

  void ReadImageHeader();
  void Describe();
  void ReadPalette();
  void ReadGamma();
  void ReadTransparency();

  void DecodeImage();
  // Rows are final as they are decoded when the picture is not interlaced.
  void DecodeRows(std::uint32_t startRow, std::uint32_t rowStep, std::size_t rowSize, std::uint8_t mask,
                  bool rowsFinal, std::uint32_t startColumn = 0, std::uint32_t columnStep = 1);
  // Inflates up to count bytes into buffer; gives the count that arrived, fewer
  // only when the image data ended.
  std::size_t ReadDecompressed(std::uint8_t* buffer, std::size_t count);
  bool NextImageInput();
  void BeginImageChunk();
  void ReadImagePiece();

  TByteSource source;
  TColorManager& manager;
  TBitmap& bitmap;
  TLZ77Decoder decoder;
  TRowsReport report;

  std::uint32_t chunkLength = 0;
  std::uint32_t chunkType = 0;
  std::uint8_t chunkTypeBytes[4] = {0, 0, 0, 0};
  std::vector<std::uint8_t> chunkData;

  // Image data: what is left of the piece being inflated (a view of the
  // source), and what is left of the current IDAT chunk in the source.
  const std::uint8_t* inputNext = nullptr;
  std::size_t inputLeft = 0;
  std::uint32_t imageChunkLeft = 0;
  // Of the rows' inflated bytes: how many came, and whether the data ended before all did.
  std::uint64_t inflatedBytes = 0;
  bool dataEnded = false;
  // The 16-bit samples, when the run keeps them.
  std::shared_ptr<TDeepSamples> deep;
  std::uint32_t imageChunkCrc = 0;

  TImageHeader header;
  std::uint32_t filterDistance = 1;
  std::uint32_t samplesPerPixel = 1;
  bool described = false;
  // Set once the rows have been decoded: image data that starts again after
  // another chunk decodes them anew.
  bool imageDecoded = false;
  bool palettePending = false;
  TPalette pendingPalette;
  std::vector<std::uint8_t> rowBuffers[2];
  // Inflated rows waiting to be unfiltered, when the two steps run on two
  // threads: BatchesAhead batches, and the byte count each row received.
  std::vector<std::uint8_t> batchRows;
  std::vector<std::size_t> batchCounts;
};

void TPNGLoader::ReadChunkHeader() {
  std::uint8_t bytes[8];
  source.ReadExactly(bytes);
  TByteReader header(bytes, sizeof bytes, TByteOrder::BigEndian);
  chunkLength = header.ReadU32();
  std::memcpy(chunkTypeBytes, bytes + 4, 4);
  chunkType = header.ReadU32();
  if (chunkLength > LargestChunkLength) throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PngName));
}

void TPNGLoader::CheckCrc(std::uint32_t computed) {
  std::uint8_t stored[4];
  source.ReadExactly(stored);
  if (TByteReader(stored, sizeof stored, TByteOrder::BigEndian).ReadU32() != computed) throw EInvalidGraphic(ImageMessages::CrcError(ImageMessages::PngName));
}

std::span<const std::uint8_t> TPNGLoader::ReadChunkData() {
  const std::span<const std::uint8_t> data = source.ReadSection(chunkLength, chunkData).Bytes();
  uLong crc = crc32(0L, chunkTypeBytes, 4);
  // zlib answers 0 for a null buffer, which an empty view may hand it.
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  CheckCrc(std::uint32_t(crc));
  return data;
}

bool TPNGLoader::SkipChunk() {
  // A chunk running past the end of the file fails at the next header, not here:
  // an IEND chunk that does so still ends the picture.
  source.Skip(std::min<std::uint64_t>(std::uint64_t{chunkLength} + 4, source.Remaining()));
  if (IsChunk(IEND)) return true;
  if ((chunkTypeBytes[0] & 0x20) == 0) throw EInvalidGraphic(ImageMessages::PngCriticalChunk);
  return false;
}

void TPNGLoader::Load() {
  std::uint8_t signature[8];
  source.ReadExactly(signature);
  if (std::memcmp(signature, Signature, sizeof Signature) != 0) throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PngName));
  ReadChunkHeader();
  if (!IsChunk(IHDR)) throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PngName));
  manager.SrcFlags = OptSwap16;
  ReadImageHeader();
  decoder.StartExpand();
  for (;;) {
    ReadChunkHeader();
    if (IsChunk(IDAT)) {
      DecodeImage();
      // The chunk that ended the image data is current now; it is skipped below.
    } else if (IsChunk(PLTE)) {
      ReadPalette();
      continue;
    } else if (IsChunk(GAMA)) {
      ReadGamma();
      continue;
    } else if (IsChunk(BKGD)) {
      // Every pixel is written by the rows, so no background ever shows; the
      // chunk is read for its CRC only.
      ReadChunkData();
      continue;
    } else if (IsChunk(TRNS)) {
      ReadTransparency();
      continue;
    }
    if (SkipChunk()) break;
  }
  decoder.FinishExpand();
}

void TPNGLoader::ReadImageHeader() {
  TByteReader data(ReadChunkData());
  if (data.Size() < HeaderDataLength) throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PngName));
  header.width = data.ReadU32BE();
  header.height = data.ReadU32BE();
  header.bitDepth = data.ReadU8();
  header.colorType = data.ReadU8();
  header.compressionMethod = data.ReadU8();
  header.filterMethod = data.ReadU8();
  header.interlaceMethod = data.ReadU8();
  if (header.width == 0 || header.height == 0 || header.width > LargestDimension || header.height > LargestDimension)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::PngName));
  if (header.compressionMethod != 0) throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::CompressionSchemeIs, ImageMessages::PngName));
  if (!ValidColorFormat(header.colorType, header.bitDepth)) throw EInvalidGraphic(ImageMessages::InvalidColorFormat(ImageMessages::PngName));
  samplesPerPixel = SamplesPerPixel(header.colorType);
  filterDistance = std::max<std::uint32_t>(1, samplesPerPixel * header.bitDepth / 8);
}

// Hands the colour manager the source and target of the colour type and sets the
// bitmap's pixel format; grey pictures get their grey palette as pending palette.
void TPNGLoader::Describe() {
  const std::uint8_t depth = header.bitDepth;
  switch (header.colorType) {
    case ColorGray:
    case ColorPalette:
      manager.SetSrcSampleCount(1);
      manager.SetSrcSampleBits(depth);
      manager.SetDstSampleCount(1);
      manager.SetDstSampleBits(depth == 2 ? 4 : depth == 16 ? 8 : depth);
      break;
    case ColorRGB:
      manager.SetSrcSampleCount(3);
      manager.SetSrcScheme(SchemeRGB);
      manager.SetSrcSampleBits(depth);
      manager.SetDstSampleCount(3);
      manager.SetDstScheme(SchemeBGR);
      manager.SetDstSampleBits(8);
      break;
    case ColorGrayAlpha:
      manager.SetSrcSampleCount(1);
      manager.SetSrcScheme(SchemeGrayAlpha);
      manager.SetSrcSampleBits(depth);
      manager.SetDstSampleCount(1);
      manager.SetDstSampleBits(8);
      break;
    case ColorRGBAlpha:
      manager.SetSrcSampleCount(4);
      manager.SetSrcScheme(SchemeRGBA);
      manager.SetSrcSampleBits(depth);
      manager.SetDstSampleCount(4);
      manager.SetDstScheme(SchemeBGRA);
      manager.SetDstSampleBits(8);
      break;
  }
  bitmap.SetPixelFormat(manager.PixelFormatFor());
  if (header.colorType == ColorGray) {
    pendingPalette = manager.BuildGrayPalette(false);
    palettePending = true;
  } else if (header.colorType == ColorGrayAlpha) {
    // Grey-and-alpha rows take the gamma table in their values already; a
    // corrected palette on top would correct them twice.
    const TConvertOptions flags = manager.DstFlags;
    manager.DstFlags &= TConvertOptions(~OptGamma);
    pendingPalette = manager.BuildGrayPalette(false);
    manager.DstFlags = flags;
    palettePending = true;
  }
  described = true;
}

void TPNGLoader::ReadPalette() {
  if (chunkLength % 3 != 0) throw EInvalidGraphic(ImageMessages::InvalidPalette(ImageMessages::PngName));
  std::span<const std::uint8_t> data = ReadChunkData();
  if (header.colorType != ColorPalette) return;
  Describe();
  const std::int32_t entries = std::int32_t(std::min<std::size_t>(data.size() / 3, 256));
  pendingPalette = manager.BuildColorPalette({data.data()}, PalRGB8, entries);
  palettePending = true;
}

void TPNGLoader::ReadGamma() {
  TByteReader data(ReadChunkData());
  // A gAMA chunk too short to hold its value is ignored, like any damaged
  // ancillary chunk that the picture does not need.
  if (data.Size() < 4) return;
  const std::uint32_t stored = data.ReadU32BE();
  const float imageGamma = stored == 0 ? 1.0f : float(double(stored) / 100000.0);
  manager.BuildGammaLut(imageGamma, 2.2f);
  manager.DstFlags |= OptGamma;
}

void TPNGLoader::ReadTransparency() {
  TByteReader data(ReadChunkData());
  const std::uint8_t depth = header.bitDepth;
  // The colour is brought to 8 bits per component like the pixels themselves.
  auto to8 = [depth](std::uint16_t value) -> std::uint8_t {
    if (depth == 16) return Scale16(value);
    const std::uint32_t largest = (1u << depth) - 1;
    return std::uint8_t((std::min<std::uint32_t>(value, largest) * 255) / largest);
  };
  // Other colour types, and chunks too short for their colour, give none.
  TColor color;
  if (header.colorType == ColorGray && data.Size() >= 2) {
    const std::uint8_t grey = to8(data.ReadU16BE());
    color = RGBToColor(grey, grey, grey);
  } else if (header.colorType == ColorRGB && data.Size() >= 6) {
    const std::uint8_t red = to8(data.ReadU16BE());
    const std::uint8_t green = to8(data.ReadU16BE());
    color = RGBToColor(red, green, to8(data.ReadU16BE()));
  } else {
    return;
  }
  bitmap.SetTransparentColor(color);
  bitmap.SetTransparent(true);
}

void TPNGLoader::BeginImageChunk() {
  // A length that the file cannot hold fails before any of the chunk is inflated.
  if (chunkLength > source.Remaining()) throw EReadError(StreamReadErrorText);
  imageChunkLeft = chunkLength;
  imageChunkCrc = std::uint32_t(crc32(0L, chunkTypeBytes, 4));
  if (imageChunkLeft == 0) {
    CheckCrc(imageChunkCrc);
    ReadChunkHeader();
  }
}

// Takes the next piece of the current IDAT chunk as inflate's input; after the
// chunk's last piece its CRC is checked and the next chunk header is read, so a
// chunk no larger than a piece is checked before any of it is inflated. The
// last piece is viewed with the CRC and header behind it, so reading them does
// not move the source's window under the piece.
void TPNGLoader::ReadImagePiece() {
  const std::size_t piece = std::min<std::size_t>(imageChunkLeft, ImageDataPieceSize);
  const bool last = piece == imageChunkLeft;
  const std::span<const std::uint8_t> bytes = source.Peek(last ? piece + 12 : piece);
  if (bytes.size() < piece) throw EReadError(StreamReadErrorText);
  source.Consume(piece);
  // zlib answers 0 for a null buffer, which an empty view may hand it.
  if (piece != 0) imageChunkCrc = std::uint32_t(crc32(imageChunkCrc, bytes.data(), uInt(piece)));
  imageChunkLeft -= std::uint32_t(piece);
  inputNext = bytes.data();
  inputLeft = piece;
  if (imageChunkLeft == 0) {
    CheckCrc(imageChunkCrc);
    ReadChunkHeader();
  }
}

// Gives inflate new input; false when the image data has ended (the current chunk
// is not IDAT).
bool TPNGLoader::NextImageInput() {
  for (;;) {
    if (imageChunkLeft > 0) {
      ReadImagePiece();
      return true;
    }
    if (!IsChunk(IDAT)) return false;
    BeginImageChunk();  // an empty chunk moves straight on to the next header
  }
}

std::size_t TPNGLoader::ReadDecompressed(std::uint8_t* buffer, std::size_t count) {
  std::uint8_t* target = buffer;
  std::size_t wanted = count;
  while (wanted > 0) {
    // Image data that ends early leaves the rest of the buffer as it was.
    if (inputLeft == 0 && !NextImageInput()) {
      dataEnded = true;
      return count - wanted;
    }
    const TExpandResult done = decoder.Expand({inputNext, inputLeft}, {target, wanted});
    inflatedBytes += done.produced;
    inputLeft -= done.consumed;
    inputNext += done.consumed;
    wanted -= done.produced;
    target += done.produced;
    const std::int32_t result = decoder.LastResult();
    if (result == Z_STREAM_END) {
      if (wanted > 0 || inputLeft > 0 || imageChunkLeft > 0) throw EInvalidGraphic(ImageMessages::ExtraCompressedData(ImageMessages::PngName));
      return count;
    }
    if (result != Z_OK) throw EInvalidGraphic(ImageMessages::CompressionError(ImageMessages::PngName));
  }
  return count;
}

// Each row is inflated (the take step of an ordered loop, in file order), then
// unfiltered against the row before it and converted into the bitmap (the finish
// step, in order too). On one thread a row is inflated straight into the current
// row buffer; on two, rows are inflated a batch ahead into batch buffers and
// copied into the current row buffer when their turn comes, so the buffers go
// through the very states they would on one thread (image data that end early
// leave a row's last bytes as the buffer held them).
void TPNGLoader::DecodeRows(std::uint32_t startRow, std::uint32_t rowStep, std::size_t rowSize, std::uint8_t mask,
                            bool rowsFinal, std::uint32_t startColumn, std::uint32_t columnStep) {
  const TUnfilter unfilter = UnfilterFor(filterDistance);
  const std::int32_t width = std::int32_t(header.width);
  const std::size_t rowBytes = rowSize + 1;
  const std::uint32_t rowCount = startRow < header.height ? (header.height - startRow - 1) / rowStep + 1 : 0;
  std::uint8_t* current = rowBuffers[0].data();
  std::uint8_t* prior = rowBuffers[1].data();
  // The row above the first row of the picture or of a pass is all zeros.
  std::memset(prior, 0, rowBytes);

  // Batches are laid out for the picture's widest rows; a pass's rows are no wider.
  const bool threaded = !batchRows.empty() && CheckedMultiply(rowBytes, rowCount) >= SmallestThreadedPass;
  const std::size_t rowsPerBatch = threaded ? batchCounts.size() / BatchesAhead : 1;
  TOrderedLoopSteps steps;
  steps.take = [&](std::size_t batch, unsigned) {
    const std::size_t first = batch * rowsPerBatch;
    if (first >= rowCount) return false;
    const std::size_t rows = std::min<std::size_t>(rowsPerBatch, rowCount - first);
    if (!threaded) {
      ReadDecompressed(current, rowBytes);
      return true;
    }
    const std::size_t slot = (batch % BatchesAhead) * rowsPerBatch;
    for (std::size_t row = 0; row < rows; ++row)
      batchCounts[slot + row] = ReadDecompressed(batchRows.data() + (slot + row) * rowBytes, rowBytes);
    return true;
  };
  steps.work = [](std::size_t, unsigned) {};
  steps.finish = [&](std::size_t batch) {
    const std::size_t first = batch * rowsPerBatch;
    const std::size_t rows = std::min<std::size_t>(rowsPerBatch, rowCount - first);
    const std::size_t slot = (batch % BatchesAhead) * rowsPerBatch;
    for (std::size_t index = 0; index < rows; ++index) {
      if (threaded) std::memcpy(current, batchRows.data() + (slot + index) * rowBytes, batchCounts[slot + index]);
      const std::uint32_t row = startRow + std::uint32_t(first + index) * rowStep;
      unfilter(current[0], current + 1, prior + 1, rowSize);
      if (deep)
        KeepPngDeepRow(*deep, current + 1, int(samplesPerPixel), row, startColumn, columnStep, rowSize / (samplesPerPixel * 2));
      manager.ConvertPixels(current + 1, mask, width, bitmap.ScanLine(std::int32_t(row)));
      if (rowsFinal) report.Final(std::int32_t(row + 1));
      std::swap(current, prior);
    }
  };
  RunOrderedParallelLoop(threaded ? UsefulThreadCount(2) : 1, threaded ? BatchesAhead : 1, steps);
  // The next pass starts from the buffer holding the last row read.
  if (current != rowBuffers[0].data()) std::swap(rowBuffers[0], rowBuffers[1]);
}

void TPNGLoader::DecodeImage() {
  // The rows told of as final are written again.
  if (imageDecoded) report.Withdraw();
  imageDecoded = true;
  if (!described) Describe();
  if (palettePending) {
    bitmap.SetPalette(std::move(pendingPalette));
    pendingPalette.clear();
    palettePending = false;
  }
  bitmap.SetWidth(std::int32_t(header.width));
  bitmap.SetHeight(std::int32_t(header.height));
  deep = PngDeepSamplesFor(header.width, header.height, header.colorType, header.bitDepth);

  const std::size_t depth = header.bitDepth;
  const std::size_t rowSize =
      CheckedMultiply((CheckedMultiply(header.width, depth) + 7) / 8, samplesPerPixel);
  // Two rows in flight; a row is at most twice a bitmap row, but a width the
  // bitmap accepted can still ask for more than the memory limit allows.
  const std::size_t bufferSize = CheckedAdd(rowSize, 1);
  if (CheckedMultiply(bufferSize, 2) > BitmapMemoryLimit()) throw EOutOfMemory(OutOfMemoryText);
  for (auto& buffer : rowBuffers) {
    try {
      buffer.assign(bufferSize, 0);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(OutOfMemoryText);
    }
  }
  // Batches for a second thread, when the picture is big enough to gain from one
  // and its rows small enough to batch; the conversion must exist (a picture
  // whose rows cannot be converted fails on one thread, at its first row).
  batchRows.clear();
  batchCounts.clear();
  if (bufferSize <= BatchBytes && CheckedMultiply(bufferSize, header.height) >= SmallestThreadedPass &&
      UsefulThreadCount(2) > 1 && manager.PrepareRows()) {
    const std::size_t rowsPerBatch = BatchBytes / bufferSize;
    try {
      batchRows.resize(BatchesAhead * rowsPerBatch * bufferSize);
      batchCounts.resize(BatchesAhead * rowsPerBatch);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(OutOfMemoryText);
    }
  }

  if (header.interlaceMethod != 1) {
    DecodeRows(0, 1, rowSize, 0xFF, true);
  } else {
    for (const TAdam7Pass& pass : Adam7Passes) {
      if (pass.startColumn >= header.width) continue;
      const std::size_t passWidth = (std::size_t(header.width) + pass.columnStep - pass.startColumn - 1) / pass.columnStep;
      const std::size_t passRowSize = (passWidth * depth + 7) / 8 * samplesPerPixel;
      DecodeRows(pass.startRow, pass.rowStep, passRowSize, pass.mask, false, pass.startColumn, pass.columnStep);
    }
  }
  // Every row is final once the last pass is in (or the image data ended early).
  report.AllFinal();
  // Rows the image data did not reach were filled in 8 bits only.
  bitmap.SetDeepSamples(dataEnded ? nullptr : deep);

  // Whatever image data follows the last row is read and checked, not used.
  while (imageChunkLeft > 0) ReadImagePiece();
  while (IsChunk(IDAT)) {
    BeginImageChunk();
    while (imageChunkLeft > 0) ReadImagePiece();
  }
  inputLeft = 0;
}

std::unique_ptr<TGraphic> CreatePNGGraphic() { return std::make_unique<TPNGGraphic>(); }

}  // namespace

const TGraphicClass TPNGGraphic::GraphicClass{"TPNGGraphic", &TPixmoraGraphic::GraphicClass, &CreatePNGGraphic};

std::string TPNGLoader::ShortDataText() const {
  if (!dataEnded) return {};
  return "the image data ends after " + std::to_string(inflatedBytes) +
         " bytes of filtered rows; the rows it does not reach are filled";
}

void TPNGGraphic::Decode(TStream& stream, TBitmap& target) {
  TPNGLoader loader(stream, ColorManager(), target);
  loader.Load();
  if (loader.NothingInflated())
    throw EDetailed<EInvalidGraphic>(ImageMessages::InvalidFormat(ImageMessages::PngName),
                                     "none of the pixel data is in the file");
  if (std::string text = loader.ShortDataText(); !text.empty()) AddWarning(std::move(text));
}
