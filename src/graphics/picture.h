// The picture container: a process-wide table of file extensions, each with a
// description and a graphic class, and the graphic one container holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/graphic.h"

struct TFileFormatEntry {
  std::string extension;  // lower case, without the dot
  std::string description;
  const TGraphicClass* graphicClass = nullptr;
};

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Takes the extension of the file-name part (after its last "."), lower-cased,
  // finds the most recent registration of it, creates that class and loads the
  // file into it. With no match raises EInvalidGraphic
  // "Unknown picture file extension (.<ext>)". When the load raises, the new
  // instance is dropped, the error passes on and the previous graphic stays.
  // A watcher, when given, is told about the rows of the new graphic as it loads.
  void LoadFromFile(const std::string& fileName, TRowsWatcher* watcher = nullptr);

  // The graphic held; null until a load succeeded.
  TGraphic* Graphic() const { return graphic_.get(); }
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Registers an extension (with or without a leading ".", any case); a later
  // registration of the same extension takes precedence.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 const TGraphicClass& graphicClass);
  // Removes every extension registered for the class or a class derived from it.
  static void UnregisterGraphicClass(const TGraphicClass& graphicClass);
  // The registration a load of this extension would use, if any.
  static std::optional<TFileFormatEntry> FindFileFormat(const std::string& extension);
  // Every registration, oldest first.
  static std::vector<TFileFormatEntry> FileFormats();

 private:
  std::unique_ptr<TGraphic> graphic_;
};
