// Turns rows of image samples, as picture files store them, into rows of bitmap
// pixels, and builds the palettes of indexed bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/palette.h"
#include "graphics/pixel_format.h"

// Layouts of the components of a source or target pixel. The order is used by no file.
enum TColorScheme : std::uint8_t {
  SchemeIndexed,    // one palette index or grey level
  SchemeGray,       // grey
  SchemeGrayAlpha,  // grey, alpha
  SchemeRGB,        // three components, first to third
  SchemeRGBA,       // three components and alpha
  SchemeBGR,        // three components in the opposite order to SchemeRGB
  SchemeBGRA,       // the same with alpha
  SchemeCMY,        // cyan, magenta, yellow
  SchemeCMYK,       // cyan, magenta, yellow, black
  SchemeLab,        // L*, a*, b*
  SchemeYCC,        // luma and two chroma components
};

// Option bits of SrcFlags and DstFlags.
using TConvertOptions = std::uint8_t;
constexpr TConvertOptions OptAlpha = 1 << 0;        // the scheme has alpha; kept by the manager
constexpr TConvertOptions OptGamma = 1 << 1;        // DstFlags: values pass through GammaLut
constexpr TConvertOptions OptSwap16 = 1 << 2;       // SrcFlags: 16-bit samples are big-endian
// SrcFlags: L* 0..100 stored over the whole sample range (0..255 or 0..65535);
// without it L* is the 8-bit sample itself, or the 16-bit sample / 256.
constexpr TConvertOptions OptLabScaleL = 1 << 3;
// SrcFlags: a* and b* stored unsigned with 128 (16-bit: 32768) as zero; without it
// they are signed samples (16-bit: in 1/256 steps).
constexpr TConvertOptions OptLabOffsetAB = 1 << 4;

// Layouts of the colour tables BuildColorPalette reads.
enum TPaletteLayout : std::uint8_t {
  PalRGB8,      // one pointer: red, green, blue bytes per entry
  PalRGBX8,     // one pointer: four bytes per entry, the fourth ignored
  PalPlanar8,   // three pointers: red bytes, green bytes, blue bytes
  PalRGB16,     // one pointer: three 16-bit values per entry
  PalRGBX16,    // one pointer: four 16-bit values per entry, the fourth ignored
  PalPlanar16,  // three pointers to arrays of 16-bit values
};

// a × b ÷ c with a and b as unsigned 16-bit numbers, a 32-bit product and a 16-bit
// divisor; the quotient is truncated to 16 bits. A divisor of 0 gives 0.
std::uint16_t MulDiv16(std::uint32_t a, std::uint32_t b, std::uint32_t c);
// A 16-bit sample brought to 8 bits: MulDiv16(value, 255, 65535).
std::uint8_t Scale16(std::uint16_t value);
std::uint16_t Swap16(std::uint16_t value);

// Sources and targets of ConvertPixels.
//
// A sample is one byte for 8-bit samples and two bytes for 16-bit samples (read
// little-endian, or big-endian with OptSwap16 in SrcFlags). The caller provides one
// source pixel for each processed position (see the mask rule on ConvertPixels):
//   SchemeIndexed: one sample of SrcSampleBits bits, packed most significant bits
//     first for widths below 8;
//   SchemeGray: one sample; SchemeGrayAlpha: two samples, grey then alpha;
//   SchemeRGB, SchemeBGR, SchemeLab, SchemeYCC: three samples, interleaved behind
//     one pointer or one sample in each of three planes;
//   SchemeRGBA, SchemeBGRA: four interleaved samples, or three or four planes
//     (the fourth is the alpha plane);
//   SchemeCMYK: four interleaved samples or four planes.
// SchemeLab is CIE L*a*b* relative to the D50 white; it becomes sRGB (Bradford
// adaptation to D65, the sRGB transfer curve), out of gamut colours clamped.
// The target holds `count` pixels of the routine's step, and no routine writes past
// them: for an indexed target DstSampleBits bits per pixel packed most significant
// bits first (other bits of a partly used byte are kept); for a grey source one byte
// per pixel; for the other schemes three bytes per pixel, four when DstScheme has
// alpha. A description whose step would exceed the pixel of the bitmap format that
// PixelFormatFor names, or whose colour scheme reads more samples than
// SrcSampleCount, has no routine.
class TColorManager {
 public:
  TColorManager();

  // Source and target options; readers write them directly. PrepareRowConverter
  // touches only OptAlpha.
  TConvertOptions SrcFlags = 0;
  TConvertOptions DstFlags = 0;

  std::uint8_t SrcSampleBits() const { return srcSampleBits; }
  std::uint8_t DstSampleBits() const { return dstSampleBits; }
  std::uint8_t SrcSampleCount() const { return srcSampleCount; }
  std::uint8_t DstSampleCount() const { return dstSampleCount; }
  TColorScheme SrcScheme() const { return srcScheme; }
  TColorScheme DstScheme() const { return dstScheme; }
  float ImageGamma() const { return imageGamma; }
  float ViewGamma() const { return viewGamma; }
  const std::array<std::uint8_t, 256>& GammaLut() const { return gammaLut; }
  bool PrepareDue() const { return prepareDue; }

