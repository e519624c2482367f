// What the picture-reader fuzz targets do with a loaded bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "image/image_messages.h"
#include "graphics/bitmap.h"
#include "graphics/rows_watcher.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace fuzzing {

// Reads every pixel and palette byte, a word at a time so the instrumented loop
// stays cheap on the largest pictures the limit allows.
inline void TouchEveryByte(const TBitmap& bitmap) {
  std::uint64_t sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::size_t index = 0;
    for (; index + 8 <= bitmap.RowBytes(); index += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + index, 8);
      sum ^= word;
    }
    for (; index < bitmap.RowBytes(); ++index) sum += row[index];
  }
  for (const TPaletteEntry& entry : bitmap.Palette()) sum += entry.red + entry.green + entry.blue;
  volatile std::uint64_t sink = sum;
  (void)sink;
}

// Runs one step of a fuzz target: true when it completed, false when it refused
// its input the way a reader may (the classes of image/image_messages.h). Any
// other exception, an internal error above all, is a finding: the target aborts.
template <typename TStep>
bool RefusalOrDone(TStep step) {
  try {
    step();
    return true;
  } catch (const EImageInternalError& error) {
    std::fprintf(stderr, "internal error: %s\n", error.what());
  } catch (const EInvalidGraphic&) {
    return false;
  } catch (const EReadError&) {
    return false;
  } catch (const EOutOfMemory&) {
    return false;
  } catch (const EColorConversionError&) {
    return false;
  } catch (const EDecodeError&) {
    return false;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "unexpected exception of an unknown type\n");
  }
  std::abort();
}

// Holds a reader to what it tells a rows watcher: counts that grow within the
// picture, nothing after an abandonment, and every row it reported final still
// the same when the load has succeeded (all rows reported by then), unless the
// reader withdrew them.
class TCheckingWatcher : public TRowsWatcher {
 public:
  void RowsReady(const TBitmap& picture, int rows) override {
    if (abandoned_ || rows <= reported_ || rows > picture.Height()) Fail("rows reported out of turn");
    for (int y = reported_; y < rows; ++y) hashes_.push_back(RowHash(picture, y));
    reported_ = rows;
  }
  void RowsAbandoned() override { abandoned_ = true; }

  void CheckLoaded(const TBitmap& loaded) const {
    if (abandoned_) return;
    if (reported_ != loaded.Height()) Fail("a loaded picture whose rows were not all reported");
    for (int y = 0; y < reported_; ++y)
      if (RowHash(loaded, y) != hashes_[static_cast<std::size_t>(y)]) Fail("a row changed after it was reported final");
  }

 private:
  static std::uint64_t RowHash(const TBitmap& picture, int y) {
    const std::uint8_t* row = picture.ScanLine(y);
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t index = 0; index < picture.RowBytes(); ++index) hash = (hash ^ row[index]) * 1099511628211ull;
    return hash;
  }
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "rows watcher: %s\n", what);
    std::abort();
  }

  int reported_ = 0;
  bool abandoned_ = false;
  std::vector<std::uint64_t> hashes_;
};

// Loads a picture as the image loading facade would, with a watcher checking the
// rows it hears of; false when the reader refused it.
inline bool LoadWatched(TBitmap& graphic, TStream& stream) {
  TCheckingWatcher watcher;
  graphic.SetRowsWatcher(&watcher);
  const bool loaded = RefusalOrDone([&] { graphic.LoadFromStream(stream); });
  graphic.SetRowsWatcher(nullptr);
  if (loaded) watcher.CheckLoaded(graphic);
  return loaded;
}

// Reads every byte of a loaded picture before and after the driver's conversion
// to 24 bits.
inline void TouchAndConvert(TBitmap& graphic) {
  TouchEveryByte(graphic);
  if (!RefusalOrDone([&] { graphic.SetPixelFormat(TPixelFormat::pf24bit); })) return;
  TouchEveryByte(graphic);
}

// Loads a picture with a checking watcher, then touches and converts it.
inline void LoadAndConvert(TBitmap& graphic, TStream& stream) {
  if (LoadWatched(graphic, stream)) TouchAndConvert(graphic);
}

// Caps bitmap memory once per process, so a huge declared size is refused
// rather than exhausting the fuzzer's memory.
inline void LimitBitmapMemoryOnce() {
  static const bool limited = [] {
    SetBitmapMemoryLimit(16u << 20);
    return true;
  }();
  (void)limited;
}

// Loads and converts a picture held in bytes, as read whole from a file.
inline void LoadAndConvertBytes(TBitmap& graphic, std::vector<std::uint8_t> bytes) {
  TMemoryStream stream;
  stream.Adopt(std::move(bytes));
  LoadAndConvert(graphic, stream);
}

// The whole body of a reader's fuzz target: the input goes in as it is.
template <typename TGraphic>
int FuzzReader(const std::uint8_t* data, std::size_t size) {
  LimitBitmapMemoryOnce();
  TGraphic graphic;
  LoadAndConvertBytes(graphic, std::vector<std::uint8_t>(data, data + size));
  return 0;
}

}  // namespace fuzzing
