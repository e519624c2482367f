/*
 * Keeps one table that ties each file extension to its descriptions, its reader class and the way
 * the driver takes it as a source. Start-up walks that table and adds the rows whose class the
 * resolver knows to a list, which mirrors each addition and class removal into TPicture. The list
 * holds two linked collections: extension entries point at class entries, and a class entry lives
 * while its use count is above zero. The driver's lookup reads the table directly, so it works
 * whether or not anything is registered. EnsureFormatsRegistered has to run before FileFormatList
 * returns a list, and UnregisterFormats ends that list's life.
 */
#include "image/format_registry.h"

#include <cstdlib>

#include "image/bmp_reader.h"
#include "image/pcx_reader.h"
#include "image/png_reader.h"
#include "image/targa_reader.h"
#include "image/psd_reader.h"
#include "image/tiff_reader.h"
#include "platform/ascii_text.h"
#include "platform/exception.h"
#include "graphics/picture.h"

namespace {

// Descriptions of the start-up table.
namespace FormatText {
constexpr const char* None = "";
constexpr const char* WindowsBitmaps = "Windows bitmaps";
constexpr const char* WindowsIcons = "Windows icons";
constexpr const char* WindowsMetafiles = "Windows metafiles";
constexpr const char* WindowsEnhancedMetafiles = "Windows enhanced meta files";
constexpr const char* JpgImages = "JPG images";
constexpr const char* JpegImages = "JPEG images";
constexpr const char* RunLengthBitmaps = "Run length encoded Windows bitmaps";
constexpr const char* DeviceIndependentBitmaps = "Device independant Windows bitmaps";
constexpr const char* TruevisionImages = "Truevision images";
constexpr const char* TiffImages = "Tagged image file format images";
constexpr const char* MacintoshTiffImages = "Macintosh TIFF images";
constexpr const char* PcTifImages = "PC TIF images";
constexpr const char* FaxImages = "GFI fax images";
constexpr const char* PaintbrushImages = "ZSoft Paintbrush images";
constexpr const char* ScreenCaptureImages = "Word 5.x screen capture images";
constexpr const char* AliasImages = "Alias/Wavefront images";
constexpr const char* SgiImages = "SGI images";
constexpr const char* SgiTrueColorImages = "SGI true color images";
constexpr const char* SgiAlphaImages = "SGI true color images with alpha";
constexpr const char* SgiBlackWhiteImages = "SGI black/white images";
constexpr const char* PhotoshopImages = "Photoshop images";
constexpr const char* PortableMapImages = "Portable map images";
constexpr const char* PortablePixelMapImages = "Portable pixel map images";
constexpr const char* PortableGrayMapImages = "Portable gray map images";
constexpr const char* PortableBitmapImages = "Portable bitmap images";
constexpr const char* AutodeskImages = "Autodesk images";
constexpr const char* PhotoCdImages = "Kodak Photo-CD images";
constexpr const char* CompuServeImages = "CompuServe images";
constexpr const char* DrHaloImages = "Dr. Halo images";
constexpr const char* PaintshopProImages = "Paintshop Pro images";
constexpr const char* PortableNetworkGraphicImages = "Portable network graphic images";
}  // namespace FormatText

// One row per extension: its registration with the picture container (rows of
// class None are not registered) and how the driver takes a source of it.
struct TFormatRow {
  // Lower case and without a dot, because SourceKindOfExtension compares its lowered argument with
  // this text as it stands.
  const char* extension;
  const char* commonText;
  const char* individualText;
  TFormatTypes formatTypes;
  TFormatClass graphicClass;
  // A row that leaves this out is refused by the driver even if its class is registered: "rle" and
  // "dib" load through the bitmap class but are no driver source.
  TSourceKind source = TSourceKind::NotSupported;
};

using namespace FormatText;
constexpr TFormatTypes Raster = FormatRaster;
constexpr TSourceKind Picture = TSourceKind::Picture;

// Row order is registration order, and it matters for descriptions: a row without a common text
// takes the one an earlier row of its class left. An extension may be registered only once, since
// a second row for it would make AddFormat raise during start-up.
const TFormatRow FormatTable[] = {
    {"bmp", WindowsBitmaps, None, Raster, TFormatClass::Bitmap, Picture},
    {"ico", WindowsIcons, None, Raster, TFormatClass::Icon},
    {"wmf", WindowsMetafiles, None, FormatVector, TFormatClass::Metafile},
    {"emf", WindowsMetafiles, WindowsEnhancedMetafiles, FormatVector, TFormatClass::Metafile},
    {"jpg", JpgImages, None, Raster, TFormatClass::JPEGImage, TSourceKind::JpegStream},
    {"jpeg", None, JpegImages, Raster, TFormatClass::JPEGImage, TSourceKind::JpegStream},
    {"rle", WindowsBitmaps, RunLengthBitmaps, Raster, TFormatClass::Bitmap},
    {"dib", None, DeviceIndependentBitmaps, Raster, TFormatClass::Bitmap},
    {"win", TruevisionImages, None, Raster, TFormatClass::Targa},
    {"vst", None, None, Raster, TFormatClass::Targa},
    {"vda", None, None, Raster, TFormatClass::Targa},
    {"tga", None, None, Raster, TFormatClass::Targa, Picture},
    {"icb", None, None, Raster, TFormatClass::Targa},
    {"tiff", TiffImages, MacintoshTiffImages, Raster | FormatMultiPage, TFormatClass::TIFF, Picture},
    {"tif", None, PcTifImages, Raster | FormatMultiPage, TFormatClass::TIFF, Picture},
    {"fax", None, FaxImages, Raster | FormatMultiPage, TFormatClass::TIFF},
    {"pcx", PaintbrushImages, None, Raster, TFormatClass::PCX, Picture},
    {"pcc", None, None, Raster, TFormatClass::PCX},
    {"scr", None, ScreenCaptureImages, Raster, TFormatClass::PCX},
    {"rpf", AliasImages, None, Raster, TFormatClass::RLA},
    {"rla", None, None, Raster, TFormatClass::RLA},
    {"sgi", SgiImages, SgiTrueColorImages, Raster, TFormatClass::SGI},
    {"rgba", None, SgiAlphaImages, Raster, TFormatClass::SGI},
    {"rgb", None, SgiTrueColorImages, Raster, TFormatClass::SGI},
    {"bw", None, SgiBlackWhiteImages, Raster, TFormatClass::SGI},
    {"psd", PhotoshopImages, None, Raster | FormatLayered, TFormatClass::PSD, Picture},
    {"pdd", None, None, Raster | FormatLayered, TFormatClass::PSD},
    {"ppm", PortableMapImages, PortablePixelMapImages, Raster, TFormatClass::PPM},
    {"pgm", None, PortableGrayMapImages, Raster, TFormatClass::PPM},
    {"pbm", None, PortableBitmapImages, Raster, TFormatClass::PPM},
    {"cel", AutodeskImages, None, Raster, TFormatClass::Autodesk},
    {"pic", AutodeskImages, None, Raster, TFormatClass::Autodesk},
    {"pcd", PhotoCdImages, None, Raster, TFormatClass::PCD},
    {"gif", CompuServeImages, None, Raster | FormatMultiPage | FormatAnimated, TFormatClass::GIF},
    {"cut", DrHaloImages, None, Raster, TFormatClass::CUT},
    {"psp", PaintshopProImages, None, FormatVector | FormatRaster, TFormatClass::PSP},
    {"png", PortableNetworkGraphicImages, None, Raster, TFormatClass::PNG, Picture},
    {"jpe", None, None, 0, TFormatClass::None, TSourceKind::JpegStream},
    {"jfif", None, None, 0, TFormatClass::None, TSourceKind::JpegStream},
    {"mpg", None, None, 0, TFormatClass::None, TSourceKind::Mpeg2Video},
    {"mp4", None, None, 0, TFormatClass::None, TSourceKind::Mpeg4Video},
};

// Classes removed whole at shutdown, in order; then "rle" and "dib" of the
// bitmap class, then the PNG class.
const TFormatClass ShutdownClasses[] = {
    TFormatClass::PSP, TFormatClass::PSD,      TFormatClass::Targa, TFormatClass::TIFF,
    TFormatClass::SGI, TFormatClass::PCX,      TFormatClass::Autodesk, TFormatClass::PCD,
    TFormatClass::PPM, TFormatClass::CUT,      TFormatClass::GIF,   TFormatClass::RLA,
};

// Owns the list through a raw pointer: set by EnsureFormatsRegistered, deleted and set back to
// null by UnregisterFormats.
TFileFormatList* processRegistry = nullptr;

}  // namespace

