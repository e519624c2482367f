#include "image/tiff_layout.h"

#include <algorithm>
#include <limits>
#include <string>

#include "image/image_messages.h"
#include "image/tiff_directory.h"
#include "platform/checked_size.h"
#include "platform/exception.h"

namespace TiffReader {

namespace {

using ImageMessages::TiffName;

constexpr std::uint32_t LargestDimension = std::uint32_t(std::numeric_limits<std::int32_t>::max());
// T4Options bits of two-dimensional coding and of uncompressed mode.
constexpr std::uint32_t T4TwoDimensional = 1;
constexpr std::uint32_t T4Uncompressed = 2;
// ExtraSamples: the extra sample is alpha premultiplied into the colour.
constexpr std::uint32_t ExtraAssociatedAlpha = 1;

// How many decoded bytes one byte of the file's data can give at most, so a
// picture larger than its file could ever fill is refused before allocation.
// Uncompressed strips that the file cuts short still convert, their missing rows
// black, as long as the file holds an eighth of the data.
std::uint64_t LargestExpansion(std::uint32_t compression) {
  switch (compression) {
    case CompressionNone: return 8;
    case CompressionPackBits: return 64;
    case CompressionLZW: return 4096;
    case CompressionDeflate: case CompressionOldDeflate: return 1032;  // deflate's own limit
    // A block of zero coefficients takes two bits with the shortest codes.
    case CompressionJpeg: case CompressionOldJpeg: return 1024;
    default: return 256;  // fax: a make-up code of 12 bits stands for 2560 pixels
  }
}

// Two-dimensional fax coding repeats a whole row with one bit.
bool CodesRowsInOneBit(const TTiffLayout& layout) {
  return layout.compression == CompressionFax4 ||
         (layout.compression == CompressionFax3 && (layout.t4Options & T4TwoDimensional) != 0);
}

// Tiles wider or longer than this are refused: a tile buffer is taken whole.
constexpr std::uint32_t LargestTileSide = 65536;
// Tiles of up to this many bytes are taken whatever the picture's size.
constexpr std::size_t LargestSmallTile = std::size_t{1} << 24;

std::vector<std::uint64_t> Limited(std::vector<std::uint64_t> values, std::uint64_t fileBytes) {
  for (std::uint64_t& value : values) value = std::min(value, fileBytes);
  return values;
}

void ReadFields(TTiffLayout& layout, const TTiffDirectory& directory, std::uint64_t fileBytes) {
  layout.width = directory.Value(TagImageWidth, 0);
  layout.height = directory.Value(TagImageLength, 0);
  layout.bitsPerSample = directory.Value(TagBitsPerSample, 1);
  // Without the field the data is uncompressed.
  layout.compression = directory.Value(TagCompression, CompressionNone);
  layout.photometric = directory.Value(TagPhotometric, WhiteIsZero);
  layout.fillOrder = directory.Value(TagFillOrder, 1);
  layout.samplesPerPixel = directory.Value(TagSamplesPerPixel, 1);
  layout.planarConfiguration = directory.Value(TagPlanarConfiguration, 1);
  layout.t4Options = directory.Value(TagT4Options, 0);
  layout.predictor = directory.Value(TagPredictor, 1);
  layout.tiled = directory.Has(TagTileWidth) || directory.Has(TagTileOffsets);
  if (layout.tiled) {
    layout.tileWidth = directory.Value(TagTileWidth, 0);
    layout.tileLength = directory.Value(TagTileLength, 0);
    layout.stripOffsets = Limited(directory.Values64(TagTileOffsets), fileBytes);
    layout.stripByteCounts = Limited(directory.Values64(TagTileByteCounts), fileBytes);
  } else {
    layout.stripOffsets = Limited(directory.Values64(TagStripOffsets), fileBytes);
    layout.stripByteCounts = Limited(directory.Values64(TagStripByteCounts), fileBytes);
  }
  layout.rowsPerStrip = directory.Values(TagRowsPerStrip);
}

void CheckSampleFormat(TTiffLayout& layout, const TTiffDirectory& directory) {
  const std::vector<std::uint32_t> formats = directory.Values(TagSampleFormat);
  if (!formats.empty()) layout.sampleFormat = formats[0];
  const std::uint32_t bits = layout.bitsPerSample;
  using TRefusal = EDetailed<EInvalidGraphic>;
  const TRefusal notSupported(ImageMessages::NotSupported(ImageMessages::SampleFormatIs, TiffName),
                              "SampleFormat " + std::to_string(layout.sampleFormat) + " with " + std::to_string(bits) +
                                  " bits per sample");
  for (std::uint32_t format : formats)
    if (format != layout.sampleFormat) throw notSupported;
  switch (layout.sampleFormat) {
    case SampleUnsigned:
      // Depths of 3, 5, 6, 7 or more than 32 bits are the colour manager's to refuse.
      break;
    case SampleSigned:
      if (bits < 8 || (bits > 16 && bits != 24 && bits != 32)) throw EInvalidGraphic(notSupported);
      break;
    case SampleFloat:
      if (bits != 32 && bits != 64) throw EInvalidGraphic(notSupported);
      break;
    default:
      throw EInvalidGraphic(notSupported);
  }
  if (layout.Widened() && layout.sampleFormat == SampleUnsigned && bits > 32)
    throw EColorConversionError(ImageMessages::ColorInvalidDepth);
}

void CheckPredictor(const TTiffLayout& layout) {
  const std::uint32_t bits = layout.bitsPerSample;
  const bool floating = layout.sampleFormat == SampleFloat;
  const bool horizontal = layout.predictor == 2 && !floating && (bits == 8 || bits == 16 || bits == 32);
  const bool floatingPoint = layout.predictor == 3 && floating;
  if (layout.predictor != 1 && !horizontal && !floatingPoint)
    throw EDetailed<EInvalidGraphic>(ImageMessages::NotSupported(ImageMessages::PredictorIs, TiffName),
                                     "Predictor " + std::to_string(layout.predictor) + " with " +
                                         std::to_string(bits) + " bits per sample");
}

// The old JPEG form is read when the file points to a complete interchange
// stream: that stream is then the picture's one strip.
void ReadOldJpeg(TTiffLayout& layout, const TTiffDirectory& directory, std::uint64_t fileBytes) {
  const std::vector<std::uint64_t> start = directory.Values64(TagJpegInterchangeFormat);
  if (start.empty() || start[0] == 0 || start[0] >= fileBytes)
    throw EDetailed<EInvalidGraphic>(ImageMessages::NotSupported(ImageMessages::CompressionSchemeIs, TiffName),
                                     "Compression 6 without a complete JPEG stream");
  const std::vector<std::uint64_t> length = directory.Values64(TagJpegInterchangeFormatLength);
  layout.stripOffsets = {start[0]};
  layout.stripByteCounts = {std::min(length.empty() || length[0] == 0 ? fileBytes : length[0], fileBytes - start[0])};
  layout.rowsPerStrip = {layout.height};
  layout.tiled = false;
  layout.planarConfiguration = 1;
}

void CheckTiles(TTiffLayout& layout) {
  if (layout.tileWidth == 0 || layout.tileLength == 0 || layout.tileWidth > LargestTileSide ||
      layout.tileLength > LargestTileSide)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  layout.tilesAcross = (layout.width - 1) / layout.tileWidth + 1;
}

void CheckFields(TTiffLayout& layout, const TTiffDirectory& directory, std::uint64_t fileBytes) {
  const std::string invalid = ImageMessages::InvalidFormat(TiffName);
  if (layout.width == 0 || layout.height == 0 || layout.width > LargestDimension || layout.height > LargestDimension)
    throw EInvalidGraphic(invalid);
  switch (layout.compression) {
    case CompressionNone: case CompressionModifiedHuffman: case CompressionFax3: case CompressionFax4:
    case CompressionLZW: case CompressionJpeg: case CompressionDeflate: case CompressionOldDeflate:
    case CompressionPackBits: break;
    case CompressionOldJpeg: ReadOldJpeg(layout, directory, fileBytes); break;
    default:
      throw EDetailed<EInvalidGraphic>(ImageMessages::NotSupported(ImageMessages::CompressionSchemeIs, TiffName),
                                       "Compression " + std::to_string(layout.compression));
  }
  if (layout.stripOffsets.empty()) throw EInvalidGraphic(invalid);
  if (layout.tiled) CheckTiles(layout);
  if (layout.compression != CompressionNone && layout.stripByteCounts.empty()) throw EInvalidGraphic(invalid);
  // Uncompressed mode inside fax data is not decoded.
  if (layout.compression == CompressionFax3 && (layout.t4Options & T4Uncompressed) != 0)
    throw EInvalidGraphic(ImageMessages::NotSupported(ImageMessages::TwoDimensionalCodingIs, TiffName));
  if (layout.planarConfiguration != 1 && layout.planarConfiguration != 2) throw EInvalidGraphic(invalid);
  if (layout.samplesPerPixel == 0) throw EInvalidGraphic(invalid);
  CheckSampleFormat(layout, directory);
  CheckPredictor(layout);
  if (layout.compression == CompressionJpeg) {
    const TDirectoryEntry* tables = directory.Find(TagJpegTables);
    if (tables != nullptr) layout.jpegTables = directory.RawBytes(*tables);
  }
}

// Grey and RGB pictures of 8 or 16 bits with an alpha sample premultiplied into
// their colour; an ExtraSamples field that cannot be read counts as none.
void ReadAssociatedAlpha(TTiffLayout& layout, const TTiffDirectory& directory) {
  const bool grey = layout.photometric == WhiteIsZero || layout.photometric == BlackIsZero;
  if (!grey && layout.photometric != PhotometricRGB) return;
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) return;
  layout.colourSamples = grey ? 1 : 3;
  if (layout.samplesPerPixel <= layout.colourSamples) return;
  try {
    const std::vector<std::uint32_t> extra = directory.Values(TagExtraSamples);
    layout.associatedAlpha = !extra.empty() && extra[0] == ExtraAssociatedAlpha;
  } catch (const EInvalidGraphic&) {
  } catch (const EReadError&) {
  }
}

void CheckColour(TTiffLayout& layout, const TTiffDirectory& directory) {
  const std::string invalidColour = ImageMessages::InvalidColorFormat(TiffName);
  const std::uint32_t bits = layout.bitsPerSample;
  const std::uint32_t samples = layout.samplesPerPixel;
  const bool colourDepth = bits == 8 || bits == 16 || layout.Widened();
  // The JPEG decoder turns YCbCr into RGB itself, whatever the subsampling.
  if (layout.Jpeg() && layout.photometric == PhotometricYCbCr) {
    layout.jpegYCbCr = true;
    layout.photometric = PhotometricRGB;
  }
  if (layout.Jpeg() && bits != 8) throw EInvalidGraphic(invalidColour);
  switch (layout.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
      layout.usedSamples = 1;
      break;
    case PhotometricPalette:
      if (layout.Widened() && bits <= 8) throw EInvalidGraphic(invalidColour);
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
    case PhotometricIccLab:
      if (samples < 3 || !colourDepth || layout.Widened()) throw EInvalidGraphic(invalidColour);
      layout.usedSamples = 3;
      break;
    case PhotometricYCbCr: {
      if (samples < 3 || bits != 8 || layout.Widened()) throw EInvalidGraphic(invalidColour);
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

  ReadAssociatedAlpha(layout, directory);
  // Grey with associated alpha needs the alpha plane too, to divide by it.
  layout.planes = !separate ? 1 : layout.associatedAlpha ? layout.colourSamples + 1 : layout.usedSamples;
  layout.planeSamples = separate ? 1 : samples;
  layout.planeRowSize = (CheckedMultiply(layout.width, bits, layout.planeSamples) + 7) / 8;
  if (layout.tiled) {
    // A band of the picture per row of tiles; tiles the file does not list stay black.
    // Tiles of packed samples below 8 bits must end on a byte to be put side by side.
    if (CheckedMultiply(layout.tileWidth, bits, layout.planeSamples) % 8 != 0)
      throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
    layout.tileRowSize = (CheckedMultiply(layout.tileWidth, bits, layout.planeSamples) + 7) / 8;
    layout.stripsPerPlane = (layout.height - 1) / layout.tileLength + 1;
    // A tile is expanded whole: tiles far larger than the picture they cover
    // would take memory the picture never needs.
    const std::size_t bandRows = std::min(layout.tileLength, layout.height);
    if (CheckedMultiply(layout.tileRowSize, bandRows) >
        std::max(CheckedMultiply(layout.planeRowSize, bandRows, 16), LargestSmallTile))
      throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  } else {
    layout.stripsPerPlane = std::uint32_t(separate ? layout.stripOffsets.size() / samples : layout.stripOffsets.size());
  }
  if (layout.stripsPerPlane == 0) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
}

}  // namespace

TTiffLayout ReadLayout(const TTiffDirectory& directory, bool bigEndian, std::uint64_t fileBytes) {
  TTiffLayout layout;
  layout.bigEndian = bigEndian;
  ReadFields(layout, directory, fileBytes);
  CheckFields(layout, directory, fileBytes);
  CheckColour(layout, directory);
  return layout;
}

void CheckFileCanFill(const TTiffLayout& layout, std::uint64_t fileBytes) {
  const std::uint64_t pictureBytes = CheckedMultiply(layout.planeRowSize, layout.height, layout.planes);
  const bool tooLarge = CodesRowsInOneBit(layout) ? layout.height / 8 > fileBytes
                                                  : pictureBytes / LargestExpansion(layout.compression) > fileBytes;
  if (tooLarge)
    throw EDetailed<EInvalidGraphic>(ImageMessages::InvalidFormat(TiffName),
                                     "a picture of " + std::to_string(pictureBytes) + " bytes cannot come from a file of " +
                                         std::to_string(fileBytes));
}

}  // namespace TiffReader
