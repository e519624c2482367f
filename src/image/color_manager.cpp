/*
 * Converts rows of samples from the layout a picture file stores to the layout of the target
 * bitmap, and builds the palettes that go with them. The setters check and record depth, sample
 * count and scheme for both sides and mark the choice of a row routine as due; the next
 * ConvertPixels or PrepareRows makes that choice, and later rows go straight through the stored
 * member pointer. A mask picks the target positions a pass fills, while the source holds only the
 * picked pixels, packed together. The gamma table and the palettes are worked out from the depths
 * at the time of the call, so the depths are set first, and a later change renews neither.
 */
#include "image/color_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_messages.h"
#include "image/lab_to_srgb.h"
#include "platform/exception.h"

namespace {

bool HasAlpha(TColorScheme scheme) {
  return scheme == SchemeGrayAlpha || scheme == SchemeRGBA || scheme == SchemeBGRA;
}

bool IsThreeComponent(TColorScheme scheme) {
  return scheme == SchemeRGB || scheme == SchemeRGBA || scheme == SchemeBGR ||
         scheme == SchemeBGRA;
}

bool IsRgbOrder(TColorScheme scheme) { return scheme == SchemeRGB || scheme == SchemeRGBA; }

bool ValidSampleBits(std::int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

bool ValidSampleCount(std::int32_t count) { return count == 1 || count == 3 || count == 4; }

// The mask repeats every eight pixels with its highest bit for position 0: 0x88 picks positions 0,
// 4, 8, 12 and so on, and 0xFF picks the whole row.
bool Processed(std::uint8_t mask, std::int32_t position) { return (mask & (0x80 >> (position & 7))) != 0; }

// Clamp(Round(value)) with rounding to nearest, ties to even.
template <class TReal>
std::uint8_t RoundClamp(TReal value) {
  const TReal rounded = std::nearbyint(value);
  // Written as a negated test so that a NaN, for which every comparison is false, also gives 0 and
  // does not reach the cast.
  if (!(rounded > 0)) return 0;
  if (rounded > 255) return 255;
  return std::uint8_t(rounded);
}

// The first sample of a byte sits in its highest bits. With 2 bits at bit position 10 the shift is
// 8 - 2 - 2 = 4, so bits 5 and 4 of byte 1 are read. Only one byte is looked at, so a field must
// not cross a byte boundary; this holds for widths 1, 2, 4 and 8 at multiples of the width.
std::uint32_t ReadPacked(const std::uint8_t* row, std::int64_t bitPosition, std::int32_t bits) {
  const std::int32_t shift = 8 - bits - std::int32_t(bitPosition & 7);
  return (row[bitPosition >> 3] >> shift) & ((1u << bits) - 1);
}

// Replaces just its own field and keeps the other bits of the byte, so that several masked passes
// can fill one row in turn. With 4 bits at position 4 the shift is 0 and the field mask 0x0F: the
// left pixel of the byte survives.
void WritePacked(std::uint8_t* row, std::int64_t bitPosition, std::int32_t bits, std::uint32_t value) {
  const std::int32_t shift = 8 - bits - std::int32_t(bitPosition & 7);
  const std::uint8_t fieldMask = std::uint8_t(((1u << bits) - 1) << shift);
  std::uint8_t& byte = row[bitPosition >> 3];
  byte = std::uint8_t((byte & ~fieldMask) | ((value << shift) & fieldMask));
}

// Steps through the samples of one row: interleaved behind one pointer, or one
// plane per component. Only the components a routine needs are touched.
class TSampleWalker {
 public:
  // One source means interleaved pixels of the given number of components; more sources mean one
  // plane each. The components must include an alpha sample even when it is not wanted, because
  // the interleaved step is computed from them.
  TSampleWalker(const std::uint8_t* const* sources, std::int32_t sourceCount, std::int32_t components,
                std::int32_t sampleBytes)
      : sampleBytes(sampleBytes), components(components) {
    // Leaves the available count at 0, which the row routines test before they touch a sample.
    if (sourceCount <= 0 || sources == nullptr) return;
    interleaved = sourceCount == 1;
    if (interleaved) {
      planes[0] = sources[0];
      available = planes[0] ? components : 0;
      return;
    }
    const std::int32_t planeCount = std::min({sourceCount, components, 4});
    // Stops at the first null plane, so every plane below the count is present, and a plane behind
    // a gap is not used.
    for (available = 0; available < planeCount && sources[available]; ++available)
      planes[available] = sources[available];
  }

  // Components that have samples behind the sources.
  std::int32_t Available() const { return available; }

  // The component must be below Available(); nothing is checked here.
  const std::uint8_t* Sample(std::int32_t component) const {
    return interleaved ? planes[0] + component * sampleBytes : planes[component];
  }

  // Called only for pixels that were processed: a position the mask leaves out has no samples in
  // the source, and stepping over it would shift the rest of the row.
  void Next() {
    if (interleaved) {
      planes[0] += components * sampleBytes;
      return;
    }
    for (std::int32_t plane = 0; plane < available; ++plane) planes[plane] += sampleBytes;
  }

 private:
  const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  std::int32_t sampleBytes;
  std::int32_t components;
  std::int32_t available = 0;
  bool interleaved = true;
};

}  // namespace

// Each argument is cut to its low 16 bits, so the product is at most 65535 * 65535 = 4294836225
// and still fits 32 unsigned bits. The quotient is truncated, not rounded, and a zero divisor
// gives 0.
std::uint16_t MulDiv16(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint32_t product = std::uint32_t(std::uint16_t(a)) * std::uint32_t(std::uint16_t(b));
  const std::uint32_t divisor = std::uint16_t(c);
  if (divisor == 0) return 0;
  return std::uint16_t(product / divisor);
}

// Truncation means that only 65535 itself becomes 255, while 65534 becomes 254. An 8-bit value
// widened by the factor 257 comes back exactly: 257 * 255 / 65535 = 1.
std::uint8_t Scale16(std::uint16_t value) { return std::uint8_t(MulDiv16(value, 255, 65535)); }

std::uint16_t Swap16(std::uint16_t value) { return std::uint16_t((value >> 8) | (value << 8)); }

// Fills the table from the gammas the members start with, so Gamma() has entries to look up even
// when no caller builds a table.
TColorManager::TColorManager() { BuildGammaLut(imageGamma, viewGamma); }

void TColorManager::SetSrcSampleBits(std::int32_t bits) {
  // The test comes before any change, so a refused depth leaves the settings and the chosen
  // routine as they were.
  if (!ValidSampleBits(bits))
    throw EDetailed<EColorConversionError>(ImageMessages::ColorInvalidDepth, std::to_string(bits) + " bits per sample");
  // Setting the same depth again keeps the chosen routine; readers may repeat their settings
  // without paying for a new choice.
  if (srcSampleBits == bits) return;
  srcSampleBits = std::uint8_t(bits);
  prepareDue = true;
}

void TColorManager::SetDstSampleBits(std::int32_t bits) {
  if (!ValidSampleBits(bits)) throw EColorConversionError(ImageMessages::ColorInvalidDepth);
  if (dstSampleBits == bits) return;
  dstSampleBits = std::uint8_t(bits);
  prepareDue = true;
}

void TColorManager::SetSrcSampleCount(std::int32_t count) {
  if (!ValidSampleCount(count))
    throw EDetailed<EColorConversionError>(ImageMessages::ColorInvalidSampleCount,
                                           std::to_string(count) + " samples per pixel");
  if (srcSampleCount != count) {
    srcSampleCount = std::uint8_t(count);
    prepareDue = true;
  }
  // A single sample is taken as indexed whatever scheme was set before. A caller that wants
  // another scheme with one sample has to set the scheme after the count, and a repeated count of
  // 1 turns it back to indexed.
  if (count == 1 && srcScheme != SchemeIndexed) {
    srcScheme = SchemeIndexed;
    prepareDue = true;
  }
}

void TColorManager::SetDstSampleCount(std::int32_t count) {
  if (!ValidSampleCount(count)) throw EColorConversionError(ImageMessages::ColorInvalidSampleCount);
  if (dstSampleCount != count) {
    dstSampleCount = std::uint8_t(count);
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
  // The link in the other direction: an indexed scheme forces one sample. Other schemes leave the
  // count alone; for the colour schemes PrepareRowConverter later checks that it is large enough.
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
  // Zero, negative and NaN gammas fail the comparison and take the defaults, which keeps the
  // exponent below finite and positive for ordinary values.
  imageGamma = newImageGamma > 0 ? newImageGamma : 1.0f;
  viewGamma = newViewGamma > 0 ? newViewGamma : 2.2f;
  const long double exponent = 1.0L / ((long double)imageGamma * (long double)viewGamma);
  // A narrow source with a 16-bit target would index past the 256 entries.
  const std::int32_t lastIndex = srcSampleBits >= 8 ? 255 : std::min(255, (1 << dstSampleBits) - 1);
  // The largest value an entry may take, at most 255 because the table holds bytes: a 4-bit target
  // gives 15, and both 8 and 16 bits give 255.
  const std::int32_t largest = dstSampleBits >= 8 ? 255 : (1 << dstSampleBits) - 1;
  // Entries above lastIndex keep their values: no sample of that width reaches them.
  for (std::int32_t index = 0; index <= lastIndex; ++index) {
    // lastIndex is at least 1, as the smallest depth is one bit, so this does not divide by zero.
    // With gammas 1.0 and 2.2 and 8 bits on both sides, index 128 gives (128 / 255) ^ 0.4545 *
    // 255, which rounds to 186.
    const long double ratio = (long double)index / lastIndex;
    gammaLut[index] = RoundClamp(std::pow(ratio, exponent) * largest);
  }
}

TPixelFormat TColorManager::PixelFormatFor() const {
  return PixelFormatFor(dstSampleCount, dstSampleBits);
}

// Works for any arguments, not only the depths the setters admit, hence the ranges. Combinations
// without a bitmap format, such as four samples of 4 bits, fall through to pfCustom.
TPixelFormat TColorManager::PixelFormatFor(std::int32_t sampleCount, std::int32_t sampleBits) {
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

// The bits a routine moves on in the target for each pixel, compared with the bitmap's pixel size
// by PrepareRowConverter. It reads targetAlpha, which must already match the target scheme. Zero
// stands for a routine that returns without writing at this depth.
std::int32_t TColorManager::TargetStepBits(TRowConverter converter) const {
  if (converter == &TColorManager::IndexedPack || converter == &TColorManager::IndexedFrom16)
    return dstSampleBits;
  if (dstSampleBits != 8) return 0;  // these routines write only 8-bit targets
  if (converter == &TColorManager::GrayRow) return 8;
  return targetAlpha ? 32 : 24;
}

// Chooses the row routine for the current settings in three steps: refuse a mix of indexed and
// colour, pick by source scheme, then drop the pick if it would step too far in the source or the
// target. A null result is a valid outcome that ConvertPixels turns into an exception.
void TColorManager::PrepareRowConverter() {
  rowConverter = nullptr;
  const bool sourceIndexed = srcScheme == SchemeIndexed || srcScheme == SchemeGrayAlpha;
  // Thrown while the routine is null and prepareDue still set, so the next call makes the same
  // test again and cannot run a routine chosen for earlier settings.
  if (sourceIndexed != (dstScheme == SchemeIndexed)) throw EColorConversionError(ImageMessages::ColorIndexedMix);
  // The routines step by these copies, so flags a reader writes later cannot change
  // how far they read or write.
  sourceAlpha = HasAlpha(srcScheme);
  targetAlpha = HasAlpha(dstScheme);
  // The alpha flags follow the schemes at each preparation; a flag a caller set differently is
  // overwritten here.
  SrcFlags = sourceAlpha ? (SrcFlags | OptAlpha) : (SrcFlags & ~OptAlpha);
  DstFlags = targetAlpha ? (DstFlags | OptAlpha) : (DstFlags & ~OptAlpha);

  TRowConverter converter = nullptr;
  std::int32_t samplesRead = 0;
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
      // Leaving the switch here keeps the routine null: three-component sources convert only to
      // three-component targets.
      if (!targetThree) break;
      // Only the relative order counts: BGR to BGR keeps the order just as RGB to RGB does, and
      // either one to the other swaps the first and third sample.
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
    // A custom format has no pixel size of its own, so the size comes from the described samples.
    const std::int32_t pixelBits = format == TPixelFormat::pfCustom ? dstSampleCount * dstSampleBits
                                                               : BitsPerPixel(format);
    // For example, a BGRA target with a sample count of 3 and 8 bits has 24-bit pixels, but the
    // routine would step by 32 bits. Likewise a CMYK source described with 3 samples would be read
    // 4 at a time. Both lose their routine here.
    if (TargetStepBits(converter) > pixelBits || samplesRead > srcSampleCount)
      converter = nullptr;
  }
  // Null is stored as well and the choice counts as made, so later rows fail at once until a
  // setter changes something.
  rowConverter = converter;
  prepareDue = false;
}

void TColorManager::ConvertPixels(const std::uint8_t* const* sources, std::int32_t sourceCount,
                                  std::uint8_t mask, std::int32_t count, std::uint8_t* target) {
  // Preparation and the check for a routine come before the check for empty input, so unsupported
  // settings raise even when count is 0. The count is in target positions, including those the
  // mask leaves out. Only the first source pointer is tested here; the routines that read more
  // planes test the others.
  if (prepareDue) PrepareRowConverter();
  if (!rowConverter) throw EColorConversionError(ImageMessages::ColorNoMethod);
  if (count <= 0 || sources == nullptr || sourceCount <= 0 || sources[0] == nullptr ||
      target == nullptr)
    return;
  (this->*rowConverter)(sources, sourceCount, mask, count, target);
}

// Lets a reader learn before its first row whether the settings have a routine. It returns false
// where ConvertPixels would raise ColorNoMethod, but a mix of indexed and colour still raises from
// the preparation.
bool TColorManager::PrepareRows() {
  if (prepareDue) PrepareRowConverter();
  return rowConverter != nullptr;
}

void TColorManager::ConvertPixels(const std::vector<const std::uint8_t*>& sources, std::uint8_t mask,
                                  std::int32_t count, std::uint8_t* target) {
  ConvertPixels(sources.data(), std::int32_t(sources.size()), mask, count, target);
}

void TColorManager::ConvertPixels(const std::uint8_t* source, std::uint8_t mask, std::int32_t count,
                                  std::uint8_t* target) {
  // The address of the parameter serves as a list of one source, which the routines take as
  // interleaved samples.
  ConvertPixels(&source, 1, mask, count, target);
}

std::uint16_t TColorManager::ReadSample16(const std::uint8_t* sample) const {
  // Put together byte by byte, so neither the machine's byte order nor the alignment of the row
  // matters. The bytes 12 34 (hex) give 0x3412, or 0x1234 with OptSwap16, which suits data stored
  // high byte first.
  const std::uint16_t value = std::uint16_t(sample[0] | (sample[1] << 8));
  return (SrcFlags & OptSwap16) ? Swap16(value) : value;
}

std::uint8_t TColorManager::SampleTo8(const std::uint8_t* sample) const {
  // Any depth other than 16 takes one whole byte, so packed samples must not come here; the row
  // routines that call this let only 8 and 16 bits through.
  return srcSampleBits == 16 ? Scale16(ReadSample16(sample)) : sample[0];
}

std::uint8_t TColorManager::Gamma(std::uint8_t value) const {
  // The flag is read at each call, so switching gamma on or off needs no new preparation.
  return (DstFlags & OptGamma) ? gammaLut[value] : value;
}

void TColorManager::IndexedPack(const std::uint8_t* const* sources, std::int32_t, std::uint8_t mask,
                                std::int32_t count, std::uint8_t* target) {
  const std::uint8_t* source = sources[0];
  // Equal depths and a full mask need no unpacking. The byte count is rounded up: five 4-bit
  // pixels are 20 bits and copy 3 bytes, including the unused bits of the last one.
  if (srcSampleBits == dstSampleBits && mask == 0xFF) {
    std::memcpy(target, source, (size_t(srcSampleBits) * size_t(count) + 7) / 8);
    return;
  }
  const std::uint32_t sourceLargest = (1u << srcSampleBits) - 1;
  const std::uint32_t targetLargest = (1u << dstSampleBits) - 1;
  std::int64_t sourceBit = 0;
  for (std::int32_t position = 0; position < count; ++position) {
    // A skipped position keeps its target pixel and uses up no source bits.
    if (!Processed(mask, position)) continue;
    const std::uint32_t value = ReadPacked(source, sourceBit, srcSampleBits);
    sourceBit += srcSampleBits;
    // Indices are spread over the target's range: 4-bit index 5 becomes 5 * 255 / 15 = 85 in 8
    // bits, and 8-bit index 200 becomes 200 * 15 / 255 = 11 in 4 bits. The colours must move with
    // them, which BuildColorPalette does.
    const std::uint32_t scaled = MulDiv16(value, targetLargest, sourceLargest);
    if (dstSampleBits == 8)
      target[position] = std::uint8_t(scaled);
    else
      WritePacked(target, std::int64_t(position) * dstSampleBits, dstSampleBits, scaled);
  }
}

void TColorManager::IndexedFrom16(const std::uint8_t* const* sources, std::int32_t, std::uint8_t mask,
                                  std::int32_t count, std::uint8_t* target) {
  const std::uint8_t* source = sources[0];
  const std::uint32_t targetLargest = (1u << dstSampleBits) - 1;
  for (std::int32_t position = 0; position < count; ++position) {
    if (!Processed(mask, position)) continue;
    // Scaled straight from 16 bits to the target depth, truncating: 32768 becomes 7 in a 4-bit
    // target, and 65535 becomes 15.
    const std::uint32_t scaled = MulDiv16(ReadSample16(source), targetLargest, 65535);
    source += 2;
    if (dstSampleBits == 8)
      target[position] = std::uint8_t(scaled);
    else
      WritePacked(target, std::int64_t(position) * dstSampleBits, dstSampleBits, scaled);
  }
}

void TColorManager::GrayRow(const std::uint8_t* const* sources, std::int32_t, std::uint8_t mask, std::int32_t count,
                            std::uint8_t* target) {
  // TargetStepBits reports 0 for target depths other than 8 because of this test; the two must
  // stay in agreement.
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  const std::uint8_t* source = sources[0];
  const std::int32_t sampleBytes = srcSampleBits / 8;
  // An alpha sample is stepped over and not written: 16-bit gray with alpha moves 4 bytes per
  // pixel and reads the first 2.
  const std::int32_t step = sourceAlpha ? 2 * sampleBytes : sampleBytes;
  for (std::int32_t position = 0; position < count; ++position) {
    if (!Processed(mask, position)) continue;
    target[position] = Gamma(SampleTo8(source));
    source += step;
  }
}

namespace {

// Whole rows of interleaved 8-bit pixels, the common case of every true-colour
// picture: the same results as the general loop, without its per-pixel tests.
template <bool Reverse, std::int32_t SourceStep, std::int32_t TargetStep, bool CopyAlpha, bool UseGamma>
void WholeRowThree8(const std::uint8_t* source, std::uint8_t* target, std::int32_t count, const std::uint8_t* gammaLut) {
  for (std::int32_t position = 0; position < count; ++position, source += SourceStep, target += TargetStep) {
    // All three samples are held before the first write, so swapping works even when source and
    // target are the same row, as long as the target step is not larger than the source step.
    const std::uint8_t first = UseGamma ? gammaLut[source[0]] : source[0];
    const std::uint8_t second = UseGamma ? gammaLut[source[1]] : source[1];
    const std::uint8_t third = UseGamma ? gammaLut[source[2]] : source[2];
    target[0] = Reverse ? third : first;
    target[1] = second;
    target[2] = Reverse ? first : third;
    // Alpha is copied without gamma, as it is not a colour. Without CopyAlpha a fourth target byte
    // keeps the value it had.
    if constexpr (CopyAlpha) target[3] = source[3];
  }
}

// Turns the alpha settings known only at run time into fixed steps, so the loop itself has no such
// tests. Source alpha without target alpha is stepped over.
template <bool Reverse, bool UseGamma>
void WholeRowThree8(bool sourceAlpha, bool targetAlpha, const std::uint8_t* source, std::uint8_t* target,
                    std::int32_t count, const std::uint8_t* gammaLut) {
  if (sourceAlpha && targetAlpha)
    WholeRowThree8<Reverse, 4, 4, true, UseGamma>(source, target, count, gammaLut);
  else if (sourceAlpha)
    WholeRowThree8<Reverse, 4, 3, false, UseGamma>(source, target, count, gammaLut);
  else if (targetAlpha)
    WholeRowThree8<Reverse, 3, 4, false, UseGamma>(source, target, count, gammaLut);
  else
    WholeRowThree8<Reverse, 3, 3, false, UseGamma>(source, target, count, gammaLut);
}

// Whole rows of three or four 8-bit planes (PSD and separate-plane TIFF rows),
// without gamma: the same results as the general loop.
template <bool Reverse, std::int32_t TargetStep, bool CopyAlpha>
void WholeRowPlanes8(const std::uint8_t* const* planes, std::uint8_t* target, std::int32_t count) {
  const std::uint8_t* first = planes[0];
  const std::uint8_t* second = planes[1];
  const std::uint8_t* third = planes[2];
  for (std::int32_t position = 0; position < count; ++position, target += TargetStep) {
    target[0] = Reverse ? third[position] : first[position];
    target[1] = second[position];
    target[2] = Reverse ? first[position] : third[position];
    if constexpr (CopyAlpha) target[3] = planes[3][position];
  }
}

}  // namespace

// Serves both sample orders and chooses between three paths with equal results: whole interleaved
// 8-bit rows, whole 8-bit planes without gamma, and the general loop for masks, 16-bit samples and
// planes with gamma.
template <bool Reverse>
void TColorManager::ThreeComponents(const std::uint8_t* const* sources, std::int32_t sourceCount,
                                    std::uint8_t mask, std::int32_t count, std::uint8_t* target) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  if (mask == 0xFF && sourceCount == 1 && srcSampleBits == 8) {
    if (DstFlags & OptGamma)
      WholeRowThree8<Reverse, true>(sourceAlpha, targetAlpha, sources[0], target, count, gammaLut.data());
    else
      WholeRowThree8<Reverse, false>(sourceAlpha, targetAlpha, sources[0], target, count, gammaLut.data());
    return;
  }
  if (mask == 0xFF && sourceCount >= 3 && srcSampleBits == 8 && !(DstFlags & OptGamma) && sources[0] && sources[1] &&
      sources[2]) {
    // The fourth plane is read only if it was given; otherwise the target keeps its own alpha
    // bytes.
    if (sourceAlpha && targetAlpha && sourceCount >= 4 && sources[3])
      WholeRowPlanes8<Reverse, 4, true>(sources, target, count);
    else if (targetAlpha)
      WholeRowPlanes8<Reverse, 4, false>(sources, target, count);
    else
      WholeRowPlanes8<Reverse, 3, false>(sources, target, count);
    return;
  }
  // Four components are declared whenever the source has alpha, even if the target has none, so
  // that interleaved pixels are stepped over whole.
  TSampleWalker walker(sources, sourceCount, sourceAlpha ? 4 : 3, srcSampleBits / 8);
  if (walker.Available() < 3) return;
  // Planar sources without a fourth plane have no alpha to copy.
  const bool copyAlpha = sourceAlpha && targetAlpha && walker.Available() == 4;
  const std::int32_t targetStep = targetAlpha ? 4 : 3;
  for (std::int32_t position = 0; position < count; ++position, target += targetStep) {
    if (!Processed(mask, position)) continue;
    const std::uint8_t first = Gamma(SampleTo8(walker.Sample(0)));
    const std::uint8_t second = Gamma(SampleTo8(walker.Sample(1)));
    const std::uint8_t third = Gamma(SampleTo8(walker.Sample(2)));
    target[0] = Reverse ? third : first;
    target[1] = second;
    target[2] = Reverse ? first : third;
    // Brought to 8 bits but not passed through gamma, as in the whole-row path.
    if (copyAlpha) target[3] = SampleTo8(walker.Sample(3));
    walker.Next();
  }
}

void TColorManager::ThreeReverse(const std::uint8_t* const* sources, std::int32_t sourceCount,
                                 std::uint8_t mask, std::int32_t count, std::uint8_t* target) {
  ThreeComponents<true>(sources, sourceCount, mask, count, target);
}

void TColorManager::ThreeKeep(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                              std::int32_t count, std::uint8_t* target) {
  ThreeComponents<false>(sources, sourceCount, mask, count, target);
}

// The loop shared by the conversions that work on 8-bit samples. The given function gets one
// pixel's samples and writes blue, green and red; a fourth target byte is left alone and no gamma
// is applied. At most 4 components fit the sample buffer.
template <class TPixelConverter>
void TColorManager::ColorToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                               std::int32_t count, std::uint8_t* target, std::int32_t components,
                               TPixelConverter convertPixel) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  TSampleWalker walker(sources, sourceCount, components, srcSampleBits / 8);
  // With a plane missing, the row stays as it was.
  if (walker.Available() < components) return;
  const std::int32_t targetStep = targetAlpha ? 4 : 3;
  std::uint8_t samples[4] = {0, 0, 0, 0};
  for (std::int32_t position = 0; position < count; ++position, target += targetStep) {
    if (!Processed(mask, position)) continue;
    // 16-bit samples are brought to 8 bits first and take the 8-bit formulas.
    for (std::int32_t component = 0; component < components; ++component)
      samples[component] = SampleTo8(walker.Sample(component));
    convertPixel(samples, target);
    walker.Next();
  }
}

