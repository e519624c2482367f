// What a batch shows while it runs: on a terminal one line redrawn in place
// (a bar, the counts, the rate and the time left); elsewhere a plain line every
// few seconds, so a log of the batch stays readable.
#pragma once

#include <chrono>
#include <ostream>

struct TBatchCounts {
  int toRun = 0;      // rows this run converts or refuses
  int converted = 0;
  int failed = 0;
  int refused = 0;    // rows that could not be run as written
  int skipped = 0;    // rows an earlier run converted
  int running = 0;
};

class TBatchProgress {
 public:
  TBatchProgress(std::ostream& out, bool terminal);
  // Shows the counts; plain lines only when enough time has passed or force is set.
  void Show(const TBatchCounts& counts, bool force = false);
  // The closing summary, on a line of its own.
  void Finish(const TBatchCounts& counts, bool interrupted);
  // The summary of the whole run for a file: a "name: value" line for each
  // status's count, the time and the rate.
  std::string SummaryText(const TBatchCounts& counts, bool interrupted) const;

 private:
  std::string Line(const TBatchCounts& counts) const;

  std::ostream& out_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  bool shownOnce_ = false;
};
