#include "image/color_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/exception.h"

namespace {

const char* const kInvalidDepth =
    "Color depth is invalid. Bits per sample must be 1, 2, 4, 8, or 16.";
const char* const kInvalidSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
const char* const kIndexedMix =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
const char* const kNoMethod = "Color conversion failed. Could not find a proper method.";

bool HasAlpha(TColorScheme scheme) {
  return scheme == SchemeGrayAlpha || scheme == SchemeRGBA || scheme == SchemeBGRA;
}

bool IsThreeComponent(TColorScheme scheme) {
  return scheme == SchemeRGB || scheme == SchemeRGBA || scheme == SchemeBGR ||
         scheme == SchemeBGRA;
}

bool IsRgbOrder(TColorScheme scheme) { return scheme == SchemeRGB || scheme == SchemeRGBA; }

bool ValidSampleBits(int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

bool ValidSampleCount(int32_t count) { return count == 1 || count == 3 || count == 4; }

bool Processed(uint8_t mask, int32_t position) { return (mask & (0x80 >> (position & 7))) != 0; }

// Clamp(Round(value)) with rounding to nearest, ties to even.
template <class TReal>
uint8_t RoundClamp(TReal value) {
  const TReal rounded = std::nearbyint(value);
  if (!(rounded > 0)) return 0;
  if (rounded > 255) return 255;
  return uint8_t(rounded);
}

uint32_t ReadPacked(const uint8_t* row, int64_t bitPosition, int32_t bits) {
  const int32_t shift = 8 - bits - int32_t(bitPosition & 7);
  return (row[bitPosition >> 3] >> shift) & ((1u << bits) - 1);
}

void WritePacked(uint8_t* row, int64_t bitPosition, int32_t bits, uint32_t value) {
  const int32_t shift = 8 - bits - int32_t(bitPosition & 7);
  const uint8_t fieldMask = uint8_t(((1u << bits) - 1) << shift);
  uint8_t& byte = row[bitPosition >> 3];
  byte = uint8_t((byte & ~fieldMask) | ((value << shift) & fieldMask));
}

// Steps through the samples of one row: interleaved behind one pointer, or one
// plane per component. Only the components a routine needs are touched.
class TSampleWalker {
 public:
  TSampleWalker(const uint8_t* const* sources, int32_t sourceCount, int32_t components,
                int32_t sampleBytes)
      : sampleBytes(sampleBytes), components(components) {
    if (sourceCount <= 0 || sources == nullptr) return;
    interleaved = sourceCount == 1;
    if (interleaved) {
      planes[0] = sources[0];
      available = planes[0] ? components : 0;
      return;
    }
    const int32_t planeCount = std::min({sourceCount, components, 4});
    for (available = 0; available < planeCount && sources[available]; ++available)
      planes[available] = sources[available];
  }

  // Components that have samples behind the sources.
  int32_t Available() const { return available; }

  const uint8_t* Sample(int32_t component) const {
    return interleaved ? planes[0] + component * sampleBytes : planes[component];
  }

  void Next() {
    if (interleaved) {
      planes[0] += components * sampleBytes;
      return;
    }
    for (int32_t plane = 0; plane < available; ++plane) planes[plane] += sampleBytes;
  }

 private:
  const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t sampleBytes;
  int32_t components;
  int32_t available = 0;
  bool interleaved = true;
};

}  // namespace

uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t product = uint32_t(uint16_t(a)) * uint32_t(uint16_t(b));
  const uint32_t divisor = uint16_t(c);
  if (divisor == 0) return 0;
  return uint16_t(product / divisor);
}

uint8_t Scale16(uint16_t value) { return uint8_t(MulDiv16(value, 255, 65535)); }

uint16_t Swap16(uint16_t value) { return uint16_t((value >> 8) | (value << 8)); }

TColorManager::TColorManager() { BuildGammaLut(imageGamma, viewGamma); }

void TColorManager::SetSrcSampleBits(int32_t bits) {
  if (!ValidSampleBits(bits)) throw EColorConversionError(kInvalidDepth);
  if (srcSampleBits == bits) return;
  srcSampleBits = uint8_t(bits);
  prepareDue = true;
}

