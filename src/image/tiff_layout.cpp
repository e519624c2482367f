#include "image/tiff_layout.h"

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
    default: return 256;  // fax: a make-up code of 12 bits stands for 2560 pixels
  }
}

void ReadFields(TTiffLayout& layout, const TTiffDirectory& directory) {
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

void CheckFields(TTiffLayout& layout, const TTiffDirectory& directory) {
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
    case PhotometricIccLab:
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

  ReadAssociatedAlpha(layout, directory);
  // Grey with associated alpha needs the alpha plane too, to divide by it.
  layout.planes = !separate ? 1 : layout.associatedAlpha ? layout.colourSamples + 1 : layout.usedSamples;
  layout.planeSamples = separate ? 1 : samples;
  layout.planeRowSize = (CheckedMultiply(layout.width, bits, layout.planeSamples) + 7) / 8;
  layout.stripsPerPlane = std::uint32_t(separate ? layout.stripOffsets.size() / samples : layout.stripOffsets.size());
  if (layout.stripsPerPlane == 0) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
}

}  // namespace

TTiffLayout ReadLayout(const TTiffDirectory& directory, bool bigEndian) {
  TTiffLayout layout;
  layout.bigEndian = bigEndian;
  ReadFields(layout, directory);
  CheckFields(layout, directory);
  CheckColour(layout, directory);
  return layout;
}

void CheckFileCanFill(const TTiffLayout& layout, std::uint64_t fileBytes) {
  const std::uint64_t pictureBytes = CheckedMultiply(layout.planeRowSize, layout.height, layout.planes);
  if (pictureBytes / LargestExpansion(layout.compression) > fileBytes)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
}

}  // namespace TiffReader
