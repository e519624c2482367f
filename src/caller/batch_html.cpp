#include "caller/batch_html.h"

#include <vector>

#include "caller/batch_report.h"
#include "platform/stream.h"
#include "report/migration_report.h"

void WriteBatchHtml(const std::string& reportPath, const std::string& folder, const std::string& title, double seconds) {
  TMemoryStream stream;
  stream.LoadFromFile(reportPath);
  const std::string text(reinterpret_cast<const char*>(stream.Data()), std::size_t(stream.Size()));
  std::vector<TReportRow> rows;
  for (const auto& [number, line] : ReadReport(text)) {
    TReportRow row;
    row.line = number;
    row.source = line.source;
    row.status = StatusName(line.status);
    row.exitCode = line.exitCode;
    row.output = line.output;
    row.messages = line.messages;
    rows.push_back(std::move(row));
  }
  WriteMigrationReport(rows, TReportRun{title, seconds}, folder);
}
