// The HTML of the migration report's pages, built from the rows as shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/report_rows.h"

// A row as the report shows it: the batch's record and what its DICOM file holds.
struct TShownRow {
  const TReportRow* row = nullptr;
  bool warned = false;           // converted, with warnings in its messages
  std::string patientName;
  std::string patientId;
  std::string laterality;
  std::string date;
  std::string object;            // SOP class, by name
  std::string transferSyntax;    // by name
  std::string studyUid;
  std::string thumbnail;         // relative to the report's folder; empty when none
  int thumbnailWidth = 0;
  int thumbnailHeight = 0;
  std::string tile;              // shown where there is no thumbnail
  std::string outputHref;        // the DICOM file, relative to the report's folder
  bool NeedsLook() const;
};

struct TReportCounts {
  std::map<std::string, int> byStatus;  // converted, skipped, failed, refused, ...
  int warned = 0;
  int total = 0;
};

std::string PageFileName(int page);  // page counts from 1

std::string PageHtml(const std::vector<const TShownRow*>& rows, int page, int pages, const TReportRun& run);
std::string IndexHtml(const std::vector<const TShownRow*>& needLook, const TReportCounts& counts, int pages,
                      const TReportRun& run);
