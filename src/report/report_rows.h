// A batch's rows as the migration report takes them, and what it knows of the run.
#pragma once

#include <string>

struct TReportRow {
  int line = 0;              // where the row stands in its manifest
  std::string source;
  std::string status;        // converted, skipped, failed, refused
  int exitCode = -1;
  std::string output;        // the DICOM file written (converted, skipped)
  std::string messages;      // log lines, one per line
  bool warned = false;       // messages hold a warning
};

struct TReportRun {
  std::string title;         // the manifest's name
  double seconds = -1;       // the run's time; below 0 when unknown
};
