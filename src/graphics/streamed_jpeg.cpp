#include "graphics/streamed_jpeg.h"

#include <system_error>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"

TStreamedJpeg::TStreamedJpeg(TJPEGImage& jpeg) : jpeg_(jpeg) {}

TStreamedJpeg::~TStreamedJpeg() { GiveUp(); }

void TStreamedJpeg::RowsReady(const TBitmap& picture, int rows) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (givenUp_) return;
    if (!thread_.joinable()) {
      // Anything but a 24-bit picture is left to the ordinary compression.
      if (picture.PixelFormat() != TPixelFormat::pf24bit || picture.Width() < 2 || picture.Height() < 2) {
        givenUp_ = true;
        return;
      }
      firstRow_ = picture.ScanLine(0);
      rowBytes_ = picture.RowBytes();
      width_ = picture.Width();
      height_ = picture.Height();
      try {
        thread_ = std::thread(&TStreamedJpeg::Compress, this);
      } catch (const std::system_error&) {
        // No thread to be had: the picture is compressed once it has loaded.
        givenUp_ = true;
        return;
      }
    }
    rowsReady_ = rows;
  }
  rowsChanged_.notify_one();
}

void TStreamedJpeg::RowsAbandoned() { GiveUp(); }

void TStreamedJpeg::Compress() {
  try {
    compressed_ = jpeg_.Compress(width_, height_, 3, [this](int y) { return RowAt(y); }, output_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

const std::uint8_t* TStreamedJpeg::RowAt(int y) {
  std::unique_lock<std::mutex> hold(lock_);
  rowsChanged_.wait(hold, [&] { return givenUp_ || y < rowsReady_; });
  if (givenUp_) return nullptr;
  return firstRow_ + static_cast<std::size_t>(y) * rowBytes_;
}

void TStreamedJpeg::GiveUp() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    givenUp_ = true;
  }
  rowsChanged_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TStreamedJpeg::Finish(const TBitmap& loaded, TMemoryStream& destination) {
  bool complete = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    complete = thread_.joinable() && !givenUp_ && rowsReady_ >= height_ &&
               loaded.PixelFormat() == TPixelFormat::pf24bit && loaded.Width() == width_ &&
               loaded.Height() == height_ && loaded.RowBytes() == rowBytes_ && loaded.ScanLine(0) == firstRow_;
  }
  if (!complete) {
    GiveUp();
    return false;
  }
  thread_.join();
  if (failure_ || !compressed_) return false;
  destination.WriteBuffer(output_.Data(), static_cast<std::size_t>(output_.Size()));
  return true;
}
