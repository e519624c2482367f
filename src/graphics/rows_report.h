// What a reader uses to tell its bitmap's rows watcher, if it has one, which
// rows have become final: rows from the top, in growing counts, a group of rows
// at a time so the watcher is not woken for every row.
#pragma once

#include "graphics/bitmap.h"
#include "graphics/rows_watcher.h"

class TRowsReport {
 public:
  // Rows between two reports, unless the picture ends first.
  static constexpr int RowsPerReport = 16;

  // Reports on picture's watcher as it is now (none: every call does nothing).
  explicit TRowsReport(const TBitmap& picture) : picture_(picture), watcher_(picture.RowsWatcher()) {}

  // Rows 0 .. rows - 1 hold their final pixels; told when a group is complete or
  // the picture's last row is reached.
  void Final(int rows) {
    if (watcher_ == nullptr || rows <= reported_) return;
    if (rows - reported_ >= RowsPerReport || rows >= picture_.Height()) Tell(rows);
  }

  // Every row is final, those no data reached included.
  void AllFinal() {
    if (watcher_ != nullptr && picture_.Height() > reported_) Tell(picture_.Height());
  }

  // Rows already told of are about to change after all: the watcher lets go of
  // them and hears of nothing more from this load.
  void Withdraw() {
    if (watcher_ != nullptr && reported_ > 0) watcher_->RowsAbandoned();
    watcher_ = nullptr;
  }

 private:
  void Tell(int rows) {
    reported_ = rows;
    watcher_->RowsReady(picture_, rows);
  }

  const TBitmap& picture_;
  TRowsWatcher* watcher_;
  int reported_ = 0;
};
