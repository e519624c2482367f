// Tiled TIFF pictures whose fields are drawn from the first bytes, so the
// fuzzer spends its time in tile assembly rather than in finding a directory.
// Byte 0: the compression (none, PackBits, LZW, Deflate, JPEG, Group 4,
// two-dimensional Group 3); byte 1: the colour kind (grey 1, 8, 16 or 32-bit
// float, RGB 8, RGBA 8, CMYK 8, YCbCr 8); bytes 2-5: width and height (1 to
// 512); bytes 6-7: tile width (16 to 256, by 16) and length (1 to 256); byte 8:
// bit 0 separate planes, bit 1 a predictor, bit 2 big-endian, bit 3 BigTIFF;
// the rest is split evenly into the tiles' data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_bitmap.h"
#include "image/tiff_reader.h"

namespace {

struct TWriter {
  bool big;
  bool bigTiff;
  std::vector<std::uint8_t> out;

  void Put(std::uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index)
      out.push_back(std::uint8_t(value >> (8 * (big ? bytes - 1 - index : index))));
  }
};

struct TEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 16 LONG8
  std::vector<std::uint64_t> values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  static const std::uint32_t compressions[] = {1, 32773, 5, 8, 7, 4, 3};
  const std::uint32_t compression = compressions[data[0] % 7];
  // bits, samples, photometric, sample format
  static const std::uint32_t kinds[][4] = {{1, 1, 0, 1}, {8, 1, 1, 1}, {16, 1, 1, 1}, {32, 1, 1, 3},
                                           {8, 3, 2, 1}, {8, 4, 2, 1}, {8, 4, 5, 1}, {8, 3, 6, 1}};
  const std::uint32_t* kind = kinds[data[1] % 8];
  const std::uint32_t width = std::uint32_t(data[2] | (data[3] & 1) << 8) + 1;
  const std::uint32_t height = std::uint32_t(data[4] | (data[5] & 1) << 8) + 1;
  const std::uint32_t tileWidth = 16 * (std::uint32_t(data[6] % 16) + 1);
  const std::uint32_t tileLength = std::uint32_t(data[7]) + 1;
  const bool separate = (data[8] & 1) != 0 && kind[1] > 1;
  const bool predictor = (data[8] & 2) != 0;
  TWriter writer{(data[8] & 4) != 0, (data[8] & 8) != 0, {}};
  const std::uint32_t planes = separate ? kind[1] : 1;
  const std::uint32_t tiles = ((width - 1) / tileWidth + 1) * ((height - 1) / tileLength + 1) * planes;

  const int offsetBytes = writer.bigTiff ? 8 : 4;
  writer.out = {std::uint8_t(writer.big ? 'M' : 'I'), std::uint8_t(writer.big ? 'M' : 'I')};
  writer.Put(writer.bigTiff ? 43 : 42, 2);
  if (writer.bigTiff) writer.Put(8, 2), writer.Put(0, 2);
  const std::size_t directoryAt = writer.out.size();
  writer.Put(0, offsetBytes);
  const std::size_t dataSize = size - 9;
  std::vector<std::uint64_t> offsets, counts;
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    const std::size_t begin = dataSize * tile / tiles;
    const std::size_t end = dataSize * (tile + 1) / tiles;
    offsets.push_back(writer.out.size());
    counts.push_back(end - begin);
    writer.out.insert(writer.out.end(), data + 9 + begin, data + 9 + end);
  }
  const std::uint16_t offsetType = writer.bigTiff ? 16 : 4;
  std::vector<TEntry> entries = {
      {256, 4, {width}}, {257, 4, {height}}, {258, 3, std::vector<std::uint64_t>(kind[1], kind[0])},
      {259, 3, {compression}}, {262, 3, {kind[2]}}, {277, 3, {kind[1]}}, {284, 3, {separate ? 2u : 1u}},
      {292, 4, {1}}, {317, 3, {predictor ? (kind[3] == 3 ? 3u : 2u) : 1u}}, {322, 4, {tileWidth}},
      {323, 4, {tileLength}}, {324, offsetType, offsets}, {325, offsetType, counts},
      {339, 3, std::vector<std::uint64_t>(kind[1], kind[3])}};
  if (kind[2] == 6) entries.push_back({530, 3, {2, 2}});
  std::vector<std::uint64_t> blobs(entries.size(), 0);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const TEntry& entry = entries[index];
    const int elementSize = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 8;
    if (entry.values.size() * std::size_t(elementSize) <= std::size_t(offsetBytes)) continue;
    blobs[index] = writer.out.size();
    for (std::uint64_t value : entry.values) writer.Put(value, elementSize);
  }
  const std::uint64_t directory = writer.out.size();
  TWriter header{writer.big, writer.bigTiff, {}};
  header.Put(directory, offsetBytes);
  std::copy(header.out.begin(), header.out.end(), writer.out.begin() + std::ptrdiff_t(directoryAt));
  writer.Put(entries.size(), writer.bigTiff ? 8 : 2);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const TEntry& entry = entries[index];
    const int elementSize = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 8;
    writer.Put(entry.tag, 2);
    writer.Put(entry.type, 2);
    writer.Put(entry.values.size(), offsetBytes);
    if (blobs[index] != 0) {
      writer.Put(blobs[index], offsetBytes);
    } else {
      const std::size_t start = writer.out.size();
      for (std::uint64_t value : entry.values) writer.Put(value, elementSize);
      writer.out.resize(start + std::size_t(offsetBytes), 0);
    }
  }
  writer.Put(0, offsetBytes);
  return fuzzing::FuzzReader<TTIFFGraphic>(writer.out.data(), writer.out.size());
}
