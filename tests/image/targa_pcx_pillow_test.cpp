// Targa and PCX files as Pillow writes them (every mode it writes, run-length and
// not), read by our readers and by Pillow: the pixels must agree exactly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/pcx_reader.h"
#include "image/pillow_reference.h"
#include "image/targa_reader.h"
#include "graphics/bitmap.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using pillow_testing::DecodeWithPillow;
using pillow_testing::TPillowImage;

// Writes the files with Pillow from one 37 x 23 picture of gradients and shapes.
const char* const WriteFiles = R"(
import sys
import numpy
from PIL import Image
folder = sys.argv[1]
y, x = numpy.mgrid[0:23, 0:37]
rgb = numpy.stack([x * 7, y * 11, (x * y) % 256], axis=2).astype(numpy.uint8)
rgb[5:12, 3:15] = (250, 20, 30)
source = Image.fromarray(rgb, "RGB")
for mode in ("RGB", "RGBA", "L", "LA", "P"):
    image = source.quantize(150) if mode == "P" else source.convert(mode)
    image.save(f"{folder}/{mode}_plain.tga")
    image.save(f"{folder}/{mode}_rle.tga", compression="tga_rle")
for mode in ("1", "L", "P", "RGB"):
    image = source.quantize(150) if mode == "P" else source.convert(mode)
    image.save(f"{folder}/{mode}.pcx")
)";

// Pillow writes the files, then each is decoded twice, by our reader and by Pillow, and compared
// pixel by pixel. Five modes in two codings give 10 Targa files, and four modes give 4 PCX files.
TEST(TargaPcxAgainstPillow, FilesPillowWritesDecodeToTheSamePixels) {
  testing_support::TempDir folder;
  const std::filesystem::path script = folder.path() / "write.py";
  const std::string text = WriteFiles;
  testing_support::WriteFileBytes(script, std::vector<std::uint8_t>(text.begin(), text.end()));
  // The script takes the folder as its first argument. A failed run stops the test here, with the
  // script's output as the message, because there would be no files to compare.
  auto written = testing_support::RunShell("/usr/bin/python3 '" + script.string() + "' '" + folder.path().string() + "'");
  ASSERT_EQ(written.exitStatus, 0) << written.output;
  std::vector<std::filesystem::path> files;
  // These modes and suffixes must match the names the script saves under, here and in the PCX list
  // below.
  for (const char* mode : {"RGB", "RGBA", "L", "LA", "P"})
    for (const char* coding : {"_plain.tga", "_rle.tga"}) files.push_back(folder.path() / (std::string(mode) + coding));
  for (const char* mode : {"1", "L", "P", "RGB"}) files.push_back(folder.path() / (std::string(mode) + ".pcx"));
  auto references = DecodeWithPillow(files);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const TPillowImage& reference = references[file.string()];
    ASSERT_TRUE(reference.ok) << reference.error;
    std::unique_ptr<TBitmap> graphic;
    if (file.extension() == ".pcx")
      graphic = std::make_unique<TPCXGraphic>();
    else
      graphic = std::make_unique<TTargaGraphic>();
    TFileStream stream(file.string());
    graphic->LoadFromStream(stream);
    // The loops below index both pictures by the reference's size, so a mismatch has to end the
    // test before they read outside ours.
    ASSERT_EQ(graphic->Width(), reference.width);
    ASSERT_EQ(graphic->Height(), reference.height);
    // Palette, grey and one-bit pictures all become three bytes a pixel, so one comparison serves
    // every mode.
    graphic->SetPixelFormat(TPixelFormat::pf24bit);
    int differences = 0;
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x) {
        const std::uint8_t* ours = graphic->ScanLine(y) + 3 * x;
        // Ours is blue, green, red; the reference is red, green, blue, alpha, without row padding.
        // Pixel (2, 1) of the 37-wide picture is at byte 6 of our row 1 and at (37 + 2) * 4 = 156
        // in the reference. Alpha is not compared.
        const std::uint8_t* theirs = &reference.rgba[(static_cast<std::size_t>(y) * reference.width + x) * 4];
        differences += ours[2] != theirs[0] || ours[1] != theirs[1] || ours[0] != theirs[2];
      }
    EXPECT_EQ(differences, 0);
  }
}

}  // namespace