void TColorManager::CmykToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                              std::int32_t count, std::uint8_t* target) {
  ColorToBgr(sources, sourceCount, mask, count, target, 4,
             [](const std::uint8_t* samples, std::uint8_t* pixel) {
               const std::int32_t black = samples[3];
               for (std::int32_t index = 0; index < 3; ++index) {
                 // Blue from yellow, green from magenta, red from cyan.
                 const std::int32_t ink = samples[2 - index];
                 // This is (255 - ink) * (255 - black) / 255 multiplied out, with 0 meaning no
                 // ink. Ink 100 and black 50 give 19 - 100 - 50 + 255 = 124; full black gives 0
                 // for any ink.
                 const std::int32_t value = std::int32_t(MulDiv16(ink, black, 255)) - ink - black + 255;
                 pixel[index] = std::uint8_t(std::clamp(value, 0, 255));
               }
             });
}

// Has a loop of its own instead of ColorToBgr, which would cut 16-bit samples to 8 bits before the
// conversion.
void TColorManager::LabToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                             std::int32_t count, std::uint8_t* target) {
  if (dstSampleBits != 8 || (srcSampleBits != 8 && srcSampleBits != 16)) return;
  // With this flag the stored lightness covers its full range, so the largest value means 100.
  // Without it an 8-bit value is the lightness itself, and a 16-bit one counts in 1/256 steps:
  // 12800 means 50.
  const bool scaleL = (SrcFlags & OptLabScaleL) != 0;
  const bool offsetAB = (SrcFlags & OptLabOffsetAB) != 0;
  const bool wide = srcSampleBits == 16;
  TSampleWalker walker(sources, sourceCount, 3, srcSampleBits / 8);
  if (walker.Available() < 3) return;
  const TLabToSrgb& converter = TLabToSrgb::Instance();
  // 16-bit samples keep their precision: L* over 0..65535, a* and b* in 1/256 steps.
  const float lightnessScale = wide ? (scaleL ? 100.0f / 65535.0f : 1.0f / 256.0f) : (scaleL ? 100.0f / 255.0f : 1.0f);
  const std::int32_t targetStep = targetAlpha ? 4 : 3;
  for (std::int32_t position = 0; position < count; ++position, target += targetStep) {
    if (!Processed(mask, position)) continue;
    float lightness, a, b;
    if (wide) {
      lightness = float(ReadSample16(walker.Sample(0))) * lightnessScale;
      const std::uint16_t storedA = ReadSample16(walker.Sample(1));
      const std::uint16_t storedB = ReadSample16(walker.Sample(2));
      // With the offset flag 32768 stands for 0 and 33024 for 1.0; without it the value is in
      // two's complement, so 0xFF00 stands for -1.0.
      a = float(offsetAB ? std::int32_t(storedA) - 32768 : std::int32_t(std::int16_t(storedA))) * (1.0f / 256.0f);
      b = float(offsetAB ? std::int32_t(storedB) - 32768 : std::int32_t(std::int16_t(storedB))) * (1.0f / 256.0f);
    } else {
      const std::uint8_t* storedL = walker.Sample(0);
      lightness = float(storedL[0]) * lightnessScale;
      const std::uint8_t storedA = walker.Sample(1)[0];
      const std::uint8_t storedB = walker.Sample(2)[0];
      // The 8-bit forms count in whole units: the byte 255 is 127 with the offset and -1 as a
      // signed value.
      a = float(offsetAB ? std::int32_t(storedA) - 128 : std::int32_t(std::int8_t(storedA)));
      b = float(offsetAB ? std::int32_t(storedB) - 128 : std::int32_t(std::int8_t(storedB)));
    }
    converter.Convert(lightness, a, b, target);
    walker.Next();
  }
}

