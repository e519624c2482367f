/*
 * Turns the counts of a batch into a progress line, a closing line and the text of a summary file.
 * Show and Finish both build on Line, while SummaryText formats the counts on its own. Elapsed
 * time and rates run from the construction of the object, so they are averages over its whole
 * life.
 */
#include "caller/batch_progress.h"

#include <cstdio>
#include <string>

namespace {

constexpr int BarWidth = 30;
constexpr auto PlainLineInterval = std::chrono::seconds(5);

std::string Duration(double seconds) {
  // Rounding comes before the split, so 59.6 seconds gives 1m00s and not 0m60s; 3725 seconds gives
  // 1h02m.
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ldh%02ldm", whole / 3600, whole / 60 % 60);
  else
    std::snprintf(text, sizeof text, "%ldm%02lds", whole / 60, whole % 60);
  return text;
}

}  // namespace

TBatchProgress::TBatchProgress(std::ostream& out, bool terminal)
    : out_(out), terminal_(terminal), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

std::string TBatchProgress::Line(const TBatchCounts& counts) const {
  // Refused rows count as done, so the count reaches the total; only conversions make the rate.
  const int converted = counts.converted + counts.failed;
  const int done = converted + counts.refused;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = elapsed > 0 ? converted / elapsed : 0;
  std::string line;
  if (terminal_) {
    // With nothing to run the bar is full, which also avoids dividing by zero. Otherwise the
    // division rounds down: 15 of 60 fills 7 of 30. The caller must keep done within toRun,
    // because BarWidth - filled is cast to an unsigned length.
    const int filled = counts.toRun > 0 ? done * BarWidth / counts.toRun : BarWidth;
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(BarWidth - filled), '.') + "] ";
  }
  char text[200];
  std::snprintf(text, sizeof text, "%d/%d done: %d converted, %d failed, %d refused, %d skipped, %d running, %.1f/s",
                done, counts.toRun, counts.converted, counts.failed, counts.refused, counts.skipped, counts.running,
                rate);
  line += text;
  // Assumes the remaining rows go at the average rate: 40 rows at 0.5 per second give 1m20s. Until
  // a conversion has ended there is no rate to divide by.
  if (rate > 0 && done < counts.toRun) line += ", " + Duration((counts.toRun - done) / rate) + " left";
  return line;
}

void TBatchProgress::Show(const TBatchCounts& counts, bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (terminal_) {
    // The carriage return starts over on the same line, and the escape sequence erases what a
    // longer earlier line left behind it.
    out_ << "\r" << Line(counts) << "\x1b[K" << std::flush;
    return;
  }
  // lastShown_ starts at construction, so without shownOnce_ the first line would also wait out
  // the interval.
  if (!force && shownOnce_ && now - lastShown_ < PlainLineInterval) return;
  out_ << Line(counts) << "\n" << std::flush;
  lastShown_ = now;
  shownOnce_ = true;
}

void TBatchProgress::Finish(const TBatchCounts& counts, bool interrupted) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string summary = Line(counts) + ", " + Duration(elapsed) + " in all";
  if (terminal_) out_ << "\r" << summary << "\x1b[K\n";
  else out_ << summary << "\n";
  if (interrupted) out_ << "interrupted: the conversions under way were finished; run again to go on\n";
  out_ << std::flush;
}

std::string TBatchProgress::SummaryText(const TBatchCounts& counts, bool interrupted) const {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const int conversions = counts.converted + counts.failed;
  char text[400];
  std::snprintf(text, sizeof text,
                "converted: %d\nskipped: %d\nfailed: %d\nrefused: %d\nseconds: %.1f\nconversions per second: %.2f\n"
                "interrupted: %s\n",
                counts.converted, counts.skipped, counts.failed, counts.refused, elapsed,
                elapsed > 0 ? conversions / elapsed : 0.0, interrupted ? "yes" : "no");
  return text;
}
