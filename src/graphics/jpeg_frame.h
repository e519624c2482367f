// What a JPEG stream's markers say about its frame, read without decoding: the
// SOF marker with its precision, size and components, the JFIF and Adobe
// markers that tell how three components are stored, and the first scan's
// selection value (the predictor of a lossless frame).
//
// Reads only markers up to the first start of scan, through a bounded reader;
// never raises. A stream without SOI, or one that ends before its frame header,
// gives found == false.
#pragma once

#include <cstdint>
#include <span>

struct TJpegFrame {
  bool found = false;        // a frame header was read
  std::uint8_t marker = 0;   // 0xC0..0xCF, the second byte of the SOF marker
  int precision = 0;         // bits per sample
  int width = 0;
  int height = 0;            // 0 means the height follows in a DNL marker
  int components = 0;
  std::uint8_t componentIds[4] = {0, 0, 0, 0};  // the first four
  bool jfif = false;         // an APP0 "JFIF" marker came before the frame
  bool adobe = false;        // an APP14 "Adobe" marker came before the frame
  int adobeTransform = 0;    // its colour transform: 0 none (RGB), 1 YCbCr, 2 YCCK
  bool hierarchical = false; // a DHP marker or a differential SOF
  bool scanFound = false;    // a start of scan followed the frame header
  int selection = 0;         // the first scan's Ss: the predictor of a lossless frame
  int pointTransform = 0;    // the first scan's Al
};

TJpegFrame InspectJpegFrame(std::span<const std::uint8_t> bytes);

// SOF markers by their second byte.
inline constexpr std::uint8_t SofBaseline = 0xC0;
inline constexpr std::uint8_t SofExtended = 0xC1;
inline constexpr std::uint8_t SofProgressive = 0xC2;
inline constexpr std::uint8_t SofLossless = 0xC3;

bool IsArithmeticSof(std::uint8_t marker);
bool IsDifferentialSof(std::uint8_t marker);