void TColorManager::YccToBgr(const std::uint8_t* const* sources, std::int32_t sourceCount, std::uint8_t mask,
                             std::int32_t count, std::uint8_t* target) {
  ColorToBgr(sources, sourceCount, mask, count, target, 3,
             [](const std::uint8_t* samples, std::uint8_t* pixel) {
               // Samples 156 and 137 are the neutral chroma values, where the terms below vanish:
               // 100, 156, 137 gives 135.84 and so 136 in all three bytes. A first sample of 200
               // gives 271.68, which RoundClamp limits to 255.
               const float luma = float(1.3584 * samples[0]);
               const float chroma1 = float(samples[1] - 156);
               const float chroma2 = float(samples[2] - 137);
               pixel[0] = RoundClamp(double(luma) + 2.2179 * chroma1);
               pixel[1] = RoundClamp(double(luma) - 0.9271435 * chroma2 - 0.4302726 * chroma1);
               pixel[2] = RoundClamp(double(luma) + 1.8215 * chroma2);
             });
}

// Reads the file's colours first, then rearranges them if the indices change depth. Both depths,
// OptSwap16 and the gamma settings must therefore be in place before the call.
TPalette TColorManager::BuildColorPalette(const std::vector<const std::uint8_t*>& sources,
                                          TPaletteLayout layout, std::int32_t count) {
  // A count outside 0 to 256 is brought into that range. The entries keep their default value if a
  // needed source is missing.
  TPalette palette(size_t(std::clamp(count, 0, 256)));
  const bool planar = layout == PalPlanar8 || layout == PalPlanar16;
  const bool wide = layout == PalRGB16 || layout == PalRGBX16 || layout == PalPlanar16;
  const size_t needed = planar ? 3 : 1;
  bool complete = sources.size() >= needed;
  for (size_t index = 0; complete && index < needed; ++index) complete = sources[index] != nullptr;
  if (complete) {
    // The fourth value of the RGBX layouts is stepped over, not stored.
    const std::int32_t entryValues = (layout == PalRGBX8 || layout == PalRGBX16) ? 4 : 3;
    const std::int32_t valueBytes = wide ? 2 : 1;
    auto component = [&](size_t entry, std::int32_t which) -> std::uint8_t {
      const std::uint8_t* value =
          planar ? sources[size_t(which)] + entry * size_t(valueBytes)
                 : sources[0] + (entry * size_t(entryValues) + size_t(which)) * size_t(valueBytes);
      return Gamma(wide ? Scale16(ReadSample16(value)) : value[0]);
    };
    for (size_t entry = 0; entry < palette.size(); ++entry)
      palette[entry] = TPaletteEntry{component(entry, 0), component(entry, 1), component(entry, 2)};
  }

  // Keeps the palette in step with the index rescaling of IndexedPack.
  if (dstSampleBits <= 8 && srcSampleBits != dstSampleBits) {
    const std::uint32_t sourceLargest = (1u << srcSampleBits) - 1;
    const std::uint32_t targetLargest = (1u << dstSampleBits) - 1;
    // After a change of depth the palette has an entry for each target index, whatever count was
    // asked for.
    TPalette remapped(targetLargest + 1);
    for (std::uint32_t index = 0; index <= targetLargest; ++index) {
      // Looks back from each target index to the source index. From 4 to 8 bits, slot 85 takes 85
      // * 15 / 255 = 5, the same pair IndexedPack produces.
      const std::uint32_t from = MulDiv16(index, sourceLargest, targetLargest);
      // Slots whose source index lies beyond the colours given keep the default entry.
      if (from < palette.size()) remapped[index] = palette[from];
    }
    palette.swap(remapped);
  }
  return palette;
}

TPalette TColorManager::BuildGrayPalette(bool inverted) const {
  // At least 1 and at most 8 bits, so there are 2 to 256 entries and the division for the step is
  // by 1 or more.
  const std::int32_t depth = std::min(8, dstSampleBits * dstSampleCount);
  const std::int32_t entries = 1 << depth;
  // Exact for 1, 2, 4 and 8 bits: steps of 255, 85, 17 and 1 end at full white.
  const std::int32_t step = 255 / (entries - 1);
  TPalette palette(size_t(entries), TPaletteEntry{});
  for (std::int32_t index = 0; index < entries; ++index) {
    const std::uint8_t grey = Gamma(std::uint8_t(index * step));
    // Inverting moves the entries, not the grey values: with 16 entries the white of index 15
    // lands in slot 0, for pictures that store white as zero.
    palette[size_t(inverted ? entries - 1 - index : index)] = TPaletteEntry{grey, grey, grey};
  }
  return palette;
}
