// Any description and row through the colour manager: it must refuse with one of its
// messages or convert within buffers sized exactly by its documented contract.
// Bytes 0-11 describe the conversion (see below); the rest fills the sources.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/color_manager.h"
#include "image/image_messages.h"
#include "platform/exception.h"

namespace {

// Turns twelve descriptive bytes into a manager's settings, then runs one row conversion and two
// palette builds with it. Source planes, target and palette tables are each sized by the
// arithmetic here and filled from the remaining input through one shared cursor. A refusal from
// the setters ends the run quietly, while one from the conversion must carry a known message and
// the palettes are still built afterwards.
std::int32_t PickBits(std::uint8_t value) {
  static const std::int32_t kBits[] = {1, 2, 4, 8, 16};
  // A value of 7 picks index 2, so 4 bits, while 253 gives 3 and 250 gives 0.
  return value < 250 ? kBits[value % 5] : value - 250;  // a few invalid widths too
}

// Samples per source pixel the contract asks the caller to provide.
std::int32_t SourceSamples(TColorScheme scheme) {
  // A scheme without a case of its own counts as three samples.
  switch (scheme) {
    case SchemeIndexed:
    case SchemeGray: return 1;
    case SchemeGrayAlpha: return 2;
    case SchemeRGBA:
    case SchemeBGRA:
    case SchemeCMYK: return 4;
    default: return 3;
  }
}

// Repeats the data from wherever the previous buffer stopped, since the cursor is shared by
// reference. With no data it gives zeros, which also avoids a remainder by zero.
std::vector<std::uint8_t> Filled(std::size_t size, const std::uint8_t* data, std::size_t dataSize,
                                 std::size_t& cursor) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = dataSize ? data[cursor++ % dataSize] : 0;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  TColorManager manager;
  const auto srcScheme = TColorScheme(data[0] % 11);
  const auto dstScheme = TColorScheme(data[1] % 11);
  try {
    manager.SetSrcSampleBits(PickBits(data[2]));
    manager.SetDstSampleBits(PickBits(data[3]));
    manager.SetSrcSampleCount(data[4] % 5);
    manager.SetDstSampleCount(data[5] % 5);
    manager.SetSrcScheme(srcScheme);
    manager.SetDstScheme(dstScheme);
  } catch (const EColorConversionError&) {
    return 0;
  }
  manager.SrcFlags = data[6];
  manager.DstFlags = data[7];
  // Bit 7 of the destination flags doubles as the switch for the gamma table, and its low seven
  // bits give the second argument, from 0 to about 4.2.
  if (data[7] & 0x80) manager.BuildGammaLut(float(data[6]) / 50.0f, float(data[7] & 0x7F) / 30.0f);
  const std::uint8_t mask = data[8];
  const std::int32_t count = (data[9] | (data[10] << 8)) % 2048;
  const std::int32_t planeCount = data[11] % 5;
  const std::uint8_t* const rest = data + 12;
  const std::size_t restSize = size - 12;
  std::size_t cursor = 0;

  // The mask repeats every eight pixels from its high bit: mask 0xA0 over 10 pixels selects
  // positions 0, 2 and 8. Sources hold only these selected pixels, but the target is sized for the
  // full count.
  std::int32_t processed = 0;
  for (std::int32_t position = 0; position < count; ++position)
    if (mask & (0x80 >> (position & 7))) ++processed;
  const std::int32_t sourceBits = manager.SrcSampleBits();
  std::vector<std::vector<std::uint8_t>> planes;
  // Grey and indexed sources are always interleaved behind the first pointer.
  const bool interleavedOnly = manager.SrcScheme() == SchemeIndexed ||
                               manager.SrcScheme() == SchemeGray ||
                               manager.SrcScheme() == SchemeGrayAlpha;
  if (planeCount <= 1 || interleavedOnly) {
    // Three selected pixels of three 4-bit samples make 36 bits, rounded up to 5 bytes.
    const std::size_t bits =
        std::size_t(processed) * std::size_t(SourceSamples(manager.SrcScheme())) * std::size_t(sourceBits);
    planes.push_back(Filled((bits + 7) / 8, rest, restSize, cursor));
    // Extra pointers get a single byte, as all the samples lie behind the first one.
    for (std::int32_t plane = 1; plane < planeCount; ++plane)
      planes.push_back(Filled(1, rest, restSize, cursor));
  } else {
    for (std::int32_t plane = 0; plane < planeCount; ++plane)
      planes.push_back(Filled((std::size_t(processed) * std::size_t(sourceBits) + 7) / 8, rest, restSize, cursor));
  }
  // These pointers lead into the planes, which must stay unchanged until the conversion has
  // returned.
  std::vector<const std::uint8_t*> sources;
  for (const auto& plane : planes) sources.push_back(plane.data());

  // A custom format has no fixed pixel width, so it is worked out from the samples: three of 16
  // bits make 48.
  const TPixelFormat format = manager.PixelFormatFor();
  const std::int32_t pixelBits = format == TPixelFormat::pfCustom
                                ? manager.DstSampleCount() * manager.DstSampleBits()
                                : BitsPerPixel(format);
  std::vector<std::uint8_t> target((std::size_t(count) * std::size_t(pixelBits) + 7) / 8, 0);
  try {
    manager.ConvertPixels(sources, mask, count, target.data());
  } catch (const EColorConversionError& error) {
    // Other exception types are not caught and so end the run as a finding.
    const std::string message = error.what();
    if (message != ImageMessages::ColorNoMethod && message != ImageMessages::ColorIndexedMix)
      __builtin_trap();
  }

  // Palettes from a table of `entries` entries in each layout.
  const std::int32_t entries = restSize ? rest[0] + 1 : 1;
  const auto layout = TPaletteLayout(data[11] % 6);
  const bool planar = layout == PalPlanar8 || layout == PalPlanar16;
  const bool wide = layout == PalRGB16 || layout == PalRGBX16 || layout == PalPlanar16;
  const std::size_t values = (layout == PalRGBX8 || layout == PalRGBX16) ? 4 : 3;
  std::vector<std::vector<std::uint8_t>> tables;
  // Planar layouts take three tables of one value per entry: ten 16-bit entries need 20 bytes in
  // each.
  for (std::int32_t table = 0; table < (planar ? 3 : 1); ++table)
    tables.push_back(Filled(std::size_t(entries) * (planar ? 1 : values) * (wide ? 2 : 1), rest, restSize, cursor));
  std::vector<const std::uint8_t*> tableSources;
  for (const auto& table : tables) tableSources.push_back(table.data());
  const TPalette colour = manager.BuildColorPalette(tableSources, layout, entries);
  const TPalette grey = manager.BuildGrayPalette((data[0] & 0x80) != 0);
  if (colour.size() > 256 || grey.size() > 256) __builtin_trap();

  std::uint32_t sum = 0;
  for (std::uint8_t byte : target) sum += byte;
  for (const TPaletteEntry& entry : colour) sum += entry.red + entry.green + entry.blue;
  for (const TPaletteEntry& entry : grey) sum += entry.red + entry.green + entry.blue;
  // The volatile store keeps the compiler from dropping the reads above.
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
