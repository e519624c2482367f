#include "image/tiff_samples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "image/color_manager.h"
#include "image/image_messages.h"
#include "image/tiff_deep_rows.h"
#include "image/tiff_deep_samples.h"
#include "image/tiff_directory.h"
#include "graphics/bitmap.h"
#include "platform/checked_size.h"
#include "platform/exception.h"

namespace TiffReader {

namespace {

using ImageMessages::TiffName;

std::uint8_t ClampToByte(double value) {
  return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// Undoes 8-bit horizontal differencing of pixels of Stride (1 to 4) samples
// with the running sums held in registers, instead of reading back each byte
// just stored. A row holds whole pixels, so no partial pixel is left at its end.
template <std::size_t Stride>
void AccumulateBytes(std::uint8_t* row, std::size_t samples) {
  static_assert(Stride >= 1 && Stride <= 4);
  if (samples < Stride) return;
  std::uint8_t first = row[0];
  std::uint8_t second = Stride > 1 ? row[1] : 0;
  std::uint8_t third = Stride > 2 ? row[2] : 0;
  std::uint8_t fourth = Stride > 3 ? row[3] : 0;
  for (std::size_t index = Stride; index + Stride <= samples; index += Stride) {
    row[index] = first = std::uint8_t(first + row[index]);
    if constexpr (Stride > 1) row[index + 1] = second = std::uint8_t(second + row[index + 1]);
    if constexpr (Stride > 2) row[index + 2] = third = std::uint8_t(third + row[index + 2]);
    if constexpr (Stride > 3) row[index + 3] = fourth = std::uint8_t(fourth + row[index + 3]);
  }
}

// Colour samples premultiplied by alpha back to plain colour: stored × largest ÷
// alpha, rounded and clamped; where alpha is 0 the colour is 0. Sample k of
// pixel x is at sources[k] (separate planes) or sources[0] at x × samplesPerPixel
// + k (contiguous); the result holds `kept` samples a pixel, alpha the last of
// them when kept exceeds the colour samples, in the file's byte order.
template <typename TSample>
void UnpremultiplyRow(const TTiffLayout& layout, const std::array<const std::uint8_t*, 4>& sources,
                      std::uint32_t kept, std::uint8_t* out) {
  constexpr std::uint32_t largest = std::numeric_limits<TSample>::max();
  const bool big = layout.bigEndian;
  auto load = [&](const std::uint8_t* at) -> std::uint32_t {
    if constexpr (sizeof(TSample) == 1) return at[0];
    return big ? std::uint32_t(at[0] << 8 | at[1]) : std::uint32_t(at[1] << 8 | at[0]);
  };
  auto store = [&](std::uint8_t* at, std::uint32_t value) {
    if constexpr (sizeof(TSample) == 1) {
      at[0] = std::uint8_t(value);
    } else {
      at[big ? 0 : 1] = std::uint8_t(value >> 8);
      at[big ? 1 : 0] = std::uint8_t(value);
    }
  };
  const std::uint32_t colours = layout.colourSamples;
  const std::size_t pixelStride = layout.separate ? 1 : layout.samplesPerPixel;
  auto sampleAt = [&](std::size_t x, std::uint32_t sample) {
    return layout.separate ? sources[sample] + x * sizeof(TSample)
                           : sources[0] + (x * pixelStride + sample) * sizeof(TSample);
  };
  for (std::size_t x = 0; x < layout.width; ++x) {
    const std::uint32_t alpha = load(sampleAt(x, colours));
    for (std::uint32_t sample = 0; sample < colours; ++sample) {
      const std::uint32_t stored = load(sampleAt(x, sample));
      const std::uint64_t plain =
          alpha == 0 ? 0 : (std::uint64_t(stored) * largest + alpha / 2) / alpha;
      store(out + (x * kept + sample) * sizeof(TSample), std::uint32_t(std::min<std::uint64_t>(plain, largest)));
    }
    if (kept > colours) store(out + (x * kept + colours) * sizeof(TSample), alpha);
  }
}

}  // namespace

// The YCbCr to RGB conversion of TIFF 6.0 with the file's luma coefficients and
// reference black and white (full-range ITU-R BT.601 when they are absent).
class TYCbCrConversion {
 public:
  TYCbCrConversion(const std::vector<double>& coefficients, const std::vector<double>& reference);
  void ConvertRow(const std::uint8_t* const* sources, std::uint32_t planes, std::uint32_t width,
                  std::uint8_t* rgb) const;

