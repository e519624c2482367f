// Everything the directory of a TIFF file says about its picture, read and
// checked before any pixel memory is taken.
//
// Contract: ReadLayout raises EInvalidGraphic with the reader's messages for a
// picture the reader refuses, and what the directory raises (EReadError) for
// fields that run past the end of the file; CheckFileCanFill raises
// EInvalidGraphic when the file is too small to hold the picture's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TiffReader {

class TTiffDirectory;

enum TCompression : std::uint32_t {
  CompressionNone = 1,
  CompressionModifiedHuffman = 2,
  CompressionFax3 = 3,
  CompressionFax4 = 4,
  CompressionLZW = 5,
  CompressionOldJpeg = 6,
  CompressionJpeg = 7,
  CompressionDeflate = 8,
  CompressionPackBits = 32773,
  CompressionOldDeflate = 32946,
};

enum TSampleFormat : std::uint32_t {
  SampleUnsigned = 1,
  SampleSigned = 2,
  SampleFloat = 3,
};

enum TPhotometric : std::uint32_t {
  WhiteIsZero = 0,
  BlackIsZero = 1,
  PhotometricRGB = 2,
  PhotometricPalette = 3,
  PhotometricSeparated = 5,
  PhotometricYCbCr = 6,
  PhotometricLab = 8,
  PhotometricIccLab = 9,
};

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
  std::uint32_t sampleFormat = SampleUnsigned;
  // Strip offsets and byte counts, or those of the tiles of a tiled picture.
  std::vector<std::uint64_t> stripOffsets;
  std::vector<std::uint64_t> stripByteCounts;
  std::vector<std::uint32_t> rowsPerStrip;
  // JPEG: the tables every strip's stream shares (JPEGTables, may be empty), and
  // whether the streams hold YCbCr to be turned into RGB by the JPEG decoder.
  std::vector<std::uint8_t> jpegTables;
  bool jpegYCbCr = false;

  // Tiles: each band of the picture is a row of tiles; the planes' tiles follow
  // each other (tilesAcross x tilesDown of them per plane).
  bool tiled = false;
  std::uint32_t tileWidth = 0;
  std::uint32_t tileLength = 0;
  std::uint32_t tilesAcross = 0;
  std::size_t tileRowSize = 0;

  // Samples of a pixel that the colour description reads: 1, 3 or 4.
  std::uint32_t usedSamples = 1;
  // Grey or RGB of 8 or 16 bits whose first extra sample is associated alpha
  // (ExtraSamples 1): the colour samples, colourSamples of them, hold colour
  // times alpha, and the alpha sample follows them.
  bool associatedAlpha = false;
  std::uint32_t colourSamples = 1;
  // Each sample in a plane of its own (planar configuration 2 with several samples).
  bool separate = false;
  // Separate planes: one per used sample; contiguous samples: one.
  std::uint32_t planes = 1;
  // Samples of one pixel within a plane's row, and the bytes of such a row.
  std::uint32_t planeSamples = 1;
  std::size_t planeRowSize = 0;
  std::uint32_t stripsPerPlane = 0;

  bool Fax() const {
    return compression == CompressionModifiedHuffman || compression == CompressionFax3 ||
           compression == CompressionFax4;
  }
  bool Jpeg() const { return compression == CompressionJpeg || compression == CompressionOldJpeg; }
  bool Deflate() const { return compression == CompressionDeflate || compression == CompressionOldDeflate; }
  // Samples the colour manager cannot read as they are (deep, signed or floating
  // point) are brought to 8 bits first.
  bool Widened() const {
    return sampleFormat != SampleUnsigned || (bitsPerSample > 8 && bitsPerSample != 16);
  }
  // Bits of a sample as the colour manager sees it.
  std::uint32_t ColourBits() const { return Widened() ? 8 : bitsPerSample; }
};

// The fields of the directory, checked; bigEndian is the file's byte order;
// fileBytes bounds what the fields may claim to be in the file.
TTiffLayout ReadLayout(const TTiffDirectory& directory, bool bigEndian, std::uint64_t fileBytes);

// Refuses a picture larger than `fileBytes` of data could ever fill.
void CheckFileCanFill(const TTiffLayout& layout, std::uint64_t fileBytes);

}  // namespace TiffReader
