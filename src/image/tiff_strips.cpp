#include "image/tiff_strips.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/ccitt_2d_decoder.h"
#include "image/ccitt_decoder.h"
#include "image/image_messages.h"
#include "image/packbits_decoder.h"
#include "image/tiff_deflate_decoder.h"
#include "image/tiff_jpeg_decoder.h"
#include "image/tiff_layout.h"
#include "image/tiff_lzw_decoder.h"
#include "image/tiff_samples.h"
#include "graphics/bitmap.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/parallel_work.h"
#include "graphics/rows_watcher.h"
#include "platform/stream.h"
#include "util/ordered_parallel_loop.h"

namespace TiffReader {

namespace {

// Pictures from this size on expand their strips on several threads, as long as
// no strip, stored or expanded, is larger than the second size.
constexpr std::size_t ThreadedPictureBytes = std::size_t{1} << 20;
constexpr std::uint64_t LargestThreadedStrip = std::uint64_t{16} << 20;
constexpr unsigned MaxStripThreads = 4;
// Strips taken from the file before an earlier one has finished: each costs only
// the row after its last, so a thread the system holds up leaves the others
// plenty to do.
constexpr std::size_t StripsAhead = 64;

// A strip (or a band of tiles, one row of them) taken from the file and waiting
// to be expanded: where its rows go and the stored
// bytes of each plane's strip or tiles (plane by plane, tiles left to right),
// absent when the file lists no such strip or tile.
struct TStoredStrip {
  std::size_t index = 0;
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::vector<std::vector<std::uint8_t>> pieces;
  std::vector<bool> present;
};

// How far a strip's data reached: its whole rows (the fewest of its planes or
// tiles), and for the first piece that fell short, where its data stopped.
struct TStripReach {
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::uint32_t reachedRows = 0;
  std::size_t reachedBytes = 0;  // over all pieces: none means nothing of it is in the file
  std::size_t stopByte = 0;      // where the short piece's data stopped being read
  std::size_t storedBytes = 0;   // of the short piece
  bool broke = false;            // the decoder stopped before the data's end
};

// What the finish step has gathered of the rows the data did not reach.
struct TFilledRows {
  std::uint32_t count = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::size_t strip = 0;
  TStripReach reach;  // of the first strip that fell short
  std::size_t reachedBytes = 0;
};

// What one thread needs of its own to turn strips into bitmap rows.
struct TStripWork {
  std::unique_ptr<TDecoder> decoder;
  TTiffJpegDecoder* jpeg = nullptr;  // the decoder, when it is the JPEG one
  TStoredStrip stored;
  std::vector<std::vector<std::uint8_t>> planes;
  std::vector<std::uint8_t> tile;
  TSampleRows conversion;
};

// Takes the strips in file order, expands and converts them on one or more
// threads and reports the rows they finish: the three steps of an ordered
// parallel loop.
class TStripReader {
 public:
  TStripReader(TByteSource& source, std::uint64_t base, const TTiffLayout& layout, TTiffSamples& samples,
               TBitmap& bitmap)
      : source(source), base(base), layout(layout), samples(samples), bitmap(bitmap) {}

  void Read();
  // The rows a strip holds as its data shows them, when the stated RowsPerStrip
  // cannot be right for the number of strips listed; 0 when the stated value
  // fits or the data does not settle the question.
  std::uint32_t RowsShownByData();
  // The warning for rows the data did not reach; empty when it reached all.
  std::string FilledRowsText() const;