void TColorManager::SetDstSampleBits(int32_t bits) {
  if (!ValidSampleBits(bits)) throw EColorConversionError(kInvalidDepth);
  if (dstSampleBits == bits) return;
  dstSampleBits = uint8_t(bits);
  prepareDue = true;
}

void TColorManager::SetSrcSampleCount(int32_t count) {
  if (!ValidSampleCount(count)) throw EColorConversionError(kInvalidSampleCount);
  if (srcSampleCount != count) {
    srcSampleCount = uint8_t(count);
    prepareDue = true;
  }
  if (count == 1 && srcScheme != SchemeIndexed) {
    srcScheme = SchemeIndexed;
    prepareDue = true;
  }
}

void TColorManager::SetDstSampleCount(int32_t count) {
  if (!ValidSampleCount(count)) throw EColorConversionError(kInvalidSampleCount);
  if (dstSampleCount != count) {
    dstSampleCount = uint8_t(count);
    prepareDue = true;
  }
  if (count == 1 && dstScheme != SchemeIndexed) {
    dstScheme = SchemeIndexed;
    prepareDue = true;
  }
}

void TColorManager::SetSrcScheme(TColorScheme scheme) {
  if (srcScheme != scheme) {
    srcScheme = scheme;
    prepareDue = true;
  }
  if (scheme == SchemeIndexed && srcSampleCount != 1) {
    srcSampleCount = 1;
    prepareDue = true;
  }
}

void TColorManager::SetDstScheme(TColorScheme scheme) {
  if (dstScheme != scheme) {
    dstScheme = scheme;
    prepareDue = true;
  }
  if (scheme == SchemeIndexed && dstSampleCount != 1) {
    dstSampleCount = 1;
    prepareDue = true;
  }
}

void TColorManager::BuildGammaLut(float newImageGamma, float newViewGamma) {
  imageGamma = newImageGamma > 0 ? newImageGamma : 1.0f;
  viewGamma = newViewGamma > 0 ? newViewGamma : 2.2f;
  const long double exponent = 1.0L / ((long double)imageGamma * (long double)viewGamma);
  // A narrow source with a 16-bit target would index past the 256 entries.
  const int32_t lastIndex = srcSampleBits >= 8 ? 255 : std::min(255, (1 << dstSampleBits) - 1);
  const int32_t largest = dstSampleBits >= 8 ? 255 : (1 << dstSampleBits) - 1;
  // Entries above lastIndex keep their values: no sample of that width reaches them.
  for (int32_t index = 0; index <= lastIndex; ++index) {
    const long double ratio = (long double)index / lastIndex;
    gammaLut[index] = RoundClamp(std::pow(ratio, exponent) * largest);
  }
}

TPixelFormat TColorManager::PixelFormatFor() const {
  return PixelFormatFor(dstSampleCount, dstSampleBits);
}

TPixelFormat TColorManager::PixelFormatFor(int32_t sampleCount, int32_t sampleBits) {
  switch (sampleCount) {
    case 1:
      if (sampleBits == 1) return TPixelFormat::pf1bit;
      if (sampleBits >= 2 && sampleBits <= 4) return TPixelFormat::pf4bit;
      if (sampleBits >= 8 && sampleBits <= 16) return TPixelFormat::pf8bit;
      break;
    case 3:
      if (sampleBits >= 1 && sampleBits <= 5) return TPixelFormat::pf15bit;
      return TPixelFormat::pf24bit;
    case 4:
      if (sampleBits >= 8) return TPixelFormat::pf32bit;
      break;
    default:
      break;
  }
  return TPixelFormat::pfCustom;
}

int32_t TColorManager::TargetStepBits(TRowConverter converter) const {
  if (converter == &TColorManager::IndexedPack || converter == &TColorManager::IndexedFrom16)
    return dstSampleBits;
  if (dstSampleBits != 8) return 0;  // these routines write only 8-bit targets
  if (converter == &TColorManager::GrayRow) return 8;
  return targetAlpha ? 32 : 24;
}

