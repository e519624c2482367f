/*
 * Turns a batch's CSV report into the rows the page writer takes. WriteBatchHtml loads the whole
 * report, copies each parsed line across and passes the list on with the run's time, which
 * SummarySeconds looks up when the caller has none. A summary that is missing or holds no readable
 * time gives -1 instead of an error.
 */
#include "caller/batch_html.h"

#include <vector>

#include "caller/batch_report.h"
#include "caller/batch_runner.h"
#include "caller/log_tail.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "report/migration_report.h"

namespace {

std::string FileText(const std::string& path) {
  TMemoryStream stream;
  stream.LoadFromFile(path);
  return std::string(reinterpret_cast<const char*>(stream.Data()), std::size_t(stream.Size()));
}

// The time the last run took, from the summary it left beside its report.
double SummarySeconds(const std::string& reportPath) {
  const std::string path = SummaryPathOf(reportPath);
  if (!FileExists(path)) return -1;
  try {
    const std::string text = FileText(path);
    const std::size_t at = text.find("\nseconds: ");
    // Skips the label's 10 characters, newline included, so "\nseconds: 12.5" gives 12.5; stod
    // throws when no number follows.
    return at == std::string::npos ? -1 : std::stod(text.substr(at + 10));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

void WriteBatchHtml(const std::string& reportPath, const std::string& folder, const std::string& title, double seconds) {
  const std::string text = FileText(reportPath);
  std::vector<TReportRow> rows;
  for (const auto& [number, line] : ReadReport(text)) {
    TReportRow row;
    // A line without a number of its own takes the key ReadReport gave it.
    row.line = line.line > 0 ? line.line : number;
    row.source = line.source;
    row.status = StatusName(line.status);
    row.exitCode = line.exitCode;
    row.output = line.output;
    row.messages = line.messages;
    row.warned = HoldsWarning(line.messages);
    rows.push_back(std::move(row));
  }
  WriteMigrationReport(rows, TReportRun{title, seconds >= 0 ? seconds : SummarySeconds(reportPath)}, folder);
}
