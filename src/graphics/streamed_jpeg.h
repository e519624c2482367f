// Compresses a picture to JPEG while it is still loading: a thread of its own
// takes each row as soon as the reader has made it final, so compression and
// decoding overlap instead of following one another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "graphics/compressor_rows.h"
#include "graphics/rows_watcher.h"
#include "platform/stream.h"

class TJPEGImage;

class TStreamedJpeg : public TRowsWatcher {
 public:
  // Compresses through jpeg, which nothing else may use until Finish returns.
  explicit TStreamedJpeg(TJPEGImage& jpeg);
  // Gives up a compression still running and waits for its thread.
  ~TStreamedJpeg() override;
  TStreamedJpeg(const TStreamedJpeg&) = delete;
  TStreamedJpeg& operator=(const TStreamedJpeg&) = delete;

  // The first call decides: a picture of a known pixel format and at least 2 x 2
  // pixels is compressed as it loads; any other is left to the ordinary
  // compression. The rows take the colours its palette has at that call.
  void RowsReady(const TBitmap& picture, int rows) override;
  void RowsAbandoned() override;

  // Called once loading has returned. When loaded is the very picture whose rows
  // were watched (same pixels, size, format and colours) and all its rows were ready,
  // waits for the compression, appends it at the destination's position, and
  // returns true, jpeg then having the picture's size. Otherwise, or when the
  // compression failed, gives it up and returns false with nothing appended: the
  // caller compresses the picture as usual and meets any failure again there.
  bool Finish(const TBitmap& loaded, TMemoryStream& destination);

 private:
  void Compress();
  const std::uint8_t* RowAt(int y);
  void GiveUp();

  TJPEGImage& jpeg_;
  std::mutex lock_;
  std::condition_variable rowsChanged_;
  // Set by the first RowsReady, which starts the thread or gives up; converted
  // rows are only touched by the compressing thread.
  std::optional<TCompressorRows> rows_;
  int rowsReady_ = 0;
  bool givenUp_ = false;
  // Written by the compressing thread, read after joining it.
  bool compressed_ = false;
  std::exception_ptr failure_;
  TMemoryStream output_;
  std::thread thread_;
};
