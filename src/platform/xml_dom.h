// A small XML DOM: load a document from UTF-16 text in memory, select an element
// by an absolute path, look up its attributes and read their values.
//
// Only well-formed documents load. The parser never reads files, DTDs or external
// entities: a document with a document type declaration is refused, and so is any
// entity reference other than the five predefined ones and character references,
// so no entity can expand.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An element of a loaded document; valid while the document lives and is not reloaded.
struct TXmlNode {
  void* handle = nullptr;
};

// An attribute of such an element.
struct TXmlAttribute {
  void* handle = nullptr;
};

class TXmlDocument {
 public:
  // Creates an empty document; throws std::bad_alloc when memory runs out.
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Parses the text; false (and an empty document) when it is not well-formed.
  bool LoadXML(std::u16string_view text);

  // The first element, in document order, on a path such as "/XML/VAUN/EXESIN";
  // names are compared exactly. None when nothing matches or the path is not absolute.
  std::optional<TXmlNode> SelectSingleNode(std::string_view path) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The attribute of that exact name, or none.
std::optional<TXmlAttribute> GetNamedItem(const TXmlNode& node, std::string_view name);

// The attribute's value with entity and character references resolved.
std::u16string Text(const TXmlAttribute& attribute);
