/*
 * Turns the text of a manifest into rows, each ready to convert or carrying the reason it is not.
 * ParseManifest chooses the delimiter from the header, lets ParseCsv cut the text into records,
 * classifies the header's columns and has AddRows and MakeRow fill the rows from them. A fault in
 * the header's structure ends the parse with the manifest's own problem, while other faults are
 * noted on the rows. Conversion out of UTF-8 comes last, on rows that have no problem so far.
 */
#include "caller/manifest.h"

#include <algorithm>

#include "caller/manifest_texts.h"
#include "platform/ascii_text.h"

namespace {

constexpr const char* SourceColumn = "source";
constexpr const char* OutputColumn = "output";
constexpr const char* SecondDocumentElement = "EXESIN";

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A record of nothing but delimiters and blanks, such as ", ,", counts as blank too, as
// spreadsheets leave below their data.
bool IsBlank(const std::vector<std::string>& record) {
  return std::all_of(record.begin(), record.end(), [](const std::string& field) { return Trimmed(field).empty(); });
}

// What one header column feeds.
struct TColumn {
  enum class Kind { Source, Output, FirstDocument, SecondDocument, Unknown } kind = Kind::Unknown;
  std::string element;
  std::string attribute;
};

// "source" and "output" match in either case, but Element.Attribute names are case-sensitive:
// "SOURCE" is accepted, "patient.PatientID" becomes Unknown. An Unknown column keeps its header in
// element, where UnknownColumnsProblem finds the name to report.
TColumn ClassifyColumn(const std::string& header) {
  const std::string name = Trimmed(header);
  if (LowerCaseAscii(name) == SourceColumn) return {TColumn::Kind::Source, "", ""};
  if (LowerCaseAscii(name) == OutputColumn) return {TColumn::Kind::Output, "", ""};
  if (auto target = SplitFirstDocumentTarget(name)) return {TColumn::Kind::FirstDocument, target->first, target->second};
  const std::string prefix = std::string(SecondDocumentElement) + ".";
  // EXESIN is not among FirstDocumentElements, so the split above turns it down and it needs its
  // own test.
  if (name.rfind(prefix, 0) == 0 && IsXmlName(name.substr(prefix.size())))
    return {TColumn::Kind::SecondDocument, SecondDocumentElement, name.substr(prefix.size())};
  return {TColumn::Kind::Unknown, name, ""};
}

// The names are gathered into one text, which MakeRow puts on each row that has the right number
// of fields; empty means every column is known.
std::string UnknownColumnsProblem(const std::vector<TColumn>& columns) {
  std::string names;
  for (const TColumn& column : columns)
    if (column.kind == TColumn::Kind::Unknown) names += (names.empty() ? "\"" : ", \"") + column.element + "\"";
  return names.empty() ? "" : "unknown column " + names + " (neither source, output nor Element.Attribute)";
}

TManifestRow MakeRow(int number, int line, const std::vector<std::string>& record, const std::vector<TColumn>& columns,
                     const std::string& columnProblem) {
  TManifestRow row;
  row.number = number;
  row.line = line;
  // With a differing number of fields the values cannot be matched to columns, so none is taken
  // over; number and line are already set and still tell where the row is.
  if (record.size() != columns.size()) {
    row.problem = std::to_string(record.size()) + " fields where the header has " + std::to_string(columns.size());
    return row;
  }
  for (std::size_t index = 0; index < columns.size(); ++index) {
    const TColumn& column = columns[index];
    switch (column.kind) {
      // Paths are trimmed, attribute values are kept with their blanks. Of two source columns the
      // later one wins.
      case TColumn::Kind::Source: row.source = Trimmed(record[index]); break;
      case TColumn::Kind::Output: row.output = Trimmed(record[index]); break;
      case TColumn::Kind::FirstDocument: row.firstDocument[column.element].Set(column.attribute, record[index]); break;
      case TColumn::Kind::SecondDocument: row.secondDocument.emplace_back(column.attribute, record[index]); break;
      case TColumn::Kind::Unknown: break;
    }
  }
  if (!columnProblem.empty())
    row.problem = columnProblem;
  else if (row.source.empty())
    row.problem = "no source file";
  return row;
}

}  // namespace

// Walks the text once, with quoted telling whether delimiters and line breaks are plain text at
// this point. Text after a closing quote is added to the same field, so "a"b reads as ab.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, bool* unterminated,
                                               std::vector<TCsvPlace>* places, char delimiter) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  // Set once a field has content or an opening quote. A quote later in the field is then an
  // ordinary character, and an empty quoted field at the end of the text still counts as a field.
  bool fieldStarted = false;
  // Starting behind the byte order mark keeps it out of the first header name and lets a quote
  // right after it open a field.
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int line = 1;
  TCsvPlace recordPlace{at, line};
  auto endRecord = [&] {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
    if (places) places->push_back(recordPlace);
    // A moved-from string or vector holds an unspecified value, so record and field are cleared
    // before they are used again.
    record.clear();
    field.clear();
    fieldStarted = false;
  };
  for (; at < text.size(); ++at) {
    const char character = text[at];
    // Counts breaks inside quotes as well, so a record after a multi-line field gets its true
    // line. The carriage return of a CRLF is passed over here, so the pair counts once.
    if (character == '\n' || (character == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) ++line;
    if (quoted) {
      if (character != '"') {
        field += character;
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (character == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (character == delimiter) {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
    } else if (character == '\n' || character == '\r') {
      // The line feed of a CRLF is consumed here and never reaches the count above, hence the
      // extra step of line.
      if (character == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;
        ++line;
      }
      endRecord();
      // Set after endRecord, which still needs the place of the record just finished.
      recordPlace = {at + 1, line};
    } else {
      field += character;
      fieldStarted = true;
    }
  }
  if (unterminated) *unterminated = quoted;
  // Takes in a last record without a line break; a text that ends with a break adds no empty
  // record.
  if (fieldStarted || !field.empty() || !record.empty()) endRecord();
  return records;
}

// Gives no line break at the end; the caller adds it. Blanks at either end also force quotes. The
// field a "b" becomes "a ""b""".
std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0) line += ',';
    const std::string& field = fields[index];
    if (field.find_first_of(",\"\r\n") == std::string::npos && field == Trimmed(field)) {
      line += field;
      continue;
    }
    line += '"';
    for (char character : field) line += character == '"' ? std::string("\"\"") : std::string(1, character);
    line += '"';
  }
  return line;
}

