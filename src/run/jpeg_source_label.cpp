/*
 * Turns a parsed JPEG frame header into the values a DICOM file declares for it. LabelJpegFrame
 * first asks RefusalOf whether the frame can be carried, and only a frame that passes gets a
 * transfer syntax, bit depths and a colour model. The helpers that pick those values rely on that
 * check and do not repeat it. Nothing is kept between calls.
 */
#include "run/jpeg_source_label.h"

namespace {

namespace Refusals {
const char* const NoFrame = "no JPEG frame header";
const char* const Arithmetic = "arithmetic coding, which no DICOM transfer syntax carries";
const char* const Hierarchical = "a hierarchical frame, which no DICOM transfer syntax carries";
const char* const Cmyk = "four components (CMYK), which DICOM cannot describe";
inline std::string Components(int count) { return std::to_string(count) + " components"; }
inline std::string Precision(int bits) { return "a precision of " + std::to_string(bits) + " bits"; }
const char* const NoSize = "a frame without width or height";
const char* const NoScan = "no scan header";
inline std::string Predictor(int selection) { return "lossless selection value " + std::to_string(selection); }
}  // namespace Refusals

// The first failed test names the refusal, so order decides the message: an arithmetic-coded frame
// with four components is reported as arithmetic coding. An empty result means the frame passes.
std::string RefusalOf(const TJpegFrame& frame) {
  if (!frame.found) return Refusals::NoFrame;
  if (IsArithmeticSof(frame.marker)) return Refusals::Arithmetic;
  if (frame.hierarchical) return Refusals::Hierarchical;
  if (frame.components == 4) return Refusals::Cmyk;
  if (frame.components != 1 && frame.components != 3) return Refusals::Components(frame.components);
  if (frame.width == 0 || frame.height == 0) return Refusals::NoSize;
  const bool eightOrTwelve = frame.precision == 8 || frame.precision == 12;
  switch (frame.marker) {
    case SofBaseline:
      if (frame.precision != 8) return Refusals::Precision(frame.precision);
      break;
    case SofExtended:
    case SofProgressive:
      if (!eightOrTwelve) return Refusals::Precision(frame.precision);
      break;
    case SofLossless:
      if (frame.precision < 2 || frame.precision > 16) return Refusals::Precision(frame.precision);
      // The selection value comes from the scan header, so a missing scan is reported before the
      // value is judged.
      if (!frame.scanFound) return Refusals::NoScan;
      if (frame.selection < 1 || frame.selection > 7) return Refusals::Predictor(frame.selection);
      break;
    default: return Refusals::NoFrame;
  }
  return {};
}

const char* TransferSyntaxOf(const TJpegFrame& frame) {
  switch (frame.marker) {
    case SofBaseline: return JpegBaselineTransferSyntaxUid;
    case SofExtended: return JpegExtendedTransferSyntaxUid;
    case SofProgressive: return JpegFullProgressionTransferSyntaxUid;
    // After RefusalOf only a lossless frame gets here, with a selection of 1 to 7; 1 has a
    // transfer syntax of its own.
    default: return frame.selection == 1 ? JpegLosslessFirstOrderTransferSyntaxUid : JpegLosslessTransferSyntaxUid;
  }
}

std::string ColourModelOf(const TJpegFrame& frame, int writeYBRColor) {
  if (frame.components == 1) return "MONOCHROME2";
  if (StoresRgb(frame)) return "RGB";
  // Lossless coders do not transform colour: without a marker that says YCbCr the samples are RGB.
  if (frame.marker == SofLossless && !frame.jfif && !(frame.adobe && frame.adobeTransform != 0)) return "RGB";
  return writeYBRColor == 1 ? "YBR_FULL_422" : "RGB";
}

}  // namespace

bool StoresRgb(const TJpegFrame& frame) {
  if (frame.components != 3 || frame.jfif) return false;
  // An Adobe marker settles the matter: with a transform of 1 the answer is false even if the ids
  // are 'R', 'G', 'B'.
  if (frame.adobe) return frame.adobeTransform == 0;
  return frame.componentIds[0] == 'R' && frame.componentIds[1] == 'G' && frame.componentIds[2] == 'B';
}

TJpegSourceLabel LabelJpegFrame(const TJpegFrame& frame, int writeYBRColor) {
  TJpegSourceLabel label;
  label.refusal = RefusalOf(frame);
  // A refused label leaves here with its other fields at their defaults.
  if (!label.refusal.empty()) return label;
  label.progressive = frame.marker == SofProgressive;
  label.transferSyntaxUid = TransferSyntaxOf(frame);
  label.samplesPerPixel = frame.components;
  // Samples of more than 8 bits take two bytes: precision 12 gives 16 allocated and high bit 11,
  // precision 8 gives 8 and 7.
  label.bitsAllocated = frame.precision <= 8 ? 8 : 16;
  label.highBit = frame.precision - 1;
  label.photometricInterpretation = ColourModelOf(frame, writeYBRColor);
  return label;
}
