// Reads settings files of the form "[section]" / "key=value": sections and keys
// compared without regard to case, blanks trimmed around a value, one pair of
// enclosing quotes removed, at most 2047 characters of a value. On Windows a file
// is read through the system's profile reader (GetPrivateProfileStringW); on
// POSIX, and for text in memory, by the parser here.
#pragma once

#include <string>
#include <vector>

class TProfileReader {
 public:
  // Reads the whole file; a missing or unreadable file leaves the reader empty, so
  // every key then gives its default.
  explicit TProfileReader(const std::string& fileName);
  // A reader over settings text already in memory.
  static TProfileReader FromText(const std::string& content);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;

  static constexpr std::size_t MaxValueLength = 2047;
  // Settings files are small; anything beyond this is not read.
  static constexpr std::size_t MaxFileBytes = 1 << 20;

 private:
  struct TEntry {
    std::string section;  // lower case
    std::string key;      // lower case
    std::string value;    // trimmed, unquoted, cut to MaxValueLength
  };
  TProfileReader() = default;
  void Parse(const std::string& content);
  // The value of a parsed entry.
  std::string FindEntry(const std::string& section, const std::string& key, const std::string& defaultValue) const;

  std::vector<TEntry> entries_;
  // The file the system's profile reader reads, where one does.
  std::string fileName_;
};
