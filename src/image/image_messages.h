// Texts of the picture readers, the decoders and the colour manager, and the
// failure classes of this module.
//
// Contract for every reader and decoder of src/image:
// - Bad input is refused with one of these classes and a text of this table:
//   EInvalidGraphic (a picture the reader does not accept: InvalidFormat,
//   InvalidColorFormat, NotSupported and the format's own texts), EReadError
//   "Stream read error" (data that ends where the format needs more),
//   EOutOfMemory "Out of memory" (a size beyond the bitmap limit or the system),
//   EColorConversionError (a sample description the colour manager has no
//   routine for) and EDecodeError (compressed data a decoder cannot expand).
// - EImageInternalError means a fault of this code (a broken invariant, a
//   decoder set up with values its reader should never pass), never of the input;
//   the fuzz targets stop on it.
// - Templates with "%s" in their description take the format name the reader
//   states ("PNG", "Targa", "PCX or SCR", ...).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/exception.h"

// Compressed data that a decoder cannot expand.
class EDecodeError : public Exception {
 public:
  using Exception::Exception;
};

// This module's own invariants broke: a fault of the code, never of the input.
class EImageInternalError : public Exception {
 public:
  using Exception::Exception;
};

// The number a refusal is about (a compression scheme, a depth), carried beside
// the fixed message text so the log can name it; what() stays the fixed text.
class TRefusalDetail {
 public:
  explicit TRefusalDetail(std::string detail) : detail_(std::move(detail)) {}
  virtual ~TRefusalDetail() = default;
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// A failure class of this module with its detail: caught as TBase like any other.
template <class TBase>
class EDetailed : public TBase, public TRefusalDetail {
 public:
  EDetailed(const std::string& message, std::string detail) : TBase(message), TRefusalDetail(std::move(detail)) {}
};

namespace ImageMessages {

// "Cannot load image. Invalid or unexpected %s image format."
inline std::string InvalidFormat(std::string_view format) {
  return "Cannot load image. Invalid or unexpected " + std::string(format) + " image format.";
}
// "Invalid color format in %s file."
inline std::string InvalidColorFormat(std::string_view format) {
  return "Invalid color format in " + std::string(format) + " file.";
}
// "Cannot load image. %s not supported for %s files."
inline std::string NotSupported(std::string_view what, std::string_view format) {
  return "Cannot load image. " + std::string(what) + " not supported for " + std::string(format) + " files.";
}
// "Cannot load image. CRC error found in %s file."
inline std::string CrcError(std::string_view format) {
  return "Cannot load image. CRC error found in " + std::string(format) + " file.";
}
// "Cannot load image. Palette in %s file is invalid."
inline std::string InvalidPalette(std::string_view format) {
  return "Cannot load image. Palette in " + std::string(format) + " file is invalid.";
}
// "Cannot load image. Extra compressed data found in %s file."
inline std::string ExtraCompressedData(std::string_view format) {
  return "Cannot load image. Extra compressed data found in " + std::string(format) + " file.";
}
// "Cannot load image. Compression error found in %s file."
inline std::string CompressionError(std::string_view format) {
  return "Cannot load image. Compression error found in " + std::string(format) + " file.";
}

// Format names put in the templates.
inline constexpr std::string_view PngName = "PNG";
inline constexpr std::string_view TargaName = "Targa";
inline constexpr std::string_view PcxName = "PCX";
inline constexpr std::string_view PcxOrScrName = "PCX or SCR";
inline constexpr std::string_view CompressionSchemeIs = "The compression scheme is";
inline constexpr std::string_view TiffName = "TIF/TIFF";
inline constexpr std::string_view PsdName = "PSD or PDD";
// What the not-supported template names for the TIFF variants refused because
// reading them as strips of interleaved samples would give a wrong picture.
inline constexpr std::string_view TwoDimensionalCodingIs = "Two-dimensional fax coding is";
inline constexpr std::string_view PredictorIs = "This predictor is";
inline constexpr std::string_view SampleFormatIs = "This sample format is";
inline constexpr std::string_view PaletteDepthIs = "A palette of more than 8 bits per sample is";
inline constexpr std::string_view YCbCrSubsamplingIs = "YCbCr subsampling is";
inline constexpr std::string_view PhotometricIs = "This photometric interpretation is";

inline constexpr const char* PngCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";

// The Windows bitmap reader's refusals.
inline constexpr const char* BmpNotBitmap = "Invalid Windows bitmap: the file does not start with \"BM\"";
inline constexpr const char* BmpHeaderSize = "Invalid Windows bitmap: unsupported header size";
inline constexpr const char* BmpDimensions = "Invalid Windows bitmap: width or height out of range";
inline constexpr const char* BmpBitCount = "Invalid Windows bitmap: unsupported number of bits per pixel";
inline constexpr const char* BmpCompression = "Invalid Windows bitmap: unsupported compression";
inline constexpr const char* BmpMasks = "Invalid Windows bitmap: invalid colour masks";
inline constexpr const char* BmpDataOffset = "Invalid Windows bitmap: pixel data offset inside the headers";
inline constexpr const char* BmpRleTopDown = "Invalid Windows bitmap: run-length data in a top-down bitmap";
inline constexpr const char* BmpRleOverrun = "Invalid Windows bitmap: run-length data beyond the last row";

// The decoders.
inline constexpr const char* LZ77Error = "LZ77 decompression error.";
inline constexpr const char* TiffLzwInvalidCode = "TIF LZW: invalid opcode.";
inline constexpr const char* LZ77StateBroken = "internal error: inflate state inconsistent";

// The colour manager.
inline constexpr const char* ColorInvalidDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8, or 16.";
inline constexpr const char* ColorInvalidSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char* ColorIndexedMix =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr const char* ColorNoMethod = "Color conversion failed. Could not find a proper method.";

}  // namespace ImageMessages
