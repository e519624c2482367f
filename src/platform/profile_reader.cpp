/*
 * Turns settings text into a flat list of section, key and value entries and answers lookups from
 * that list. Parse lower-cases section and key names as it stores them and FindEntry does the same
 * to its arguments, so the two must keep folding alike. Lines that are neither a header nor a pair
 * are skipped without an error.
 */
#include "platform/profile_reader.h"

#include <algorithm>

#include "platform/ascii_text.h"

namespace {

bool IsBlank(char character) { return character == ' ' || character == '\t' || character == '\r'; }

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Needs both ends to carry the same mark, so a lone quote stays. Parse trims before calling this,
// which keeps blanks inside the quotes.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

TProfileReader TProfileReader::FromText(const std::string& content) {
  TProfileReader reader;
  reader.Parse(content.substr(0, MaxFileBytes));
  return reader;
}

void TProfileReader::Parse(const std::string& content) {
  std::string section;
  bool inSection = false;
  std::size_t lineStart = 0;
  while (lineStart < content.size()) {
    std::size_t lineEnd = content.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = content.size();
    std::string line = Trim(content.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      // Without a closing bracket the rest of the line is the name; text after a bracket is
      // ignored.
      section = LowerCaseAscii(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      inSection = true;
      continue;
    }
    std::size_t equals = line.find('=');
    // Pairs above the first header are dropped. The first equals sign splits, so a=b=c gives key a
    // and value b=c.
    if (!inSection || equals == std::string::npos) continue;
    std::string value = Unquote(Trim(line.substr(equals + 1)));
    if (value.size() > MaxValueLength) value.resize(MaxValueLength);
    entries_.push_back({section, LowerCaseAscii(Trim(line.substr(0, equals))), value});
  }
}

std::string TProfileReader::FindEntry(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
  const std::string wantedSection = LowerCaseAscii(section), wantedKey = LowerCaseAscii(key);
  // The first occurrence of a key in the first matching section wins.
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& entry) {
    return entry.section == wantedSection && entry.key == wantedKey;
  });
  // A key stored with an empty value counts as found and does not give the default.
  return found == entries_.end() ? defaultValue : found->value;
}