 private:
  static double Scaled(std::uint8_t code, double black, double white, double range) {
    const double span = white - black;
    return (double(code) - black) * range / (span != 0 ? span : 1.0);
  }

  double lumaRed = 0.299;
  double lumaGreen = 0.587;
  double lumaBlue = 0.114;
  std::array<double, 6> reference = {0, 255, 128, 255, 128, 255};
};

TYCbCrConversion::TYCbCrConversion(const std::vector<double>& coefficients, const std::vector<double>& referenceValues) {
  if (coefficients.size() >= 3 && coefficients[1] > 0) {
    lumaRed = coefficients[0];
    lumaGreen = coefficients[1];
    lumaBlue = coefficients[2];
  }
  if (referenceValues.size() >= 6) std::copy_n(referenceValues.begin(), 6, reference.begin());
}

void TYCbCrConversion::ConvertRow(const std::uint8_t* const* sources, std::uint32_t planes, std::uint32_t width,
                                  std::uint8_t* rgb) const {
  for (std::uint32_t x = 0; x < width; ++x, rgb += 3) {
    const std::uint8_t y = planes == 1 ? sources[0][3 * x] : sources[0][x];
    const std::uint8_t cb = planes == 1 ? sources[0][3 * x + 1] : sources[1][x];
    const std::uint8_t cr = planes == 1 ? sources[0][3 * x + 2] : sources[2][x];
    const double luma = Scaled(y, reference[0], reference[1], 255);
    const double blueDifference = Scaled(cb, reference[2], reference[3], 127);
    const double redDifference = Scaled(cr, reference[4], reference[5], 127);
    const double red = redDifference * (2 - 2 * lumaRed) + luma;
    const double blue = blueDifference * (2 - 2 * lumaBlue) + luma;
    const double green = (luma - lumaBlue * blue - lumaRed * red) / lumaGreen;
    rgb[0] = ClampToByte(red);
    rgb[1] = ClampToByte(green);
    rgb[2] = ClampToByte(blue);
  }
}

TTiffSamples::TTiffSamples(const TTiffLayout& layout, TColorManager& manager, TBitmap& bitmap)
    : layout(layout), manager(manager), bitmap(bitmap) {}

TTiffSamples::~TTiffSamples() = default;

void TTiffSamples::Describe() {
  const std::uint32_t bits = layout.ColourBits();
  manager.SrcFlags = layout.bigEndian ? OptSwap16 : 0;
  manager.SetSrcSampleBits(std::int32_t(bits));
  manager.SetDstSampleBits(bits == 16 ? 8 : bits == 2 ? 4 : std::int32_t(bits));
  switch (layout.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
    case PhotometricPalette:
      manager.SetSrcSampleCount(1);
      manager.SetDstSampleCount(1);
      break;
    case PhotometricRGB:
    case PhotometricYCbCr:
      // YCbCr rows reach the manager already turned into RGB.
      manager.SetSrcSampleCount(std::int32_t(layout.usedSamples));
      manager.SetSrcScheme(layout.usedSamples == 4 ? SchemeRGBA : SchemeRGB);
      manager.SetDstSampleCount(std::int32_t(layout.usedSamples));
      manager.SetDstScheme(layout.usedSamples == 4 ? SchemeBGRA : SchemeBGR);
      break;
    case PhotometricSeparated:
      manager.SetSrcSampleCount(4);
      manager.SetSrcScheme(SchemeCMYK);
      manager.SetDstSampleCount(3);
      manager.SetDstScheme(SchemeBGR);
      break;
    case PhotometricLab:
    case PhotometricIccLab:
      // L* over the whole sample range; a* and b* signed (CIELab) or with 128 or
      // 32768 as zero (ICCLab). 16-bit samples keep the file's byte order.
      manager.SrcFlags |= layout.photometric == PhotometricIccLab ? OptLabScaleL | OptLabOffsetAB : OptLabScaleL;
      manager.SetSrcSampleCount(3);
      manager.SetSrcScheme(SchemeLab);
      manager.SetDstSampleCount(3);
      manager.SetDstScheme(SchemeBGR);
      break;
  }
  bitmap.SetPixelFormat(manager.PixelFormatFor());
}

void TTiffSamples::SetPalette(const TTiffDirectory& directory) {
  if (manager.DstScheme() != SchemeIndexed) return;
  if (layout.photometric != PhotometricPalette) {
    bitmap.SetPalette(manager.BuildGrayPalette(layout.photometric == WhiteIsZero));
    return;
  }
  const std::uint32_t entries = 1u << layout.bitsPerSample;
  const TDirectoryEntry* colorMap = directory.Find(TagColorMap);
  if (colorMap == nullptr || colorMap->type != TypeShort || colorMap->count < 3 * entries)
    throw EInvalidGraphic(ImageMessages::InvalidPalette(TiffName));
  // The manager reads the 16-bit values in the file's byte order (OptSwap16).
  const std::vector<std::uint8_t> table = directory.RawBytes(*colorMap);
  const std::uint8_t* red = table.data();
  bitmap.SetPalette(manager.BuildColorPalette({red, red + 2 * entries, red + 4 * entries}, PalPlanar16,
                                              std::int32_t(entries)));
}

void TTiffSamples::ReadYCbCr(const TTiffDirectory& directory) {
  if (layout.photometric == PhotometricYCbCr)
    ycbcr = std::make_unique<TYCbCrConversion>(directory.Rationals(TagYCbCrCoefficients),
                                               directory.Rationals(TagReferenceBlackWhite));
}

// Threads share the colour manager only once its row routine is settled; without
// one, the strips go one by one and fail where they always did.
bool TTiffSamples::ConvertsOnThreads() {
  try {
    return manager.PrepareRows();
  } catch (const EColorConversionError&) {
    return false;
  }
}

// Horizontal differencing: each sample holds its difference to the same sample
// of the pixel on its left, in 8 or 16-bit arithmetic.
void TTiffSamples::UndoPredictor(std::uint8_t* row, std::uint32_t pixels) const {
  std::vector<std::uint8_t> scratch;
  UndoPredictor(row, pixels, scratch);
}

void TTiffSamples::UndoPredictor(std::uint8_t* row, std::uint32_t pixels, std::vector<std::uint8_t>& scratch) const {
  const std::size_t stride = layout.planeSamples;
  const std::size_t samples = std::size_t(pixels) * layout.planeSamples;
  if (layout.predictor == 3 || layout.bitsPerSample == 32) {
    UndoDeepPredictor(layout, row, samples, scratch);
    return;
  }
  if (layout.bitsPerSample == 8) {
    switch (stride) {
      case 1: AccumulateBytes<1>(row, samples); return;
      case 3: AccumulateBytes<3>(row, samples); return;
      case 4: AccumulateBytes<4>(row, samples); return;
      default:
        for (std::size_t index = stride; index < samples; ++index)
          row[index] = std::uint8_t(row[index] + row[index - stride]);
        return;
    }
  }
  const bool big = layout.bigEndian;
  auto load = [big](const std::uint8_t* at) {
    return big ? std::uint16_t(at[0] << 8 | at[1]) : std::uint16_t(at[1] << 8 | at[0]);
  };
  for (std::size_t index = stride; index < samples; ++index) {
    std::uint8_t* at = row + 2 * index;
    const std::uint16_t value = std::uint16_t(load(at) + load(at - 2 * stride));
    at[big ? 0 : 1] = std::uint8_t(value >> 8);
    at[big ? 1 : 0] = std::uint8_t(value);
  }
}

void TTiffSamples::KeepDeepSamples() { deep = TiffDeepSamplesFor(layout); }

void TTiffSamples::ConvertRows(std::uint32_t firstRow, std::uint32_t rows,
                               std::vector<std::vector<std::uint8_t>>& planes, TSampleRows& scratch,
                               bool predictorUndone) const {
  const std::size_t sampleBytes = layout.ColourBits() / 8;
  const bool widened = layout.Widened();
  if (widened) {
    scratch.widened.resize(layout.planes);
    for (std::vector<std::uint8_t>& row : scratch.widened)
      row.resize(CheckedMultiply(layout.width, layout.planeSamples));
  }
  // Contiguous pixels with more samples than the colour reads are narrowed first.
  const bool pick = !layout.separate && layout.samplesPerPixel != layout.usedSamples;
  if (pick || layout.associatedAlpha)
    scratch.picked.resize(CheckedMultiply(layout.width, layout.usedSamples, sampleBytes));
  if (ycbcr) scratch.rgb.resize(CheckedMultiply(layout.width, 3));
  std::array<const std::uint8_t*, 4> sources{};
  // Samples of 9 to 15 bits are kept from the packed rows, before they are widened.
  const bool packedDeep = deep && widened;
  std::array<const std::uint8_t*, 4> packed{};
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t plane = 0; plane < layout.planes; ++plane) {
      std::uint8_t* planeRow = planes[plane].data() + std::size_t(row) * layout.planeRowSize;
      if (layout.predictor != 1 && !predictorUndone) UndoPredictor(planeRow, layout.width, scratch.predictor);
      packed[plane] = planeRow;
      if (widened) {
        WidenRow(layout, planeRow, std::size_t(layout.width) * layout.planeSamples, scratch.widened[plane].data());
        planeRow = scratch.widened[plane].data();
      }
      sources[plane] = planeRow;
    }
    std::uint32_t sourceCount = layout.planes;
    if (layout.associatedAlpha) {
      // Plain colour, contiguous, in place of the premultiplied samples.
      if (sampleBytes == 1)
        UnpremultiplyRow<std::uint8_t>(layout, sources, layout.usedSamples, scratch.picked.data());
      else
        UnpremultiplyRow<std::uint16_t>(layout, sources, layout.usedSamples, scratch.picked.data());
      sources[0] = scratch.picked.data();
      sourceCount = 1;
    } else if (pick) {
      const std::size_t pixelBytes = layout.samplesPerPixel * sampleBytes;
      const std::size_t keptBytes = layout.usedSamples * sampleBytes;
      for (std::size_t x = 0; x < layout.width; ++x)
        std::memcpy(scratch.picked.data() + x * keptBytes, sources[0] + x * pixelBytes, keptBytes);
      sources[0] = scratch.picked.data();
    }
    if (ycbcr) {
      ycbcr->ConvertRow(sources.data(), sourceCount, layout.width, scratch.rgb.data());
      sources[0] = scratch.rgb.data();
      sourceCount = 1;
    }
    if (packedDeep)
      KeepTiffPackedDeepRow(*deep, layout, packed.data(), firstRow + row);
    else if (deep)
      KeepTiffDeepRow(*deep, layout, sources.data(), sourceCount, firstRow + row);
    manager.ConvertPixels(sources.data(), std::int32_t(sourceCount), 0xFF, std::int32_t(layout.width),
                          bitmap.ScanLine(std::int32_t(firstRow + row)));
  }
}

}  // namespace TiffReader