void TColorManager::PrepareRowConverter() {
  rowConverter = nullptr;
  const bool sourceIndexed = srcScheme == SchemeIndexed || srcScheme == SchemeGrayAlpha;
  if (sourceIndexed != (dstScheme == SchemeIndexed)) throw EColorConversionError(kIndexedMix);
  // The routines step by these copies, so flags a reader writes later cannot change
  // how far they read or write.
  sourceAlpha = HasAlpha(srcScheme);
  targetAlpha = HasAlpha(dstScheme);
  SrcFlags = sourceAlpha ? (SrcFlags | OptAlpha) : (SrcFlags & ~OptAlpha);
  DstFlags = targetAlpha ? (DstFlags | OptAlpha) : (DstFlags & ~OptAlpha);

  TRowConverter converter = nullptr;
  int32_t samplesRead = 0;
  const bool targetThree = IsThreeComponent(dstScheme);
  const bool targetBgr = dstScheme == SchemeBGR || dstScheme == SchemeBGRA;
  switch (srcScheme) {
    case SchemeIndexed:
      // A 16-bit target would be an 8-bit bitmap (PixelFormatFor), so no routine
      // writes 16-bit samples.
      if (dstSampleBits == 16) break;
      converter = srcSampleBits == 16 ? &TColorManager::IndexedFrom16 : &TColorManager::IndexedPack;
      break;
    case SchemeGray:
    case SchemeGrayAlpha:
      converter = &TColorManager::GrayRow;
      break;
    case SchemeRGB:
    case SchemeRGBA:
    case SchemeBGR:
    case SchemeBGRA:
      if (!targetThree) break;
      converter = IsRgbOrder(srcScheme) == IsRgbOrder(dstScheme) ? &TColorManager::ThreeKeep
                                                                 : &TColorManager::ThreeReverse;
      samplesRead = HasAlpha(srcScheme) ? 4 : 3;
      break;
    case SchemeCMYK:
      if (targetBgr) converter = &TColorManager::CmykToBgr;
      samplesRead = 4;
      break;
    case SchemeLab:
      if (targetBgr) converter = &TColorManager::LabToBgr;
      samplesRead = 3;
      break;
    case SchemeYCC:
      if (targetBgr) converter = &TColorManager::YccToBgr;
      samplesRead = 3;
      break;
    default:
      break;
  }

  if (converter) {
    // A target pixel larger than the bitmap's would overrun the bitmap row, and a
    // colour pixel with more samples than described would overrun the reader's row.
    const TPixelFormat format = PixelFormatFor();
    const int32_t pixelBits = format == TPixelFormat::pfCustom ? dstSampleCount * dstSampleBits
                                                               : BitsPerPixel(format);
    if (TargetStepBits(converter) > pixelBits || samplesRead > srcSampleCount)
      converter = nullptr;
  }
  rowConverter = converter;
  prepareDue = false;
}

void TColorManager::ConvertPixels(const uint8_t* const* sources, int32_t sourceCount,
                                  uint8_t mask, int32_t count, uint8_t* target) {
  if (prepareDue) PrepareRowConverter();
  if (!rowConverter) throw EColorConversionError(kNoMethod);
  if (count <= 0 || sources == nullptr || sourceCount <= 0 || sources[0] == nullptr ||
      target == nullptr)
    return;
  (this->*rowConverter)(sources, sourceCount, mask, count, target);
}

void TColorManager::ConvertPixels(const std::vector<const uint8_t*>& sources, uint8_t mask,
                                  int32_t count, uint8_t* target) {
  ConvertPixels(sources.data(), int32_t(sources.size()), mask, count, target);
}

void TColorManager::ConvertPixels(const uint8_t* source, uint8_t mask, int32_t count,
                                  uint8_t* target) {
  ConvertPixels(&source, 1, mask, count, target);
}

uint16_t TColorManager::ReadSample16(const uint8_t* sample) const {
  const uint16_t value = uint16_t(sample[0] | (sample[1] << 8));
  return (SrcFlags & OptSwap16) ? Swap16(value) : value;
}

uint8_t TColorManager::SampleTo8(const uint8_t* sample) const {
  return srcSampleBits == 16 ? Scale16(ReadSample16(sample)) : sample[0];
}

uint8_t TColorManager::Gamma(uint8_t value) const {
  return (DstFlags & OptGamma) ? gammaLut[value] : value;
}