// Scans every row, including those of class None, so "jfif" gives JpegStream although it is never
// registered.
TSourceKind SourceKindOfExtension(const std::string& extension) {
  // Strips one leading dot at most, then lowers the case: ".PNG" becomes "png" and matches, while
  // "..png" becomes ".png" and matches no row.
  const std::string wanted = LowerCaseAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
  for (const TFormatRow& row : FormatTable)
    if (wanted == row.extension) return row.source;
  return TSourceKind::NotSupported;
}

// Hands out the address of each reader's own class object. The list tells classes apart by
// address, so a slot must give the same object at registration and at removal.
const TGraphicClass* SystemFormatClass(TFormatClass slot) {
  // One line per reader class of the system; slots without a line stay unregistered.
  switch (slot) {
    case TFormatClass::Bitmap: return &TBmpGraphic::GraphicClass;
    case TFormatClass::Targa: return &TTargaGraphic::GraphicClass;
    case TFormatClass::PCX: return &TPCXGraphic::GraphicClass;
    case TFormatClass::TIFF: return &TTIFFGraphic::GraphicClass;
    case TFormatClass::PSD: return &TPSDGraphic::GraphicClass;
    case TFormatClass::PNG: return &TPNGGraphic::GraphicClass;
    // Null makes start-up skip the slot's rows and shutdown skip its removal, so "gif" or "ico"
    // stay out of the list.
    default: return nullptr;
  }
}