 private:
  std::unique_ptr<TDecoder> MakeDecoder() const;
  std::uint32_t RowsInStrip(std::uint32_t strip) const;
  unsigned StripThreads();
  bool TakeNextStrip(std::size_t strip, TStoredStrip& stored);
  void TakeStrip(std::uint32_t strip, std::uint32_t firstRow, TStoredStrip& stored);
  void TakeStripPlane(std::size_t index, std::size_t size, std::vector<std::uint8_t>& bytes);
  TExpandResult ExpandPiece(TStripWork& work, const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& out,
                            std::size_t size, std::uint32_t codedWidth, std::uint32_t codedRows,
                            std::size_t stride) const;
  void NotePiece(TStripReach& reach, const TExpandResult& result, std::size_t storedBytes, std::size_t rowSize) const;
  void NoteFilledRows(std::uint32_t first, std::uint32_t last, std::size_t strip, const TStripReach& reach);
  void ExpandStrip(TStripWork& work) const;
  void ExpandTiles(TStripWork& work, TStripReach& reach) const;
  // Pixels of a coded row: the tile's width for tiles.
  std::int32_t CodedWidth() const { return std::int32_t(layout.tiled ? layout.tileWidth : layout.width); }
  std::uint32_t PiecesAcross() const { return layout.tiled ? layout.tilesAcross : 1; }
  void FinishStrip(std::size_t strip);

  TByteSource& source;
  std::uint64_t base;
  const TTiffLayout& layout;
  TTiffSamples& samples;
  TBitmap& bitmap;

