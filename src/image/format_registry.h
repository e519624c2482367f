// The registry of picture file formats, and the one table in which a file
// extension meets what reads it: the readers registered with the picture
// container (TPicture), whose extension dispatch then finds them, and how the
// conversion driver takes a source of that extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic.h"

// Format traits, stored with each extension; nothing reads them.
enum : std::uint8_t {
  FormatAnimated = 1,
  FormatLayered = 2,
  FormatMultiPage = 4,
  FormatRaster = 8,
  FormatVector = 16,
};
using TFormatTypes = std::uint8_t;

struct TClassEntry {
  const TGraphicClass* ClassRef = nullptr;
  std::string CommonText;
  std::int32_t UseCount = 0;
};

struct TExtensionEntry {
  std::string ExtText;  // lower case, without the dot
  std::string IndividualText;
  TFormatTypes FormatTypes = 0;
  TClassEntry* ClassReference = nullptr;  // owned by the class list
};

class TFileFormatList {
 public:
  TFileFormatList() = default;
  // Runs RemoveAll.
  ~TFileFormatList();
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  // Registers one extension (an empty one does nothing). An extension already
  // registered raises EInvalidGraphic "Attempt to register <ext> files twice."
  // and changes nothing. The picture container receives the individual
  // description, or the class's common one when that is empty.
  void AddFormat(const std::string& extension, const std::string& commonDescription,
                 const std::string& individualDescription, TFormatTypes formatTypes,
                 const TGraphicClass& graphicClass);
  // With an extension: removes that extension, and the class once it has none
  // left. With an empty extension: removes every extension of the class and the
  // class. Anything not registered is ignored.
  void RemoveFormat(const std::string& extension, const TGraphicClass& graphicClass);
  // First extension entry equal to the argument ignoring ASCII case; -1 for an
  // empty argument or no match.
  int IndexOfExtension(const std::string& extension) const;
  // First class entry with exactly this class; -1 if none.
  int IndexOfClass(const TGraphicClass& graphicClass) const;
  // Clears the list and adds every extension, lower case, in registration order.
  void ListExtensions(std::vector<std::string>& list) const;
  // Unregisters every class from the picture container and empties both lists.
  void RemoveAll();

  const std::vector<std::unique_ptr<TClassEntry>>& Classes() const { return classes_; }
  const std::vector<std::unique_ptr<TExtensionEntry>>& Extensions() const { return extensions_; }

 private:
  void RemoveClassEntry(TClassEntry* entry);

  std::vector<std::unique_ptr<TClassEntry>> classes_;
  std::vector<std::unique_ptr<TExtensionEntry>> extensions_;
};

// How the conversion driver takes a source file, by the row of its extension.
enum class TSourceKind : std::uint8_t {
  NotSupported,  // refused with the "not supported" line
  Picture,       // read through GetImageFromFile and compressed to JPEG
  JpegStream,    // a JPEG file, wrapped as it is
  Mpeg2Video,    // wrapped whole, MPEG-2
  Mpeg4Video,    // wrapped whole, MPEG-4
};

// The driver's kind for an extension (with or without its leading ".", any
// letter case); NotSupported for one the table does not name.
TSourceKind SourceKindOfExtension(const std::string& extension);

// The graphic classes of the start-up table.
enum class TFormatClass {
  Bitmap, Icon, Metafile, JPEGImage, Targa, TIFF, PCX, RLA, SGI, PSD, PPM, Autodesk, PCD, GIF, CUT, PSP, PNG,
  // Rows only the driver reads: sources that are no picture format of the container.
  None,
};

// The class that reads a slot's files in this system, or null when it has none.
const TGraphicClass* SystemFormatClass(TFormatClass slot);
using TFormatClassResolver = const TGraphicClass* (*)(TFormatClass slot);

// Adds the rows of the start-up table whose class the resolver knows, in the
// table's order; and the shutdown removals in their order.
void RegisterStartupFormats(TFileFormatList& list, TFormatClassResolver resolver = SystemFormatClass);
void RemoveShutdownFormats(TFileFormatList& list, TFormatClassResolver resolver = SystemFormatClass);

// Creates the process's registry and registers the start-up formats, once; the
// shutdown removal runs at exit (or earlier through UnregisterFormats).
void EnsureFormatsRegistered();
void UnregisterFormats();
// The process's registry; null before EnsureFormatsRegistered and after UnregisterFormats.
TFileFormatList* FileFormatList();
