// The batch's migration report as pages (see report/migration_report.h), made
// from the batch's CSV report: after a run, or later from an earlier run's
// report without converting again.
#pragma once

#include <string>

// Reads the report at reportPath and writes the pages into folder. seconds is
// the run's time, below 0 when unknown. Raises Exception when the report cannot
// be read or a page cannot be written. Without a time, the one in the summary
// the run left beside its report is taken.
void WriteBatchHtml(const std::string& reportPath, const std::string& folder, const std::string& title, double seconds);
