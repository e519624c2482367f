/*
 * Builds the report's HTML as strings: PageHtml for one numbered page of rows, IndexHtml for the
 * summary. Both open the document with Head, draw rows through Entry and close the body themselves
 * after the inlined script. Entry takes its picture from Picture and its lines from Field, which
 * leaves out empty values. The class names, ids and data-status values written here are the ones
 * the style and script look for, so they must change together. Nothing is written to disk and no
 * state is kept between calls.
 */
#include "report/report_pages.h"

#include <cstdio>

#include "report/html_text.h"
#include "report/report_style.h"

namespace {

std::string Escaped(const std::string& text) { return HtmlEscaped(text); }

// Cuts an eight-character value 4-2-2, so YYYYMMDD becomes YYYY-MM-DD, without checking for
// digits. Other lengths come back unchanged, and an empty one is then dropped by Field.
std::string ShownDate(const std::string& date) {
  if (date.size() != 8) return date;
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

// A warning takes the place of the batch's own status, so a converted row with warnings is
// coloured and filtered as "warned", not as "converted".
std::string ShownStatus(const TShownRow& shown) {
  return shown.warned ? "warned" : shown.row->status;
}

// Leaves the body open: the caller must add the closing body and html tags. The title is escaped
// here, so callers pass it raw.
std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escaped(title) + "</title>\n<style>" + std::string(ReportStyle) + "</style>\n</head>\n<body>\n";
}

// Numbers run from 1, so page 0, which the summary passes, matches none and every number becomes a
// link. With no pages only the Summary link is left.
std::string Navigation(int page, int pages) {
  std::string links = "<nav class=\"pages\"><a href=\"index.html\">Summary</a>";
  for (int index = 1; index <= pages; ++index) {
    if (index == page) links += " <strong>" + std::to_string(index) + "</strong>";
    else links += " <a href=\"" + PageFileName(index) + "\">" + std::to_string(index) + "</a>";
  }
  return links + "</nav>\n";
}

// The script finds the ids status, text and shown, and compares the chosen option with each row's
// data-status. An option without a value attribute gives its text as value, so the option texts
// must equal what ShownStatus returns; the empty value means no restriction. Returning false on
// submit keeps the Enter key from reloading the page.
std::string Filter() {
  return "<form class=\"filter\" onsubmit=\"return false\"><label>Status <select id=\"status\">"
         "<option value=\"\">all</option><option>converted</option><option>warned</option>"
         "<option>skipped</option><option>failed</option><option>refused</option></select></label> "
         "<label>Text <input id=\"text\" type=\"search\" placeholder=\"name, ID, path, reason\"></label> "
         "<span id=\"shown\"></span></form>\n";
}

// The value is escaped here, so callers pass it raw; the name goes in as it is and must be plain
// text.
std::string Field(const char* name, const std::string& value) {
  if (value.empty()) return {};
  return "<dt>" + std::string(name) + "</dt><dd>" + Escaped(value) + "</dd>";
}

std::string Picture(const TShownRow& shown) {
  std::string inner;
  if (!shown.thumbnail.empty()) {
    // The stated width and height let the browser reserve the space before the picture arrives,
    // and lazy loading spares a long page from fetching every thumbnail at once.
    inner = "<img src=\"" + Escaped(shown.thumbnail) + "\" width=\"" + std::to_string(shown.thumbnailWidth) +
            "\" height=\"" + std::to_string(shown.thumbnailHeight) + "\" alt=\"thumbnail of line " +
            std::to_string(shown.row->line) + "\" loading=\"lazy\">";
  } else {
    inner = "<div class=\"tile\">" + Escaped(shown.tile) + "</div>";
  }
  // Without an output file there is nothing to open, so the same box is written as a div and not
  // as a link.
  if (shown.outputHref.empty()) return "<div class=\"picture\">" + inner + "</div>";
  return "<a class=\"picture\" href=\"" + Escaped(shown.outputHref) + "\">" + inner + "</a>";
}

// Needs shown.row to be set, since it is dereferenced at once. The status goes in twice: as a
// class for the style and as data-status for the filter.
std::string Entry(const TShownRow& shown) {
  const TReportRow& row = *shown.row;
  const std::string status = ShownStatus(shown);
  std::string html = "<article class=\"row " + status + "\" data-status=\"" + status + "\">" + Picture(shown) + "<dl>";
  html += "<dt>Line</dt><dd>" + std::to_string(row.line) + " <span class=\"status\">" + status + "</span></dd>";
  std::string patient = shown.patientName;
  // Gives "Name (ID)", or "(ID)" alone when the name is empty. The inner brackets make a
  // std::string first; without them two plain character pointers would be added, which does not
  // compile.
  if (!shown.patientId.empty()) patient += (patient.empty() ? "" : " ") + ("(" + shown.patientId + ")");
  html += Field("Patient", patient) + Field("Eye", shown.laterality) + Field("Date", ShownDate(shown.date));
  html += Field("Study", shown.studyUid) + Field("Object", shown.object) + Field("Encoding", shown.transferSyntax) + Field("Source", row.source);
  html += Field("Output", row.output);
  // An exit code below 0, the default, means none is known. Converted rows leave theirs out, while
  // a skipped or failed row shows even a 0.
  if (row.exitCode >= 0 && row.status != "converted") html += Field("Exit code", std::to_string(row.exitCode));
  html += "</dl>";
  // Messages are left out only for a row converted without warnings; a skipped row shows its
  // messages although it needs no look.
  if (!row.messages.empty() && (shown.NeedsLook() || row.status != "converted"))
    html += "<pre class=\"messages\">" + Escaped(row.messages) + "</pre>";
  return html + "</article>\n";
}

// The name and ID are joined raw and escaped once at the end. A row with an ID but no name reads
// "Unnamed patient (ID)".
std::string GroupHeading(const TShownRow& shown) {
  std::string patient = shown.patientName.empty() ? std::string("Unnamed patient") : shown.patientName;
  if (!shown.patientId.empty()) patient += " (" + shown.patientId + ")";
  return "<h2 class=\"group\">" + Escaped(patient) + "</h2>\n";
}

std::string StatusBar(const TReportCounts& counts) {
  std::string bar = "<div class=\"bar\" role=\"img\" aria-label=\"rows by status\">";
  for (const auto& [status, count] : counts.byStatus) {
    // Empty statuses get no segment, and the test on total keeps the division below from dividing
    // by zero.
    if (count == 0 || counts.total == 0) continue;
    char width[32];
    // The share in percent: 3 rows of 8 give a width of 37.500%. Multiplying by 100.0 first makes
    // it a floating-point division.
    std::snprintf(width, sizeof width, "%.3f", 100.0 * count / counts.total);
    bar += "<span class=\"" + Escaped(status) + "\" style=\"width:" + width + "%\" title=\"" + Escaped(status) + ": " +
           std::to_string(count) + "\"></span>";
  }
  return bar + "</div>\n";
}

std::string CountsTable(const TReportCounts& counts, const TReportRun& run) {
  std::string table = "<table class=\"counts\"><tbody>";
  for (const auto& [status, count] : counts.byStatus)
    table += "<tr><th>" + Escaped(status) + "</th><td id=\"count-" + Escaped(status) + "\">" + std::to_string(count) +
             "</td></tr>";
  table += "<tr><th>with warnings</th><td id=\"count-warned\">" + std::to_string(counts.warned) + "</td></tr>";
  table += "<tr><th>rows</th><td id=\"count-rows\">" + std::to_string(counts.total) + "</td></tr>";
  // A negative time means unknown and drops both lines. A time of exactly 0 is shown, but without
  // a rate, which would divide by zero; 1500 rows in 60 s give 25.00 rows/s.
  if (run.seconds >= 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f s", run.seconds);
    table += "<tr><th>time</th><td>" + std::string(text) + "</td></tr>";
    if (run.seconds > 0) {
      std::snprintf(text, sizeof text, "%.2f rows/s", counts.total / run.seconds);
      table += "<tr><th>rate</th><td>" + std::string(text) + "</td></tr>";
    }
  }
  return table + "</tbody></table>\n";
}

}  // namespace