void TColorManager::IndexedPack(const uint8_t* const* sources, int32_t, uint8_t mask,
                                int32_t count, uint8_t* target) {
  const uint8_t* source = sources[0];
  if (srcSampleBits == dstSampleBits && mask == 0xFF) {
    std::memcpy(target, source, (size_t(srcSampleBits) * size_t(count) + 7) / 8);
    return;
  }
  const uint32_t sourceLargest = (1u << srcSampleBits) - 1;
  const uint32_t targetLargest = (1u << dstSampleBits) - 1;
  int64_t sourceBit = 0;
  for (int32_t position = 0; position < count; ++position) {
    if (!Processed(mask, position)) continue;
    const uint32_t value = ReadPacked(source, sourceBit, srcSampleBits);
    sourceBit += srcSampleBits;
    const uint32_t scaled = MulDiv16(value, targetLargest, sourceLargest);
    if (dstSampleBits == 8)
      target[position] = uint8_t(scaled);
    else
      WritePacked(target, int64_t(position) * dstSampleBits, dstSampleBits, scaled);
  }
}

void TColorManager::IndexedFrom16(const uint8_t* const* sources, int32_t, uint8_t mask,
                                  int32_t count, uint8_t* target) {
  const uint8_t* source = sources[0];
  const uint32_t targetLargest = (1u << dstSampleBits) - 1;
  for (int32_t position = 0; position < count; ++position) {
    if (!Processed(mask, position)) continue;
    const uint32_t scaled = MulDiv16(ReadSample16(source), targetLargest, 65535);
    source += 2;
    if (dstSampleBits == 8)
      target[position] = uint8_t(scaled);
    else
      WritePacked(target, int64_t(position) * dstSampleBits, dstSampleBits, scaled);
  }
}

void TColorManager::GrayRow(const uint8_t* const* sources, int32_t, uint8_t mask, int32_t count,
                            uint8_t* target) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  const uint8_t* source = sources[0];
  const int32_t sampleBytes = srcSampleBits / 8;
  const int32_t step = sourceAlpha ? 2 * sampleBytes : sampleBytes;
  for (int32_t position = 0; position < count; ++position) {
    if (!Processed(mask, position)) continue;
    target[position] = Gamma(SampleTo8(source));
    source += step;
  }
}

namespace {

// Whole rows of interleaved 8-bit pixels, the common case of every true-colour
// picture: the same results as the general loop, without its per-pixel tests.
template <bool Reverse, int32_t SourceStep, int32_t TargetStep, bool CopyAlpha, bool UseGamma>
void WholeRowThree8(const uint8_t* source, uint8_t* target, int32_t count, const uint8_t* gammaLut) {
  for (int32_t position = 0; position < count; ++position, source += SourceStep, target += TargetStep) {
    const uint8_t first = UseGamma ? gammaLut[source[0]] : source[0];
    const uint8_t second = UseGamma ? gammaLut[source[1]] : source[1];
    const uint8_t third = UseGamma ? gammaLut[source[2]] : source[2];
    target[0] = Reverse ? third : first;
    target[1] = second;
    target[2] = Reverse ? first : third;
    if constexpr (CopyAlpha) target[3] = source[3];
  }
}

template <bool Reverse, bool UseGamma>
void WholeRowThree8(bool sourceAlpha, bool targetAlpha, const uint8_t* source, uint8_t* target,
                    int32_t count, const uint8_t* gammaLut) {
  if (sourceAlpha && targetAlpha)
    WholeRowThree8<Reverse, 4, 4, true, UseGamma>(source, target, count, gammaLut);
  else if (sourceAlpha)
    WholeRowThree8<Reverse, 4, 3, false, UseGamma>(source, target, count, gammaLut);
  else if (targetAlpha)
    WholeRowThree8<Reverse, 3, 4, false, UseGamma>(source, target, count, gammaLut);
  else
    WholeRowThree8<Reverse, 3, 3, false, UseGamma>(source, target, count, gammaLut);
}

}  // namespace