TFileFormatList::~TFileFormatList() { RemoveAll(); }

void TFileFormatList::AddFormat(const std::string& extension, const std::string& commonDescription,
                                const std::string& individualDescription, TFormatTypes formatTypes,
                                const TGraphicClass& graphicClass) {
  if (extension.empty()) return;
  // The lookup ignores case, so "BMP" after "bmp" also counts as a duplicate. The check comes
  // before any change, which leaves the list as it was when this raises.
  if (IndexOfExtension(extension) >= 0)
    throw EInvalidGraphic("Attempt to register " + extension + " files twice.");
  int classIndex = IndexOfClass(graphicClass);
  auto extensionEntry = std::make_unique<TExtensionEntry>();
  extensionEntry->ExtText = LowerCaseAscii(extension);
  extensionEntry->IndividualText = individualDescription;
  extensionEntry->FormatTypes = formatTypes;
  TClassEntry* classEntry;
  if (classIndex < 0) {
    auto created = std::make_unique<TClassEntry>();
    created->ClassRef = &graphicClass;
    classEntry = created.get();
    // Room in both vectors is made before the first push_back. A failed allocation here therefore
    // leaves no class entry without an extension, and the later push_backs need no new memory.
    classes_.reserve(classes_.size() + 1);
    extensions_.reserve(extensions_.size() + 1);
    classes_.push_back(std::move(created));
  } else {
    classEntry = classes_[classIndex].get();
    extensions_.reserve(extensions_.size() + 1);
  }
  // The latest non-empty common text wins for the class; an empty one keeps what is there. It is
  // set before the description is chosen below, so the row that brings the text can use it too.
  if (!commonDescription.empty()) classEntry->CommonText = commonDescription;
  ++classEntry->UseCount;
  extensionEntry->ClassReference = classEntry;
  const std::string& description = individualDescription.empty() ? classEntry->CommonText : individualDescription;
  // A copy, because extensionEntry is empty once it has been moved into the list. The description
  // reference stays valid: it names either the caller's string or a class entry on the heap, which
  // the move does not touch.
  std::string registered = extensionEntry->ExtText;
  extensions_.push_back(std::move(extensionEntry));
  TPicture::RegisterFileFormat(registered, description, graphicClass);
}

void TFileFormatList::RemoveClassEntry(TClassEntry* entry) {
  // Saved first, because erasing the entry from classes_ destroys it and its ClassRef with it.
  const TGraphicClass* graphicClass = entry->ClassRef;
  std::erase_if(classes_, [&](const std::unique_ptr<TClassEntry>& candidate) { return candidate.get() == entry; });
  TPicture::UnregisterGraphicClass(*graphicClass);
}

