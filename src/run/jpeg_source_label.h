// How a JPEG source is declared in the DICOM file, from its frame header: the
// transfer syntax, the samples, the bits and the colour model that the stream
// really holds, or the reason why no DICOM transfer syntax carries it.
#pragma once

#include <string>

#include "dicom/dicom_uids.h"
#include "graphics/jpeg_frame.h"

struct TJpegSourceLabel {
  std::string refusal;           // not empty: the frame cannot be written, and why
  bool progressive = false;      // worth rewriting as a sequential stream first
  std::string transferSyntaxUid;
  int samplesPerPixel = 0;
  int bitsAllocated = 0;
  int highBit = 0;               // bits stored - 1
  std::string photometricInterpretation;
};

// writeYBRColor is the setting: 1 declares YCbCr streams "YBR_FULL_422", any
// other value "RGB", as for the pictures the converter compresses itself.
TJpegSourceLabel LabelJpegFrame(const TJpegFrame& frame, int writeYBRColor);

// True when three components are stored as red, green and blue: the rule of
// libjpeg's decoder (JFIF means YCbCr; else the Adobe transform decides; else
// the component ids 'R', 'G', 'B' mean RGB; anything else is YCbCr).
bool StoresRgb(const TJpegFrame& frame);
