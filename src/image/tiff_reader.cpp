// Reads the first image of TIFF and BigTIFF files in either byte order: strips
// or tiles of uncompressed, Modified Huffman (2), Fax3 (3, one or two-
// dimensional), Fax4 (4), LZW (5), JPEG (7, and 6 when the file points to a
// complete stream), Deflate (8 and 32946) and PackBits (32773) data in either
// fill order, horizontal differencing of 8, 16 and 32-bit samples and the
// floating-point predictor, contiguous or separate sample planes. Photometric 0
// and 1 (1, 2, 4, 8 and 16-bit grey), 3 (1, 2, 4 and 8-bit palette), 2 (8 and
// 16-bit RGB, with alpha from a fourth sample), 5 (CMYK), 6 (YCbCr without
// subsampling, or JPEG-coded with any), 8 and 9 (CIE L*a*b*, 8 and 16-bit,
// signed or ICC-style a* and b*); grey, RGB and CMYK also of 9 to 15, 24 and 32
// bits, signed, or 32 and 64-bit floating point (0.0 to 1.0); samples beyond
// those the colour needs are dropped. The picture is then turned and
// mirrored upright as its Orientation field says.
//
// Refused with the reader's messages, since each would give a wrong picture:
// fax uncompressed mode, other compressions and predictors, subsampled YCbCr
// that is not JPEG-coded, other sample formats, palettes of more than 8 bits and
// other photometric interpretations.
//
// This file ties the reader's parts together: the directory (tiff_directory),
// the checked picture layout (tiff_layout), the sample conversion
// (tiff_samples) and the strips (tiff_strips).
#include "image/tiff_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_messages.h"
#include "image/tiff_directory.h"
#include "image/tiff_layout.h"
#include "image/tiff_samples.h"
#include "image/tiff_strips.h"
#include "graphics/orientation.h"
#include "graphics/rows_watcher.h"
#include "platform/byte_reader.h"
#include "platform/byte_source.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

using namespace TiffReader;

constexpr std::size_t HeaderSize = 8;
constexpr std::uint16_t BigTiffVersion = 43;

// BigTIFF: after the version, the size of offsets (8), a reserved 0, and the
// 8-byte offset of the first directory in the next 8 bytes of the file.
std::uint64_t ReadBigTiffHeader(TByteSource& source, TByteReader& header, TByteOrder order) {
  if (header.ReadU16() != 8 || header.ReadU16() != 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::TiffName));
  std::vector<std::uint8_t> buffer;
  TByteReader offset = source.ReadSection(8, buffer, order);
  const std::uint64_t first = offset.ReadU32();
  const std::uint64_t second = offset.ReadU32();
  return order == TByteOrder::BigEndian ? first << 32 | second : second << 32 | first;
}

// Where the stored rows belong in the upright picture; a field that holds no
// number is taken as the default, rows as stored.
std::uint32_t ReadOrientation(const TTiffDirectory& directory) {
  try {
    return directory.Value(TagOrientation, OrientationTopLeft);
  } catch (const EInvalidGraphic&) {
    return OrientationTopLeft;
  }
}

void LoadTiff(TStream& stream, TColorManager& manager, TBitmap& bitmap, std::vector<std::string>& warnings) {
  // Offsets count from where the file starts in the stream.
  TByteSource source(stream);
  const std::uint64_t base = source.Position();
  std::vector<std::uint8_t> buffer;
  TByteReader reader = source.ReadSection(HeaderSize, buffer);
  // "MM" is big-endian; anything else is read as little-endian.
  const bool bigEndian = reader.Bytes()[0] == 'M' && reader.Bytes()[1] == 'M';
  const TByteOrder order = bigEndian ? TByteOrder::BigEndian : TByteOrder::LittleEndian;
  reader.SetByteOrder(order);
  reader.Skip(2);
  const std::uint16_t version = reader.ReadU16();
  if (version != 42 && version != BigTiffVersion)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(ImageMessages::TiffName));
  TTiffDirectory directory(source, base, order);
  if (version == BigTiffVersion)
    directory.Read(ReadBigTiffHeader(source, reader, order), true);
  else
    directory.Read(reader.ReadU32());
  const TTiffLayout layout = ReadLayout(directory, bigEndian, source.End() - base);
  TTiffSamples samples(layout, manager, bitmap);
  samples.Describe();
  CheckFileCanFill(layout, source.End() - base);
  bitmap.SetWidth(std::int32_t(layout.width));
  bitmap.SetHeight(std::int32_t(layout.height));
  samples.KeepDeepSamples();
  samples.SetPalette(directory);
  samples.ReadYCbCr(directory);
  const std::uint32_t orientation = ReadOrientation(directory);
  // Rows stored sideways or mirrored are not the upright picture's rows: nobody
  // may take them as final before the picture is turned, so the watcher hears at
  // once that it gets none and is let go.
  if (OrientationMovesPixels(orientation) && bitmap.RowsWatcher() != nullptr) {
    bitmap.RowsWatcher()->RowsAbandoned();
    bitmap.SetRowsWatcher(nullptr);
  }
  const std::size_t warningsBefore = warnings.size();
  ReadStrips(source, base, layout, samples, bitmap, warnings);
  // Deep samples stand for the stored rows only when every row was read and
  // stays where it was stored.
  if (warnings.size() == warningsBefore && !OrientationMovesPixels(orientation))
    bitmap.SetDeepSamples(samples.DeepSamples());
  ApplyOrientation(bitmap, orientation);
}

std::unique_ptr<TGraphic> CreateTIFFGraphic() { return std::make_unique<TTIFFGraphic>(); }

}  // namespace

const TGraphicClass TTIFFGraphic::GraphicClass{"TTIFFGraphic", &TPixmoraGraphic::GraphicClass, &CreateTIFFGraphic};

void TTIFFGraphic::Decode(TStream& stream, TBitmap& target) {
  std::vector<std::string> warnings;
  LoadTiff(stream, ColorManager(), target, warnings);
  for (std::string& warning : warnings) AddWarning(std::move(warning));
}
