// The compressor that runs behind a loading picture: fed rows from another
// thread a few at a time it gives the very bytes of compressing the finished
// picture, and every way a load can end lets it go without waiting forever.
#include "graphics/streamed_jpeg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"
#include "platform/stream.h"

namespace {

void FillPicture(TBitmap& bitmap, int width, int height, TPixelFormat format = TPixelFormat::pf24bit) {
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  const int bytes = int(bitmap.RowBytes());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int index = 0; index < bytes; ++index) row[index] = std::uint8_t((index * 7 + y * 13 + (index / 40) * y) & 255);
  }
}

std::vector<std::uint8_t> Bytes(const TMemoryStream& stream) {
  return std::vector<std::uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

std::vector<std::uint8_t> CompressedWhole(const TBitmap& bitmap) {
  TJPEGImage jpeg;
  TMemoryStream stream;
  jpeg.Compress(bitmap, stream);
  return Bytes(stream);
}

// Hands the rows over from another thread in steps, as a reader finishing strips.
void ReportRows(TStreamedJpeg& streamed, const TBitmap& picture, int step, int stopAt) {
  std::thread reader([&] {
    for (int rows = step; rows < stopAt + step; rows += step) {
      streamed.RowsReady(picture, std::min(rows, stopAt));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  reader.join();
}

TEST(StreamedJpeg, RowsHandedOverInStepsGiveTheWholePicturesBytes) {
  TBitmap picture;
  FillPicture(picture, 301, 203);
  for (int step : {1, 7, 64, 203}) {
    TJPEGImage jpeg;
    TStreamedJpeg streamed(jpeg);
    ReportRows(streamed, picture, step, picture.Height());
    TMemoryStream out;
    out.WriteBuffer("ab", 2);
    ASSERT_TRUE(streamed.Finish(picture, out)) << "step " << step;
    std::vector<std::uint8_t> expected = {'a', 'b'};
    const std::vector<std::uint8_t> whole = CompressedWhole(picture);
    expected.insert(expected.end(), whole.begin(), whole.end());
    EXPECT_TRUE(Bytes(out) == expected) << "step " << step;
    EXPECT_EQ(jpeg.Width(), 301);
    EXPECT_EQ(jpeg.Height(), 203);
  }
}

// Pictures of every other format are compressed while they load too, their rows
// brought to the colours they show, with the very bytes of the whole picture's
// compression.
TEST(StreamedJpeg, EveryPixelFormatStreamsToTheWholePicturesBytes) {
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                              TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap picture;
    FillPicture(picture, 203, 77, format);
    TJPEGImage jpeg;
    TStreamedJpeg streamed(jpeg);
    ReportRows(streamed, picture, 5, picture.Height());
    TMemoryStream out;
    ASSERT_TRUE(streamed.Finish(picture, out));
    EXPECT_TRUE(Bytes(out) == CompressedWhole(picture));
  }
}

// Each of these leaves nothing in the stream and returns false, so the caller
// compresses the picture itself; none of them may hang.
TEST(StreamedJpeg, AnythingButTheCompleteWatchedPictureIsGivenBack) {
  TBitmap picture;
  FillPicture(picture, 120, 90);
  TBitmap copy;
  copy.Assign(picture);
  TBitmap palette;
  FillPicture(palette, 120, 90, TPixelFormat::pf8bit);
  struct TCase {
    const char* name;
    // Reports rows to the watcher and names the bitmap the load ends with.
    std::function<const TBitmap&(TStreamedJpeg&)> load;
  };
  const std::vector<TCase> cases = {
      {"rows missing", [&](TStreamedJpeg& streamed) -> const TBitmap& {
         ReportRows(streamed, picture, 10, 50);
         return picture;
       }},
      {"other pixels", [&](TStreamedJpeg& streamed) -> const TBitmap& {
         ReportRows(streamed, picture, 10, 90);
         return copy;
       }},
      {"abandoned", [&](TStreamedJpeg& streamed) -> const TBitmap& {
         ReportRows(streamed, picture, 10, 40);
         streamed.RowsAbandoned();
         ReportRows(streamed, picture, 10, 90);
         return picture;
       }},
      // A palette set once the rows were reported, as a reader that finds it
      // behind the pixels would: the rows compressed had other colours.
      {"palette changed", [&](TStreamedJpeg& streamed) -> const TBitmap& {
         ReportRows(streamed, palette, 10, 90);
         TPalette other = palette.Palette();
         other[5].red = std::uint8_t(other[5].red ^ 0x80);
         palette.SetPalette(other);
         return palette;
       }},
      {"no rows reported", [&](TStreamedJpeg&) -> const TBitmap& { return picture; }},
  };
  for (const TCase& test : cases) {
    TJPEGImage jpeg;
    TStreamedJpeg streamed(jpeg);
    const TBitmap& loaded = test.load(streamed);
    TMemoryStream out;
    EXPECT_FALSE(streamed.Finish(loaded, out)) << test.name;
    EXPECT_EQ(out.Size(), 0) << test.name;
  }
}

// A load that fails or ends without Finish: giving up wakes the compressor that
// waits for rows, and the watcher can be dropped at once.
TEST(StreamedJpeg, GivingUpWhileTheCompressorWaitsReturns) {
  TBitmap picture;
  FillPicture(picture, 64, 64);
  TJPEGImage jpeg;
  {
    TStreamedJpeg streamed(jpeg);
    streamed.RowsReady(picture, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  TStreamedJpeg again(jpeg);
  again.RowsReady(picture, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  again.RowsAbandoned();
  TMemoryStream out;
  EXPECT_FALSE(again.Finish(picture, out));
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace
