// The image loading facade with Windows bitmap files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "image/bmp_test_support.h"
#include "image/file_to_image.h"
#include "graphics/bitmap.h"
#include "support/test_support.h"

namespace {

using namespace bmp_testing;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Pixel (x, y) gets palette index (y * width + x) % 256, counted from the top row, so one index
// tells where a pixel came from: at width 10, pixel (3, 3) has index 33. The final false has
// PackRows store the rows bottom-up.
TBmpPicture PalettePicture(int width, int height) {
  TBmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bitCount = 8;
  picture.palette = RandomPalette(256, 77);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t index = 0; index < pixels.size(); ++index) pixels[index] = static_cast<std::uint32_t>(index % 256);
  picture.data = PackRows(width, height, 8, pixels, false);
  return picture;
}

// A bitmap with recognisable content, to show it was left alone.
void MarkBitmap(TBitmap& bitmap) {
  // The size has to be set before the scan line is written. Row 1 holds 3 pixels of 4 bytes, so
  // byte 5 falls inside the middle one.
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetSize(3, 2);
  bitmap.ScanLine(1)[5] = 0x42;
}

// Size, format and the one marked byte together show that a failed load neither resized, converted
// nor cleared the bitmap.
void ExpectMarked(const TBitmap& bitmap) {
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(bitmap.ScanLine(1)[5], 0x42);
}

TEST(GetImageFromFile, PaletteBitmapArrivesUnconvertedWithItsPalette) {
  TempDir folder;
  std::string file = (folder / "picture.BmP").string();  // any letter case
  TBmpPicture picture = PalettePicture(10, 4);
  WriteFileBytes(file, BuildBmp(picture));
  TBitmap bitmap;
  GetImageFromFile(file, bitmap);
  // The scan line reads further down reach column 3, so a wrong width has to end the test here.
  ASSERT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 4);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(bitmap.Palette().size(), 256u);
  EXPECT_EQ(bitmap.Palette()[200].blue, picture.palette[200].blue);
  EXPECT_EQ(bitmap.ScanLine(0)[3], 3);  // the top row was stored last
  EXPECT_EQ(bitmap.ScanLine(3)[3], 33);
}

TEST(GetImageFromFile, RleAndDibExtensionsReadBitmapsToo) {
  TempDir folder;
  for (const char* name : {"a.rle", "b.DIB"}) {
    WriteFileBytes(folder / name, BuildBmp(PalettePicture(2, 2)));
    TBitmap bitmap;
    GetImageFromFile((folder / name).string(), bitmap);
    EXPECT_EQ(bitmap.Width(), 2) << name;
  }
}

TEST(GetImageFromFile, FailuresLeaveTheBitmapAsItWas) {
  TempDir folder;
  std::vector<std::uint8_t> good = BuildBmp(PalettePicture(5, 5));
  std::vector<std::uint8_t> corrupt = good;
  corrupt[0] = 'X';
  WriteFileBytes(folder / "corrupt.bmp", corrupt);
  // A hundred bytes end inside the palette, which takes bytes 54 to 1077 of such a file.
  WriteFileBytes(folder / "short.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + 100));
  // These are valid bitmap bytes under an unknown extension and under none: the name decides
  // whether a file is read, not its content.
  WriteFileBytes(folder / "picture.xyz", good);
  WriteFileBytes(folder / "noextension", good);
  std::filesystem::create_directory(folder / "folder.bmp");
  for (const char* name : {"corrupt.bmp", "short.bmp", "picture.xyz", "noextension", "missing.bmp", "folder.bmp"}) {
    TBitmap bitmap;
    MarkBitmap(bitmap);
    GetImageFromFile((folder / name).string(), bitmap);
    ExpectMarked(bitmap);
  }
  TBitmap empty;
  GetImageFromFile((folder / "corrupt.bmp").string(), empty);
  EXPECT_TRUE(empty.Empty());
}

TEST(GetImageFromFile, OneByManyLoads) {
  TempDir folder;
  WriteFileBytes(folder / "thin.bmp", BuildBmp(PalettePicture(1, 300)));
  TBitmap bitmap;
  GetImageFromFile((folder / "thin.bmp").string(), bitmap);
  EXPECT_EQ(bitmap.Width(), 1);
  EXPECT_EQ(bitmap.Height(), 300);
}

TEST(GetImageFromFile, BitmapBeyondTheMemoryLimitLeavesItEmpty) {
  TempDir folder;
  WriteFileBytes(folder / "big.bmp", BuildBmp(PalettePicture(200, 200)));
  // The limit is not tied to one bitmap, so it is put back before the check, which could fail. At
  // one byte each, 200 x 200 pixels need 40000 bytes, four times what is allowed.
  std::size_t saved = BitmapMemoryLimit();
  SetBitmapMemoryLimit(10000);
  TBitmap bitmap;
  GetImageFromFile((folder / "big.bmp").string(), bitmap);
  SetBitmapMemoryLimit(saved);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(GetFileSizeByName, GivesTheLow32BitsOrZero) {
  TempDir folder;
  WriteFileBytes(folder / "five", {1, 2, 3, 4, 5});
  EXPECT_EQ(GetFileSizeByName((folder / "five").string()), 5);
  EXPECT_EQ(GetFileSizeByName((folder / "missing").string()), 0);
  // A directory exists but counts as having no size, like a missing file.
  EXPECT_EQ(GetFileSizeByName(folder.path().string()), 0);
  std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetFileSizeByName(fifo), 0);  // and does not wait for a writer
  // A sparse file of 6 GiB + 7 bytes: the low part is 2 GiB + 7, negative as a signed number.
  std::string large = (folder / "large").string();
  { std::ofstream create(large); }
  // The check is skipped where the file system refuses a file this long. Taking 4 GiB off 6 GiB +
  // 7 leaves 0x80000007, which is -2147483641 as a signed 32-bit number.
  if (truncate(large.c_str(), (6LL << 30) + 7) == 0) {
    EXPECT_EQ(GetFileSizeByName(large), static_cast<std::int32_t>(0x80000007u));
  }
}

}  // namespace