namespace {

constexpr const char* UnclosedQuoteProblem = "the manifest ends inside a quoted field";

// The rows of records from first on, numbered on from number; a last record
// that a quote never closed is a row refused for that.
void AddRows(const std::vector<std::vector<std::string>>& records, const std::vector<TCsvPlace>& places,
             std::size_t first, int firstLine, bool lastBroken, const std::vector<TColumn>& columns,
             const std::string& columnProblem, int& number, TManifest& manifest) {
  for (std::size_t index = first; index < records.size(); ++index) {
    const bool broken = lastBroken && index + 1 == records.size();
    if (IsBlank(records[index]) && !broken) {
      manifest.blankLines.push_back(firstLine + places[index].line - 1);
      continue;
    }
    manifest.rows.push_back(MakeRow(++number, firstLine + places[index].line - 1, records[index], columns, columnProblem));
    if (broken) manifest.rows.back().problem = UnclosedQuoteProblem;
  }
}

// Looks at the first line that is not empty. A comma anywhere in it wins: "source;output" gives a
// semicolon, "source,a;b" a comma, and a single column without either a comma.
char FieldDelimiter(const std::string& text) {
  const std::size_t firstLine = text.find_first_not_of("\r\n");
  if (firstLine == std::string::npos) return ',';
  const std::string header = text.substr(firstLine, text.find_first_of("\r\n", firstLine) - firstLine);
  return header.find(',') == std::string::npos && header.find(';') != std::string::npos ? ';' : ',';
}

}  // namespace

TManifest ParseManifest(const std::string& text) {
  TManifest manifest;
  bool unterminated = false;
  std::vector<TCsvPlace> places;
  // Spreadsheets set to a decimal comma save with semicolons; the header tells which.
  const char delimiter = FieldDelimiter(text);
  std::vector<std::vector<std::string>> records = ParseCsv(text, &unterminated, &places, delimiter);
  auto firstRecord = std::find_if(records.begin(), records.end(), [](const auto& record) { return !IsBlank(record); });
  if (firstRecord == records.end()) {
    manifest.problem = "the manifest has no header";
    return manifest;
  }
  // An open quote can lie only in the last record, so the header is the broken one exactly when no
  // record follows it.
  if (unterminated && firstRecord + 1 == records.end()) {
    manifest.problem = "the header opens a quote that is never closed";
    return manifest;
  }
  std::vector<TColumn> columns;
  for (const std::string& header : *firstRecord) columns.push_back(ClassifyColumn(header));
  if (std::none_of(columns.begin(), columns.end(), [](const TColumn& column) { return column.kind == TColumn::Kind::Source; })) {
    manifest.problem = "the manifest's header has no \"source\" column";
    return manifest;
  }
  const std::string columnProblem = UnknownColumnsProblem(columns);
  int number = 0;
  // Taken before the loop, which replaces records; from the second pass on there is no header to
  // step over.
  std::size_t first = static_cast<std::size_t>(firstRecord - records.begin()) + 1;
  std::size_t base = 0;  // where the text parsed last starts
  int baseLine = 1;
  // A quote never closed swallows the rest of the text into one record. That
  // record's first line is refused and the lines after it are read again on their
  // own, so each of them still becomes a row. Every quote in what follows was
  // read as half of a doubled quote, so a second pass cannot end inside one.
  for (;;) {
    AddRows(records, places, first, baseLine, unterminated, columns, columnProblem, number, manifest);
    if (!unterminated) break;
    // The offset is relative to the text parsed last, so base turns it into a position in the
    // whole text.
    const std::size_t brokenAt = base + places.back().offset;
    const std::size_t nextLine = text.find_first_of("\r\n", brokenAt);
    if (nextLine == std::string::npos) break;
    base = nextLine + (text.compare(nextLine, 2, "\r\n") == 0 ? 2 : 1);
    baseLine += places.back().line;
    places.clear();
    records = ParseCsv(std::string_view(text).substr(base), &unterminated, &places, delimiter);
    first = 0;
  }
  // The encoding is judged once for the whole text. Rows already refused are passed over, so their
  // first problem is not overwritten.
  if (IsUtf8Manifest(text))
    for (TManifestRow& row : manifest.rows)
      if (row.problem.empty()) row.problem = AdoptUtf8Texts(row.source, row.output, row.firstDocument, row.secondDocument);
  return manifest;
}
