// Someone who uses the rows of a picture while it is still loading, such as a
// compressor that runs behind the reader.
#pragma once

class TBitmap;

class TRowsWatcher {
 public:
  virtual ~TRowsWatcher() = default;

  // Rows 0 .. rows - 1 of picture hold their final pixels and stay where they
  // are until the load ends. Called with a growing count, one call at a time.
  virtual void RowsReady(const TBitmap& picture, int rows) = 0;

  // The load failed and the picture is about to be dropped, or rows already
  // reported are about to change after all: returns only once nothing reads the
  // rows any more. No more rows are reported during that load.
  virtual void RowsAbandoned() = 0;
};
