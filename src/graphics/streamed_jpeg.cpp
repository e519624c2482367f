/*
 * The loading side announces finished rows through RowsReady, and a second thread pulls them
 * through RowAt, sleeping until the row it wants is ready. One mutex guards the row count and the
 * give-up flag they share. Finish and GiveUp join that thread, and its result is read only after
 * the join.
 */
#include "graphics/streamed_jpeg.h"

#include <new>
#include <system_error>
#include <utility>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"

TStreamedJpeg::TStreamedJpeg(TJPEGImage& jpeg) : jpeg_(jpeg) {}

TStreamedJpeg::~TStreamedJpeg() { GiveUp(); }

void TStreamedJpeg::RowsReady(const TBitmap& picture, int rows) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (givenUp_) return;
    if (!thread_.joinable()) {
      if (picture.PixelFormat() == TPixelFormat::pfCustom || picture.Width() < 2 || picture.Height() < 2) {
        givenUp_ = true;
        return;
      }
      try {
        // The rows must exist before the thread starts, since Compress reads them without taking
        // the lock.
        rows_.emplace(picture);
        thread_ = std::thread(&TStreamedJpeg::Compress, this);
      } catch (const std::system_error&) {
        // No thread to be had: the picture is compressed once it has loaded.
        givenUp_ = true;
        return;
      } catch (const std::bad_alloc&) {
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
    compressed_ = jpeg_.Compress(rows_->Width(), rows_->Height(), rows_->Components(),
                                 [this](int y) { return RowAt(y); }, output_);
  } catch (...) {
    // An exception leaving a thread's function would end the program, so it is kept for Finish.
    failure_ = std::current_exception();
  }
}

const std::uint8_t* TStreamedJpeg::RowAt(int y) {
  std::unique_lock<std::mutex> hold(lock_);
  rowsChanged_.wait(hold, [&] { return givenUp_ || y < rowsReady_; });
  if (givenUp_) return nullptr;
  hold.unlock();
  // Rows below the count stay as they are, so they are read without the lock.
  return rows_->Row(y);
}

void TStreamedJpeg::GiveUp() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    givenUp_ = true;
  }
  rowsChanged_.notify_all();
  // Joined with the lock released, because RowAt must take it to wake and see the flag.
  if (thread_.joinable()) thread_.join();
}

bool TStreamedJpeg::Finish(const TBitmap& loaded, TMemoryStream& destination) {
  bool complete = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // The joinable test comes first: a started thread means rows_ is filled and may be
    // dereferenced.
    complete = thread_.joinable() && !givenUp_ && rows_->Reads(loaded) && rowsReady_ >= rows_->Height();
  }
  if (!complete) {
    GiveUp();
    return false;
  }
  thread_.join();
  if (failure_ || !compressed_) return false;
  destination.WriteStream(std::move(output_));
  return true;
}
