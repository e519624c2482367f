// The two command documents a caller hands to Tavrune, built from attribute
// values: the first names the patient, study, series and image; the second the
// source file and the output. Values are XML-escaped and passed on as bytes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Attributes of one element in the order first given; a repeated name keeps its
// place and takes the later value, so no element carries a name twice.
class TAttributeList {
 public:
  void Set(const std::string& name, const std::string& value);
  bool Empty() const { return attributes_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return attributes_; }

 private:
  std::vector<std::pair<std::string, std::string>> attributes_;
};

// EXEPIN, then the elements it holds, in the order they are written.
const std::vector<std::string>& FirstDocumentElements();

bool IsXmlName(const std::string& name);

// "Element.Attribute" split into its element of the first document and a valid
// attribute name; nothing when the text is not one.
std::optional<std::pair<std::string, std::string>> SplitFirstDocumentTarget(const std::string& target);

// The first document from the attributes of each element (missing elements are
// left out, EXEPIN is always written).
std::string FirstDocument(const std::map<std::string, TAttributeList>& elements);

struct TSecondDocumentFields {
  std::string source;
  std::optional<std::string> outputFile;
  std::optional<std::string> sourceType;
  bool deleteSource = false;
  // Further EXESIN attributes, set last so they may replace any of the above.
  std::vector<std::pair<std::string, std::string>> extra;
};

std::string SecondDocument(const TSecondDocumentFields& fields);
