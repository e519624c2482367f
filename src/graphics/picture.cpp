/*
 * Maps file extensions to graphic classes and loads files through them. Registration fills one
 * process-wide table; LoadFromFile looks the extension up there, makes a graphic of the class
 * found and keeps it once it has loaded. The entries are used only under the table's mutex and
 * handed out as copies, so that lock is not held while a file loads.
 */
#include "graphics/picture.h"

#include <algorithm>
#include <mutex>

#include "platform/ascii_text.h"
#include "platform/exception.h"
#include "platform/file_system.h"

namespace {

struct TFormatTable {
  std::mutex mutex;
  std::vector<TFileFormatEntry> entries;
};

// Never destroyed, so registrations removed during shutdown find it intact.
TFormatTable& FormatTable() {
  static TFormatTable* table = new TFormatTable();
  return *table;
}

// Drops a single leading dot, so ".TIF" and "tif" both become "tif".
std::string NormalisedExtension(const std::string& extension) {
  return LowerCaseAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName, TRowsWatcher* watcher) {
  std::string extension = NormalisedExtension(ExtractFileExt(fileName));
  std::optional<TFileFormatEntry> format = FindFileFormat(extension);
  // A registered class without a create function counts as an unknown extension.
  if (!format || format->graphicClass->create == nullptr)
    throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  std::unique_ptr<TGraphic> graphic = format->graphicClass->create();
  graphic->SetRowsWatcher(watcher);
  graphic->LoadFromFile(fileName);
  graphic->SetRowsWatcher(nullptr);
  // Reached only when the load did not raise; the previous graphic is released here.
  graphic_ = std::move(graphic);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
  TFormatTable& table = FormatTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Only the address of the class is kept, so the class object must outlive its registration.
  table.entries.push_back({NormalisedExtension(extension), description, &graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass) {
  TFormatTable& table = FormatTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::erase_if(table.entries,
                [&](const TFileFormatEntry& entry) { return entry.graphicClass->InheritsFrom(graphicClass); });
}

std::optional<TFileFormatEntry> TPicture::FindFileFormat(const std::string& extension) {
  std::string wanted = NormalisedExtension(extension);
  TFormatTable& table = FormatTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Searching from the newest end gives later registrations precedence; once they are removed, an
  // older one applies again.
  for (auto entry = table.entries.rbegin(); entry != table.entries.rend(); ++entry)
    if (entry->extension == wanted) return *entry;
  return std::nullopt;
}

std::vector<TFileFormatEntry> TPicture::FileFormats() {
  TFormatTable& table = FormatTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.entries;
}