// With an extension given, the class comes from the entry found and the graphicClass argument is
// not consulted; only the other branch looks the class up by it.
void TFileFormatList::RemoveFormat(const std::string& extension, const TGraphicClass& graphicClass) {
  if (!extension.empty()) {
    int index = IndexOfExtension(extension);
    if (index < 0) return;
    TClassEntry* classEntry = extensions_[index]->ClassReference;
    // Dropping the last extension removes the class: with "bmp", "rle" and "dib" the count goes 3,
    // 2, 1, and the class goes at 0. RemoveClassEntry leaves extensions_ alone, so index still
    // fits the erase below, which does not follow the entry's pointer to its class.
    if (--classEntry->UseCount == 0) RemoveClassEntry(classEntry);
    extensions_.erase(extensions_.begin() + index);
    return;
  }
  int classIndex = IndexOfClass(graphicClass);
  if (classIndex < 0) return;
  TClassEntry* classEntry = classes_[classIndex].get();
  // Runs from the back, because an erase shifts only the entries behind it, which have already
  // been visited. It stops early once the use count shows that no extension of the class is left.
  for (int index = static_cast<int>(extensions_.size()) - 1; index >= 0 && classEntry->UseCount > 0; --index) {
    if (extensions_[index]->ClassReference != classEntry) continue;
    --classEntry->UseCount;
    extensions_.erase(extensions_.begin() + index);
  }
  RemoveClassEntry(classEntry);
}

// Lowers only the argument, since AddFormat stores the entries in lower case. The index holds only
// until the next addition or removal.
int TFileFormatList::IndexOfExtension(const std::string& extension) const {
  if (extension.empty()) return -1;
  std::string wanted = LowerCaseAscii(extension);
  for (std::size_t index = 0; index < extensions_.size(); ++index)
    if (extensions_[index]->ExtText == wanted) return static_cast<int>(index);
  return -1;
}

int TFileFormatList::IndexOfClass(const TGraphicClass& graphicClass) const {
  for (std::size_t index = 0; index < classes_.size(); ++index)
    if (classes_[index]->ClassRef == &graphicClass) return static_cast<int>(index);
  return -1;
}

void TFileFormatList::ListExtensions(std::vector<std::string>& list) const {
  list.clear();
  for (const auto& entry : extensions_) list.push_back(entry->ExtText);
}

void TFileFormatList::RemoveAll() {
  // TPicture is told once per class rather than per extension, and while the class entries still
  // exist to name them. On an emptied list the whole method does nothing, so the destructor may
  // run it again.
  for (const auto& entry : classes_) TPicture::UnregisterGraphicClass(*entry->ClassRef);
  extensions_.clear();
  classes_.clear();
}

void RegisterStartupFormats(TFileFormatList& list, TFormatClassResolver resolver) {
  for (const TFormatRow& row : FormatTable) {
    // These rows serve the driver's lookup only, so the resolver is not asked about them.
    if (row.graphicClass == TFormatClass::None) continue;
    const TGraphicClass* graphicClass = resolver(row.graphicClass);
    if (graphicClass != nullptr)
      list.AddFormat(row.extension, row.commonText, row.individualText, row.formatTypes, *graphicClass);
  }
}

void RemoveShutdownFormats(TFileFormatList& list, TFormatClassResolver resolver) {
  for (TFormatClass slot : ShutdownClasses)
    if (const TGraphicClass* graphicClass = resolver(slot)) list.RemoveFormat("", *graphicClass);
  // Only two extensions go here, so "bmp" keeps the bitmap class registered, with a use count of
  // 1, until the list's destructor runs RemoveAll.
  if (const TGraphicClass* bitmapClass = resolver(TFormatClass::Bitmap)) {
    list.RemoveFormat("rle", *bitmapClass);
    list.RemoveFormat("dib", *bitmapClass);
  }
  if (const TGraphicClass* pngClass = resolver(TFormatClass::PNG)) list.RemoveFormat("", *pngClass);
}

void EnsureFormatsRegistered() {
  // A function's static is set up once, whichever thread comes first.
  static const bool registered = [] {
    // If registering raises, the unique_ptr destroys the half-filled list, whose destructor takes
    // its classes back out of TPicture. The static then stays unset, and the next call tries
    // again.
    auto registry = std::make_unique<TFileFormatList>();
    RegisterStartupFormats(*registry);
    // Published only after every row is in, so FileFormatList never returns a partly filled list.
    // Since the static runs once, a call after UnregisterFormats does not build a new list.
    processRegistry = registry.release();
    std::atexit(UnregisterFormats);
    return true;
  }();
  (void)registered;
}

void UnregisterFormats() {
  TFileFormatList* registry = processRegistry;
  // Covers the run at exit after an earlier explicit call: the second one finds null and returns.
  if (registry == nullptr) return;
  // Cleared before the removals start, so FileFormatList already returns null while the list is
  // being taken apart.
  processRegistry = nullptr;
  RemoveShutdownFormats(*registry);
  delete registry;
}

// The caller borrows the list; the pointer must not be used after UnregisterFormats, which deletes
// it.
TFileFormatList* FileFormatList() { return processRegistry; }