  // 1, 2, 4, 8 or 16; anything else raises EColorConversionError "Color depth is
  // invalid. Bits per sample must be 1, 2, 4, 8, or 16.".
  void SetSrcSampleBits(std::int32_t bits);
  void SetDstSampleBits(std::int32_t bits);
  // 1, 3 or 4; anything else raises EColorConversionError "Sample count per pixel
  // does not correspond to the given color scheme.". 1 also selects SchemeIndexed.
  void SetSrcSampleCount(std::int32_t count);
  void SetDstSampleCount(std::int32_t count);
  // SchemeIndexed also sets the matching sample count to 1.
  void SetSrcScheme(TColorScheme scheme);
  void SetDstScheme(TColorScheme scheme);

  // Stores both gammas (not above 0: 1.0 for the image, 2.2 for the view) and
  // rebuilds GammaLut with the sample widths in force. Does not set OptGamma.
  void BuildGammaLut(float imageGamma, float viewGamma);

  // The bitmap pixel format of the target description, or of the given one.
  TPixelFormat PixelFormatFor() const;
  static TPixelFormat PixelFormatFor(std::int32_t sampleCount, std::int32_t sampleBits);

  // Converts one row. sources: one pointer for interleaved samples, or one pointer
  // per component plane in component order. Pixel position i is processed only if
  // bit (7 − i mod 8) of mask is set; the target moves by one pixel at every
  // position, the sources only at processed ones. Raises EColorConversionError
  // when the description has no routine or mixes indexed and non-indexed data.
  void ConvertPixels(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                     std::int32_t count, std::uint8_t* target);
  void ConvertPixels(const std::vector<const std::uint8_t*>& sources, std::uint8_t mask, std::int32_t count,
                     std::uint8_t* target);
  void ConvertPixels(const std::uint8_t* source, std::uint8_t mask, std::int32_t count, std::uint8_t* target);

  // Prepares the row routine when due and tells whether the description has one.
  // Once it has, ConvertPixels only reads the manager, so several threads may
  // convert rows at once. Raises EColorConversionError as ConvertPixels would.
  bool PrepareRows();

  // A palette of min(count, 256) entries from a colour table of `count` entries in
  // the given layout, remapped to the target depth when the sample widths differ.
  TPalette BuildColorPalette(const std::vector<const std::uint8_t*>& sources, TPaletteLayout layout,
                             std::int32_t count);
  // A grey ramp of 2^min(8, DstSampleBits × DstSampleCount) entries; inverted puts
  // white at entry 0.
  TPalette BuildGrayPalette(bool inverted) const;

 private:
  using TRowConverter = void (TColorManager::*)(const std::uint8_t* const* sources,
                                                std::int32_t sourceCount, std::uint8_t mask,
                                                std::int32_t count, std::uint8_t* target);

  void PrepareRowConverter();
  std::int32_t TargetStepBits(TRowConverter converter) const;

  void IndexedPack(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                   std::int32_t count, std::uint8_t* target);
  void IndexedFrom16(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                     std::int32_t count, std::uint8_t* target);
  void GrayRow(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask, std::int32_t count,
               std::uint8_t* target);
  void ThreeReverse(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                    std::int32_t count, std::uint8_t* target);
  void ThreeKeep(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                 std::int32_t count, std::uint8_t* target);
  void CmykToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                 std::int32_t count, std::uint8_t* target);
  void LabToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask, std::int32_t count,
                std::uint8_t* target);
  void YccToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask, std::int32_t count,
                std::uint8_t* target);
  template <bool Reverse>
  void ThreeComponents(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                       std::int32_t count, std::uint8_t* target);
  template <class TPixelConverter>
  void ColorToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                  std::int32_t count, std::uint8_t* target, std::int32_t components,
                  TPixelConverter convertPixel);

  std::uint16_t ReadSample16(const std::uint8_t* sample) const;
  std::uint8_t SampleTo8(const std::uint8_t* sample) const;
  std::uint8_t Gamma(std::uint8_t value) const;

  bool prepareDue = true;
  std::uint8_t srcSampleBits = 8;
  std::uint8_t dstSampleBits = 8;
  std::uint8_t srcSampleCount = 3;
  std::uint8_t dstSampleCount = 3;
  float imageGamma = 1.0f;
  float viewGamma = 2.2f;
  std::array<std::uint8_t, 256> gammaLut{};
  TColorScheme srcScheme = SchemeRGB;
  TColorScheme dstScheme = SchemeBGR;
  TRowConverter rowConverter = nullptr;
  bool sourceAlpha = false;  // SrcScheme has alpha, as of the last PrepareRowConverter
  bool targetAlpha = false;  // DstScheme has alpha, as of the last PrepareRowConverter
};
