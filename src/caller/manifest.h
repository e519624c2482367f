// The manifest of a batch: a CSV file whose header names a "source" column, an
// optional "output" column (a file, or a folder when it ends with "/" or names
// an existing folder) and further columns named "Element.Attribute" for the
// first command document (EXEPIN, Patient, Study, Series, Image) or
// "EXESIN.Attribute" for the second. A row that cannot be converted as written
// carries its problem; it never stops the others.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caller/command_documents.h"

struct TManifestRow {
  int number = 0;  // 1 for the first row after the header
  int line = 0;    // the line of the manifest the row starts on, the header's being 1
  std::string source;
  std::string output;
  std::map<std::string, TAttributeList> firstDocument;
  std::vector<std::pair<std::string, std::string>> secondDocument;
  std::string problem;  // empty when the row can be converted
};

struct TManifest {
  std::vector<TManifestRow> rows;
  std::vector<int> blankLines;  // lines after the header holding nothing (no row; counted all the same)
  std::string problem;  // the whole manifest cannot be used (no header, no source column)
};

// Parses CSV text (comma-separated, or semicolon-separated when the header holds
// semicolons and no comma, double quotes around fields that hold
// commas, quotes or line breaks, "" for a quote inside; CRLF or LF; a leading
// UTF-8 byte order mark is skipped). Blank lines are skipped. The texts of a
// UTF-8 manifest reach the rows in the process code page (manifest_texts.h).
TManifest ParseManifest(const std::string& text);

// One record of CSV text, quoted as needed.
std::string CsvRecord(const std::vector<std::string>& fields);

// Where a record starts in the text: its byte offset and its line (from 1).
struct TCsvPlace {
  std::size_t offset = 0;
  int line = 1;
};

// The records of CSV text, each a list of fields; unterminated is set when the
// text ends inside a quoted field (that last record is still returned), places
// receives where each record starts.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, bool* unterminated = nullptr,
                                               std::vector<TCsvPlace>* places = nullptr, char delimiter = ',');