template <bool Reverse>
void TColorManager::ThreeComponents(const uint8_t* const* sources, int32_t sourceCount,
                                    uint8_t mask, int32_t count, uint8_t* target) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  if (mask == 0xFF && sourceCount == 1 && srcSampleBits == 8) {
    if (DstFlags & OptGamma)
      WholeRowThree8<Reverse, true>(sourceAlpha, targetAlpha, sources[0], target, count, gammaLut.data());
    else
      WholeRowThree8<Reverse, false>(sourceAlpha, targetAlpha, sources[0], target, count, gammaLut.data());
    return;
  }
  TSampleWalker walker(sources, sourceCount, sourceAlpha ? 4 : 3, srcSampleBits / 8);
  if (walker.Available() < 3) return;
  // Planar sources without a fourth plane have no alpha to copy.
  const bool copyAlpha = sourceAlpha && targetAlpha && walker.Available() == 4;
  const int32_t targetStep = targetAlpha ? 4 : 3;
  for (int32_t position = 0; position < count; ++position, target += targetStep) {
    if (!Processed(mask, position)) continue;
    const uint8_t first = Gamma(SampleTo8(walker.Sample(0)));
    const uint8_t second = Gamma(SampleTo8(walker.Sample(1)));
    const uint8_t third = Gamma(SampleTo8(walker.Sample(2)));
    target[0] = Reverse ? third : first;
    target[1] = second;
    target[2] = Reverse ? first : third;
    if (copyAlpha) target[3] = SampleTo8(walker.Sample(3));
    walker.Next();
  }
}

void TColorManager::ThreeReverse(const uint8_t* const* sources, int32_t sourceCount,
                                 uint8_t mask, int32_t count, uint8_t* target) {
  ThreeComponents<true>(sources, sourceCount, mask, count, target);
}

void TColorManager::ThreeKeep(const uint8_t* const* sources, int32_t sourceCount, uint8_t mask,
                              int32_t count, uint8_t* target) {
  ThreeComponents<false>(sources, sourceCount, mask, count, target);
}

template <class TPixelConverter>
void TColorManager::ColorToBgr(const uint8_t* const* sources, int32_t sourceCount, uint8_t mask,
                               int32_t count, uint8_t* target, int32_t components,
                               TPixelConverter convertPixel) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  TSampleWalker walker(sources, sourceCount, components, srcSampleBits / 8);
  if (walker.Available() < components) return;
  const int32_t targetStep = targetAlpha ? 4 : 3;
  uint8_t samples[4] = {0, 0, 0, 0};
  for (int32_t position = 0; position < count; ++position, target += targetStep) {
    if (!Processed(mask, position)) continue;
    // 16-bit samples are brought to 8 bits first and take the 8-bit formulas.
    for (int32_t component = 0; component < components; ++component)
      samples[component] = SampleTo8(walker.Sample(component));
    convertPixel(samples, target);
    walker.Next();
  }
}

void TColorManager::CmykToBgr(const uint8_t* const* sources, int32_t sourceCount, uint8_t mask,
                              int32_t count, uint8_t* target) {
  ColorToBgr(sources, sourceCount, mask, count, target, 4,
             [](const uint8_t* samples, uint8_t* pixel) {
               const int32_t black = samples[3];
               for (int32_t index = 0; index < 3; ++index) {
                 // Blue from yellow, green from magenta, red from cyan.
                 const int32_t ink = samples[2 - index];
                 const int32_t value = int32_t(MulDiv16(ink, black, 255)) - ink - black + 255;
                 pixel[index] = uint8_t(std::clamp(value, 0, 255));
               }
             });
}

