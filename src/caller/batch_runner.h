// Converts the rows of a manifest with the converter, several at a time, and
// keeps the report; a second run over the same manifest and report converts
// only what the first did not.
#pragma once

#include <ostream>
#include <string>

struct TBatchOptions {
  std::string manifestPath;
  std::string reportPath;
  std::string converterPath;
  std::string key;  // the parameter cipher's key; empty: the default
  int jobs = 1;
  bool terminal = false;  // progress drawn in place
};

// Exit statuses of the batch.
inline constexpr int BatchAllConverted = 0;
inline constexpr int BatchSomeNotConverted = 1;
inline constexpr int BatchUnusable = 2;  // manifest or report unusable; nothing ran
inline constexpr int BatchInterrupted = 130;

// Where a run's summary goes: beside the report, "<report name>.summary.txt".
std::string SummaryPathOf(const std::string& reportPath);

int RunBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors);
