// The report of a batch: one CSV line per event of a row, appended as it
// happens, so that an interrupted batch leaves a whole report behind and the
// next run over the same manifest can take up where it stopped.
//
// Columns: row, line, source, status, exit_code, output, messages. A row gets
// a "started" line (with the output file chosen for it) before its conversion
// and a "converted" or "failed" line after; "refused" rows were never run (their
// problem is in messages), "skipped" rows were converted by an earlier run (its
// file in output). Line is where the row starts in the manifest. The last line
// of a row tells.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class TRowStatus { Started, Converted, Failed, Refused, Skipped };

struct TReportLine {
  int row = 0;
  int line = 0;  // of the manifest
  std::string source;
  TRowStatus status = TRowStatus::Started;
  int exitCode = -1;  // -1: no process ended
  std::string output;
  std::string messages;  // log lines of the run, one per line
};

const std::vector<std::string>& ReportHeader();

std::string ReportLineText(const TReportLine& line);

// The last line of each row in an earlier report's text; lines that do not
// parse (a line cut by a crash, a foreign file) are passed over.
std::map<int, TReportLine> ReadReport(const std::string& text);

const char* StatusName(TRowStatus status);