void TColorManager::LabToBgr(const uint8_t* const* sources, int32_t sourceCount, uint8_t mask,
                             int32_t count, uint8_t* target) {
  const bool scaleL = (SrcFlags & OptLabScaleL) != 0;
  const bool offsetAB = (SrcFlags & OptLabOffsetAB) != 0;
  ColorToBgr(sources, sourceCount, mask, count, target, 3,
             [scaleL, offsetAB](const uint8_t* samples, uint8_t* pixel) {
               const long double lightness = scaleL ? samples[0] / 2.55L : (long double)samples[0];
               const long double a = offsetAB ? samples[1] - 128 : int8_t(samples[1]);
               const long double b = offsetAB ? samples[2] - 128 : int8_t(samples[2]);
               long double x, y, z;
               if (lightness < 7.9996L) {
                 y = lightness / 903.3L;
                 x = y + a / 3893.5L;
                 z = y - b / 1557.4L;
               } else {
                 const long double f = (lightness + 16) / 116;
                 const long double fx = f + a / 500;
                 const long double fz = f - b / 200;
                 x = fx * fx * fx;
                 y = f * f * f;
                 z = fz * fz * fz;
               }
               pixel[0] = RoundClamp(255 * (0.099L * x - 0.198L * y + 1.099L * z));
               pixel[1] = RoundClamp(255 * (-0.952L * x + 1.893L * y + 0.059L * z));
               pixel[2] = RoundClamp(255 * (2.998L * x - 1.458L * y - 0.541L * z));
             });
}

void TColorManager::YccToBgr(const uint8_t* const* sources, int32_t sourceCount, uint8_t mask,
                             int32_t count, uint8_t* target) {
  ColorToBgr(sources, sourceCount, mask, count, target, 3,
             [](const uint8_t* samples, uint8_t* pixel) {
               const float luma = float(1.3584 * samples[0]);
               const float chroma1 = float(samples[1] - 156);
               const float chroma2 = float(samples[2] - 137);
               pixel[0] = RoundClamp(double(luma) + 2.2179 * chroma1);
               pixel[1] = RoundClamp(double(luma) - 0.9271435 * chroma2 - 0.4302726 * chroma1);
               pixel[2] = RoundClamp(double(luma) + 1.8215 * chroma2);
             });
}

TPalette TColorManager::BuildColorPalette(const std::vector<const uint8_t*>& sources,
                                          TPaletteLayout layout, int32_t count) {
  TPalette palette(size_t(std::clamp(count, 0, 256)));
  const bool planar = layout == PalPlanar8 || layout == PalPlanar16;
  const bool wide = layout == PalRGB16 || layout == PalRGBX16 || layout == PalPlanar16;
  const size_t needed = planar ? 3 : 1;
  bool complete = sources.size() >= needed;
  for (size_t index = 0; complete && index < needed; ++index) complete = sources[index] != nullptr;
  if (complete) {
    const int32_t entryValues = (layout == PalRGBX8 || layout == PalRGBX16) ? 4 : 3;
    const int32_t valueBytes = wide ? 2 : 1;
    auto component = [&](size_t entry, int32_t which) -> uint8_t {
      const uint8_t* value =
          planar ? sources[size_t(which)] + entry * size_t(valueBytes)
                 : sources[0] + (entry * size_t(entryValues) + size_t(which)) * size_t(valueBytes);
      return Gamma(wide ? Scale16(ReadSample16(value)) : value[0]);
    };
    for (size_t entry = 0; entry < palette.size(); ++entry)
      palette[entry] = TPaletteEntry{component(entry, 0), component(entry, 1), component(entry, 2)};
  }

  // Keeps the palette in step with the index rescaling of IndexedPack.
  if (dstSampleBits <= 8 && srcSampleBits != dstSampleBits) {
    const uint32_t sourceLargest = (1u << srcSampleBits) - 1;
    const uint32_t targetLargest = (1u << dstSampleBits) - 1;
    TPalette remapped(targetLargest + 1);
    for (uint32_t index = 0; index <= targetLargest; ++index) {
      const uint32_t from = MulDiv16(index, sourceLargest, targetLargest);
      if (from < palette.size()) remapped[index] = palette[from];
    }
    palette.swap(remapped);
  }
  return palette;
}

TPalette TColorManager::BuildGrayPalette(bool inverted) const {
  const int32_t depth = std::min(8, dstSampleBits * dstSampleCount);
  const int32_t entries = 1 << depth;
  const int32_t step = 255 / (entries - 1);
  TPalette palette(size_t(entries), TPaletteEntry{});
  for (int32_t index = 0; index < entries; ++index) {
    const uint8_t grey = Gamma(uint8_t(index * step));
    palette[size_t(inverted ? entries - 1 - index : index)] = TPaletteEntry{grey, grey, grey};
  }
  return palette;
}