// Whatever is neither converted nor skipped needs a look, so a status unknown to this code lands
// among the rows to check and is not passed over.
bool TShownRow::NeedsLook() const { return warned || (row->status != "converted" && row->status != "skipped"); }

// Pads to four digits, so 7 gives page-0007.html; 10000 simply gets a fifth digit. Navigation
// builds its links with this function, so files must be saved under the same names.
std::string PageFileName(int page) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%04d.html", page);
  return name;
}

// Rows must arrive with those that need a look first, then the others grouped by patient. Headings
// come from comparing neighbours only, so unsorted rows would repeat them.
std::string PageHtml(const std::vector<const TShownRow*>& rows, int page, int pages, const TReportRun& run) {
  std::string html = Head(run.title + " - page " + std::to_string(page));
  html += "<header><h1>" + Escaped(run.title) + "</h1>" + Navigation(page, pages) + Filter() + "</header>\n<main>\n";
  const TShownRow* previous = nullptr;
  for (const TShownRow* shown : rows) {
    // Rows come sorted by patient, then study: one heading a patient.
    const bool newGroup = previous == nullptr || previous->NeedsLook() != shown->NeedsLook() ||
                          previous->patientId != shown->patientId || previous->patientName != shown->patientName;
    // The rows that need a look share one heading, whatever their patients; the others get one per
    // patient. Look A, look B, clear B, clear C give the headings look, B and C. As previous
    // starts out null, each page opens with a heading even when its patient began on the page
    // before.
    if (newGroup && shown->NeedsLook() && (previous == nullptr || !previous->NeedsLook()))
      html += "<h2 class=\"group look\">Rows that need a look</h2>\n";
    else if (newGroup && !shown->NeedsLook())
      html += GroupHeading(*shown);
    html += Entry(*shown);
    previous = shown;
  }
  // The script looks up the rows and the form as soon as it runs, so it must stand after them.
  html += "</main>\n" + Navigation(page, pages) + "<script>" + std::string(ReportScript) + "</script>\n</body>\n</html>\n";
  return html;
}

std::string IndexHtml(const std::vector<const TShownRow*>& needLook, const TReportCounts& counts, int pages,
                      const TReportRun& run) {
  std::string html = Head(run.title + " - summary");
  html += "<header><h1>" + Escaped(run.title) + "</h1>" + Navigation(0, pages) + "</header>\n<main>\n";
  html += "<section class=\"summary\">" + StatusBar(counts) + CountsTable(counts, run) + "</section>\n";
  // With nothing to look at there is no filter form either; the script finds no form and returns
  // at once.
  if (!needLook.empty()) {
    html += "<h2>Rows that need a look</h2>\n" + Filter();
    for (const TShownRow* shown : needLook) html += Entry(*shown);
  }
  html += "</main>\n<script>" + std::string(ReportScript) + "</script>\n</body>\n</html>\n";
  return html;
}
