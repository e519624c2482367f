// The output file of each row. An output naming a folder (ending with the path
// delimiter, or an existing folder) gets the source's name with ".dcm", made
// unique by the row number when another row or an existing file has that name,
// so no row replaces a file that it did not name itself.
#pragma once

#include <set>
#include <string>

class TBatchOutputs {
 public:
  // Names no row may be given because they are already taken.
  void Reserve(const std::string& path) { taken_.insert(path); }
  // The file for a row; output is the manifest's output field.
  std::string Choose(int row, const std::string& source, const std::string& output);

 private:
  bool Free(const std::string& path) const;
  std::set<std::string> taken_;
};

bool NamesFolder(const std::string& output);
