// The migration report: static pages that show every row of a batch, each
// converted picture as a thumbnail decoded from the DICOM file written, beside
// the patient, eye, date, object and source, with the rows that need a look
// (failed, refused, converted with warnings) first. Works offline: no script
// or style from elsewhere.
//
// Files in the report's folder, their names stable from run to run:
//   index.html          the summary: counts per status, time, rate, the rows
//                       that need a look, links to the pages
//   page-0001.html ...  at most RowsPerPage rows each, grouped by patient and
//                       study
//   thumbs/<SOP instance UID>.jpg
#pragma once

#include <string>
#include <vector>

#include "report/report_rows.h"

inline constexpr int RowsPerPage = 1000;

// Writes the report into folder (made when missing). Raises Exception when a
// file cannot be written; a DICOM file that cannot be read gives its row a
// tile that says why, not an error.
void WriteMigrationReport(const std::vector<TReportRow>& rows, const TReportRun& run, const std::string& folder);