  // Of the take step: the first row of the next strip, and the row after the
  // last of each strip taken but not finished (at strip % StripsAhead).
  std::uint32_t nextRow = 0;
  std::array<std::uint32_t, StripsAhead> endRows{};
  // Of the finish step: how many rows from the top are final.
  std::uint32_t rowsFinal = 0;
  // Of the work step, read by the finish step (at strip % StripsAhead).
  mutable std::array<TStripReach, StripsAhead> reaches{};
  TFilledRows filled;
};

std::unique_ptr<TDecoder> TStripReader::MakeDecoder() const {
  const bool reversed = layout.fillOrder == 2;
  switch (layout.compression) {
    case CompressionModifiedHuffman:
      return std::make_unique<TCCITTMHDecoder>(layout.t4Options, reversed, std::int32_t(layout.width));
    case CompressionFax3:
      if ((layout.t4Options & 1) != 0) return std::make_unique<TCCITT2DDecoder>(false, reversed, CodedWidth());
      return std::make_unique<TCCITTFax3Decoder>(layout.t4Options, reversed, CodedWidth());
    case CompressionFax4: return std::make_unique<TCCITT2DDecoder>(true, reversed, CodedWidth());
    case CompressionLZW: return std::make_unique<TTIFFLZWDecoder>();
    case CompressionPackBits: return std::make_unique<TPackbitsRLEDecoder>();
    case CompressionDeflate: case CompressionOldDeflate: return std::make_unique<TTiffDeflateDecoder>();
    case CompressionJpeg: case CompressionOldJpeg:
      return std::make_unique<TTiffJpegDecoder>(
          layout.jpegTables,
          layout.jpegYCbCr ? TJpegSegmentColour::YCbCrToRgb
          : layout.compression == CompressionOldJpeg ? TJpegSegmentColour::AsMarked
                                                     : TJpegSegmentColour::AsStored,
          int(layout.planeSamples));
    default: return nullptr;
  }
}

std::uint32_t TStripReader::RowsInStrip(std::uint32_t strip) const {
  if (layout.tiled) return layout.tileLength;
  // A single strip is the whole picture whatever RowsPerStrip says.
  if (layout.stripsPerPlane == 1 || layout.rowsPerStrip.empty()) return layout.height;
  const std::uint32_t rows = layout.rowsPerStrip[std::min<std::size_t>(strip, layout.rowsPerStrip.size() - 1)];
  return rows == 0 ? layout.height : rows;
}

// Reads the stored bytes of one strip, each plane's, and bit-reverses them when
// the fill order asks for it (the fax decoders reverse the bits themselves).
void TStripReader::TakeStrip(std::uint32_t strip, std::uint32_t firstRow, TStoredStrip& stored) {
  stored.index = strip;
  stored.firstRow = firstRow;
  stored.rows = std::min(RowsInStrip(strip), layout.height - firstRow);
  // A strip buffer never holds more than the rows still missing.
  const std::size_t size = CheckedMultiply(stored.rows, layout.tiled ? layout.tileRowSize : layout.planeRowSize);
  if (size > std::size_t(std::numeric_limits<std::int32_t>::max())) throw EOutOfMemory(OutOfMemoryText);
  const std::uint32_t across = PiecesAcross();
  stored.pieces.resize(std::size_t(layout.planes) * across);
  stored.present.assign(stored.pieces.size(), false);
  for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
    for (std::uint32_t column = 0; column < across; ++column) {
      const std::size_t index =
          layout.tiled ? (std::size_t(plane) * layout.stripsPerPlane + strip) * across + column
                       : std::size_t(plane) * layout.stripsPerPlane + strip;
      if (index >= layout.stripOffsets.size()) continue;
      const std::size_t piece = std::size_t(plane) * across + column;
      TakeStripPlane(index, size, stored.pieces[piece]);
      stored.present[piece] = true;
    }
  }
}

void TStripReader::TakeStripPlane(std::size_t index, std::size_t size, std::vector<std::uint8_t>& bytes) {
  source.SeekOrEnd(base + layout.stripOffsets[index]);
  const bool listed = index < layout.stripByteCounts.size();
  if (layout.compression == CompressionNone) {
    // A strip's byte count, when the file gives one, bounds its rows: the bytes
    // behind it belong to something else.
    source.ReadUpTo(std::min<std::size_t>(size, listed ? layout.stripByteCounts[index] : size), bytes);
  } else {
    source.ReadUpTo(listed ? layout.stripByteCounts[index] : 0, bytes);
  }
  // Fax decoders reverse the bits themselves; JPEG and Deflate data are bytes.
  if (layout.fillOrder == 2 && !layout.Fax() && !layout.Jpeg() && !layout.Deflate())
    for (std::uint8_t& byte : bytes) byte = ReversedBytes[byte];
}

// Expands one strip or tile of stored bytes into `size` bytes of rows `stride`
// bytes long; what the data does not reach stays zero. Gives the bytes read and
// the bytes at the front of `out` that the data reached.
TExpandResult TStripReader::ExpandPiece(TStripWork& work, const std::vector<std::uint8_t>& packed,
                                        std::vector<std::uint8_t>& out, std::size_t size, std::uint32_t codedWidth,
                                        std::uint32_t codedRows, std::size_t stride) const {
  try {
    out.assign(size, 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
  if (work.decoder == nullptr) {
    const std::size_t copied = std::min(packed.size(), size);
    std::copy_n(packed.begin(), copied, out.begin());
    return {copied, copied};
  }
  if (work.jpeg != nullptr) {
    // The old form's one stream may be rounded up to whole blocks.
    const std::uint32_t slack = layout.compression == CompressionOldJpeg ? 15 : 0;
    work.jpeg->SetFrame(codedWidth + slack, codedRows + slack, codedWidth, stride);
  }
  const TExpandResult result = work.decoder->Expand(packed, out);
  return {result.consumed, std::min(size, work.decoder->ReachedBytes(result))};
}

// Counts a plane's strip or a tile into its strip's reach.
void TStripReader::NotePiece(TStripReach& reach, const TExpandResult& result, std::size_t storedBytes,
                             std::size_t rowSize) const {
  reach.reachedBytes += result.produced;
  const std::uint32_t rows = rowSize == 0 ? reach.rows : std::uint32_t(std::min<std::size_t>(result.produced / rowSize, reach.rows));
  if (rows >= reach.reachedRows) return;
  reach.reachedRows = rows;
  reach.stopByte = result.consumed;
  reach.storedBytes = storedBytes;
  reach.broke = result.consumed < storedBytes;
}

// Expands the work's stored strip into its plane buffers and converts its rows;
// what the data does not reach stays zero.
void TStripReader::ExpandStrip(TStripWork& work) const {
  TStoredStrip& stored = work.stored;
  TStripReach& reach = reaches[stored.index % StripsAhead];
  reach = TStripReach{stored.firstRow, stored.rows, stored.rows};
  if (layout.tiled) {
    ExpandTiles(work, reach);
    return;
  }
  const std::size_t size = std::size_t(stored.rows) * layout.planeRowSize;
  work.planes.resize(layout.planes);
  for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
    std::vector<std::uint8_t>& out = work.planes[plane];
    if (!stored.present[plane]) {
      try {
        out.assign(size, 0);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory(OutOfMemoryText);
      }
      NotePiece(reach, {}, 0, layout.planeRowSize);
      continue;
    }
    if (work.decoder == nullptr) {
      // Stored rows are the rows themselves: the buffers change hands.
      const std::size_t storedBytes = stored.pieces[plane].size();
      try {
        out.swap(stored.pieces[plane]);
        out.resize(size, 0);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory(OutOfMemoryText);
      }
      const std::size_t reached = std::min(storedBytes, size);
      NotePiece(reach, {reached, reached}, storedBytes, layout.planeRowSize);
      continue;
    }
    // A strip's stream codes its own rows, the last strip's only those left.
    const TExpandResult result =
        ExpandPiece(work, stored.pieces[plane], out, size, layout.width, stored.rows, layout.planeRowSize);
    NotePiece(reach, result, stored.pieces[plane].size(), layout.planeRowSize);
  }
  samples.ConvertRows(stored.firstRow, stored.rows, work.planes, work.conversion);
}

// Expands each tile of the band, undoes the predictor within the tile's rows
// and puts the part inside the picture into the band's rows.
void TStripReader::ExpandTiles(TStripWork& work, TStripReach& reach) const {
  TStoredStrip& stored = work.stored;
  const std::size_t size = std::size_t(stored.rows) * layout.planeRowSize;
  const std::size_t tileSize = std::size_t(stored.rows) * layout.tileRowSize;
  const std::uint32_t across = PiecesAcross();
  work.planes.resize(layout.planes);
  for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
    std::vector<std::uint8_t>& out = work.planes[plane];
    try {
      out.assign(size, 0);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(OutOfMemoryText);
    }
    for (std::uint32_t column = 0; column < across; ++column) {
      const std::size_t piece = std::size_t(plane) * across + column;
      if (!stored.present[piece]) {
        NotePiece(reach, {}, 0, layout.tileRowSize);
        continue;
      }
      const TExpandResult result = ExpandPiece(work, stored.pieces[piece], work.tile, tileSize, layout.tileWidth,
                                               layout.tileLength, layout.tileRowSize);
      NotePiece(reach, result, stored.pieces[piece].size(), layout.tileRowSize);
      const std::size_t left = std::size_t(column) * layout.tileRowSize;
      const std::size_t bytes = std::min(layout.tileRowSize, layout.planeRowSize - left);
      for (std::uint32_t row = 0; row < stored.rows; ++row) {
        std::uint8_t* tileRow = work.tile.data() + std::size_t(row) * layout.tileRowSize;
        if (layout.predictor != 1) samples.UndoPredictor(tileRow, layout.tileWidth);
        std::copy_n(tileRow, bytes, out.data() + std::size_t(row) * layout.planeRowSize + left);
      }
    }
  }
  samples.ConvertRows(stored.firstRow, stored.rows, work.planes, work.conversion, true);
}

// Strips expand independently of each other, so a big picture in several strips
// spreads them over the cores; a small one is not worth starting threads for.
unsigned TStripReader::StripThreads() {
  if (layout.stripsPerPlane < 2) return 1;
  if (CheckedMultiply(layout.planeRowSize, layout.height, layout.planes) < ThreadedPictureBytes) return 1;
  // Each thread holds a strip of its own, so big strips (or byte counts that
  // claim much of the file) go one by one and cost no more memory than ever.
  std::uint64_t stripRows = layout.rowsPerStrip.empty() ? layout.height : 0;
  for (std::uint32_t rows : layout.rowsPerStrip)
    stripRows = std::max<std::uint64_t>(stripRows, rows == 0 ? layout.height : std::min(rows, layout.height));
  if (layout.tiled) {
    stripRows = std::min(layout.tileLength, layout.height);
    if (CheckedMultiply(stripRows, layout.tileRowSize) > LargestThreadedStrip) return 1;
  }
  if (CheckedMultiply(stripRows, layout.planeRowSize) > LargestThreadedStrip) return 1;
  for (std::uint64_t count : layout.stripByteCounts)
    if (count > LargestThreadedStrip) return 1;
  if (!samples.ConvertsOnThreads()) return 1;
  return UsefulThreadCount(MaxStripThreads);
}

// The take step: the next strip in the file, while rows remain, continuing the
// bitmap rows from where the strip before it ended.
bool TStripReader::TakeNextStrip(std::size_t strip, TStoredStrip& stored) {
  if (strip >= layout.stripsPerPlane || nextRow >= layout.height) return false;
  TakeStrip(std::uint32_t(strip), nextRow, stored);
  nextRow += stored.rows;
  endRows[strip % StripsAhead] = nextRow;
  return true;
}

// The finish step: the strip's rows, and every row above them, are final.
void TStripReader::FinishStrip(std::size_t strip) {
  const TStripReach& reach = reaches[strip % StripsAhead];
  filled.reachedBytes += reach.reachedBytes;
  if (reach.reachedRows < reach.rows)
    NoteFilledRows(reach.firstRow + reach.reachedRows, reach.firstRow + reach.rows - 1, strip, reach);
  rowsFinal = endRows[strip % StripsAhead];
  if (bitmap.RowsWatcher() != nullptr) bitmap.RowsWatcher()->RowsReady(bitmap, std::int32_t(rowsFinal));
}

void TStripReader::Read() {
  std::vector<TStripWork> works(StripThreads());
  for (TStripWork& work : works) {
    work.decoder = MakeDecoder();
    work.jpeg = dynamic_cast<TTiffJpegDecoder*>(work.decoder.get());
  }
  TOrderedLoopSteps steps;
  steps.take = [&](std::size_t strip, unsigned worker) { return TakeNextStrip(strip, works[worker].stored); };
  steps.work = [&](std::size_t, unsigned worker) { ExpandStrip(works[worker]); };
  steps.finish = [&](std::size_t strip) { FinishStrip(strip); };
  RunOrderedParallelLoop(unsigned(works.size()), StripsAhead, steps);
  if (nextRow < layout.height) NoteFilledRows(nextRow, layout.height - 1, layout.stripsPerPlane, TStripReach{});
  if (filled.reachedBytes == 0)
    throw EDetailed<EInvalidGraphic>(ImageMessages::InvalidFormat(ImageMessages::TiffName),
                                     "none of the pixel data is in the file: " + FilledRowsText());
  // Rows no strip reached stay black, which is final too.
  if (bitmap.RowsWatcher() != nullptr && rowsFinal < layout.height)
    bitmap.RowsWatcher()->RowsReady(bitmap, std::int32_t(layout.height));
}

// How many strips a plane needs when each holds `rows` rows.
std::uint64_t StripsForRows(std::uint32_t height, std::uint32_t rows) {
  return rows == 0 ? 1 : (std::uint64_t(height) + rows - 1) / rows;
}

std::uint32_t TStripReader::RowsShownByData() {
  if (layout.tiled || layout.stripsPerPlane < 2 || layout.rowsPerStrip.size() != 1) return 0;
  if (StripsForRows(layout.height, layout.rowsPerStrip[0]) == layout.stripsPerPlane) return 0;
  std::uint32_t rows = 0;
  if (layout.compression == CompressionNone) {
    // Stored rows: every strip but the last holds as many bytes as its rows take.
    if (layout.stripByteCounts.size() < layout.stripsPerPlane) return 0;
    const std::uint64_t bytes = layout.stripByteCounts[0];
    for (std::uint32_t strip = 1; strip + 1 < layout.stripsPerPlane; ++strip)
      if (layout.stripByteCounts[strip] != bytes) return 0;
    if (bytes % layout.planeRowSize != 0 || bytes / layout.planeRowSize >= layout.height) return 0;
    rows = std::uint32_t(bytes / layout.planeRowSize);
  } else {
    // Coded rows: the first strip's stream says where it ends.
    TStripWork work;
    work.decoder = MakeDecoder();
    work.jpeg = dynamic_cast<TTiffJpegDecoder*>(work.decoder.get());
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> out;
    const std::size_t size = CheckedMultiply(layout.height, layout.planeRowSize);
    TakeStripPlane(0, size, packed);
    const TExpandResult result = ExpandPiece(work, packed, out, size, layout.width, layout.height, layout.planeRowSize);
    if (result.produced % layout.planeRowSize != 0) return 0;
    rows = std::uint32_t(result.produced / layout.planeRowSize);
  }
  return rows != 0 && StripsForRows(layout.height, rows) == layout.stripsPerPlane ? rows : 0;
}

void TStripReader::NoteFilledRows(std::uint32_t first, std::uint32_t last, std::size_t strip,
                                  const TStripReach& reach) {
  if (filled.count == 0) {
    filled.first = first;
    filled.strip = strip;
    filled.reach = reach;
  }
  filled.count += last - first + 1;
  filled.last = last;
}

std::string CompressionName(std::uint32_t compression) {
  switch (compression) {
    case CompressionNone: return "uncompressed";
    case CompressionModifiedHuffman: return "Modified Huffman";
    case CompressionFax3: return "Group 3";
    case CompressionFax4: return "Group 4";
    case CompressionLZW: return "LZW";
    case CompressionOldJpeg: case CompressionJpeg: return "JPEG";
    case CompressionDeflate: case CompressionOldDeflate: return "Deflate";
    case CompressionPackBits: return "PackBits";
    default: return "compressed";
  }
}

std::string TStripReader::FilledRowsText() const {
  if (filled.count == 0) return {};
  const std::string height = std::to_string(layout.height);
  std::string text = filled.count == filled.last - filled.first + 1
                         ? "rows " + std::to_string(filled.first) + " to " + std::to_string(filled.last) + " of " +
                               height + " filled"
                         : std::to_string(filled.count) + " of " + height + " rows filled, the first at row " +
                               std::to_string(filled.first);
  const char* piece = layout.tiled ? "tile row " : "strip ";
  if (filled.strip >= layout.stripsPerPlane) return text + ": the file lists no " + piece + "for them";
  const TStripReach& reach = filled.reach;
  text += ": the " + CompressionName(layout.compression) + " data of " + piece + std::to_string(filled.strip);
  if (reach.storedBytes == 0) return text + " is not in the file";
  if (reach.broke) return text + " breaks at byte " + std::to_string(reach.stopByte) + " of its " +
                          std::to_string(reach.storedBytes);
  return text + " ends after its " + std::to_string(reach.storedBytes) + " bytes";
}

}  // namespace

void ReadStrips(TByteSource& source, std::uint64_t base, const TTiffLayout& layout, TTiffSamples& samples,
                TBitmap& bitmap, std::vector<std::string>& warnings) {
  // A RowsPerStrip that does not fit the strips listed would put the whole
  // picture into the first strip, or leave strips unread: the strips' own data
  // says how many rows each holds, when it says so without doubt.
  const std::uint32_t rowsShown = TStripReader(source, base, layout, samples, bitmap).RowsShownByData();
  TTiffLayout mended;
  if (rowsShown != 0) {
    mended = layout;
    mended.rowsPerStrip = {rowsShown};
    warnings.push_back("RowsPerStrip " + std::to_string(layout.rowsPerStrip[0]) + " does not fit the " +
                       std::to_string(layout.stripsPerPlane) + " strips listed: read as " +
                       std::to_string(rowsShown) + " rows a strip, as their data shows");
  }
  TStripReader reader(source, base, rowsShown != 0 ? mended : layout, samples, bitmap);
  reader.Read();
  if (std::string text = reader.FilledRowsText(); !text.empty()) warnings.push_back(std::move(text));
}

}  // namespace TiffReader
