#include "caller/batch_report.h"

#include <charconv>

#include "caller/manifest.h"

namespace {

constexpr TRowStatus AllStatuses[] = {TRowStatus::Started, TRowStatus::Converted, TRowStatus::Failed,
                                      TRowStatus::Refused};

bool ParseNumber(const std::string& text, int& number) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end;
}

bool ParseStatus(const std::string& text, TRowStatus& status) {
  for (TRowStatus candidate : AllStatuses) {
    if (text == StatusName(candidate)) {
      status = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* StatusName(TRowStatus status) {
  switch (status) {
    case TRowStatus::Started: return "started";
    case TRowStatus::Converted: return "converted";
    case TRowStatus::Failed: return "failed";
    case TRowStatus::Refused: return "refused";
  }
  return "";
}

const std::vector<std::string>& ReportHeader() {
  static const std::vector<std::string> header = {"row", "source", "status", "exit_code", "output", "messages"};
  return header;
}

std::string ReportLineText(const TReportLine& line) {
  return CsvRecord({std::to_string(line.row), line.source, StatusName(line.status),
                    line.exitCode < 0 ? "" : std::to_string(line.exitCode), line.output, line.messages}) +
         "\n";
}

std::map<int, TReportLine> ReadReport(const std::string& text) {
  std::map<int, TReportLine> rows;
  for (const std::vector<std::string>& record : ParseCsv(text)) {
    if (record.size() != ReportHeader().size()) continue;
    TReportLine line;
    if (!ParseNumber(record[0], line.row) || line.row <= 0 || !ParseStatus(record[2], line.status)) continue;
    if (!record[3].empty() && !ParseNumber(record[3], line.exitCode)) continue;
    line.source = record[1];
    line.output = record[4];
    line.messages = record[5];
    rows[line.row] = line;
  }
  return rows;
}
