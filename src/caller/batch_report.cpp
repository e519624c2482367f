/*
 * Writes report lines as CSV and reads such text back into the latest line of each row.
 * ReportHeader, ReportLineText and ReadReport share one column order, so a change to the columns
 * has to be made in all three.
 */
#include "caller/batch_report.h"

#include <charconv>

#include "caller/manifest.h"

namespace {

// ParseStatus tries only these, so lines with a status missing here would be passed over on
// reading.
constexpr TRowStatus AllStatuses[] = {TRowStatus::Started, TRowStatus::Converted, TRowStatus::Failed,
                                      TRowStatus::Refused, TRowStatus::Skipped};

bool ParseNumber(const std::string& text, int& number) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  // Parsing stops at the first character that does not fit, so "12x" is refused by the second test
  // and an empty text by the first.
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
    case TRowStatus::Skipped: return "skipped";
  }
  return "";
}

const std::vector<std::string>& ReportHeader() {
  static const std::vector<std::string> header = {"row", "line", "source", "status", "exit_code", "output", "messages"};
  return header;
}

std::string ReportLineText(const TReportLine& line) {
  // A blank line of the manifest is no row, but it is accounted for all the same.
  return CsvRecord({line.row > 0 ? std::to_string(line.row) : "", std::to_string(line.line), line.source, StatusName(line.status),
                    line.exitCode < 0 ? "" : std::to_string(line.exitCode), line.output, line.messages}) +
         "\n";
}

std::map<int, TReportLine> ReadReport(const std::string& text) {
  std::map<int, TReportLine> rows;
  for (const std::vector<std::string>& record : ParseCsv(text)) {
    if (record.size() != ReportHeader().size()) continue;
    TReportLine line;
    // This also drops the header, whose "row" is no number, and blank manifest lines, written with
    // an empty row field.
    if (!ParseNumber(record[0], line.row) || line.row <= 0 || !ParseNumber(record[1], line.line) ||
        !ParseStatus(record[3], line.status))
      continue;
    // An empty field leaves exitCode at -1, matching how ReportLineText writes a negative code.
    if (!record[4].empty() && !ParseNumber(record[4], line.exitCode)) continue;
    line.source = record[2];
    line.output = record[5];
    line.messages = record[6];
    // Later records replace earlier ones, so "started" followed by "converted" leaves "converted".
    rows[line.row] = line;
  }
  return rows;
}
