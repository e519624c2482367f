/*
 * Checks a list that maps file extensions to graphic classes, the registrations it passes on to
 * TPicture, and the table of formats that fills it at start-up. Each test but the last few builds
 * its own TFileFormatList, adds or removes formats, then compares the list with what
 * TPicture::FindFileFormat returns. The TPicture side is shared by the whole process, so a local
 * list has to withdraw its entries when it is destroyed or they would show up in later tests.
 * Classes are told apart by the address of their TGraphicClass object.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/bmp_reader.h"
#include "image/pcx_reader.h"
#include "image/psd_reader.h"
#include "image/targa_reader.h"
#include "image/tiff_reader.h"
#include "image/format_registry.h"
#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "graphics/picture.h"

namespace {

// One test class per slot of the start-up table, so the whole table can be
// registered without the real readers.
template <int Slot>
class TSlotGraphic : public TBitmap {
 public:
  // Each instantiation has its own copy of this static, so every slot number yields a distinct
  // address and thus a distinct class.
  static const TGraphicClass GraphicClass;
  const TGraphicClass& ClassType() const override { return GraphicClass; }
};
// All slots carry the same name and the same parent, TBitmap's class; only the address and the
// factory differ. The factory hands over ownership of a new object of that very slot.
template <int Slot>
const TGraphicClass TSlotGraphic<Slot>::GraphicClass{"TSlotGraphic", &TBitmap::GraphicClass,
                                                     [] { return std::unique_ptr<TGraphic>(new TSlotGraphic<Slot>); }};

// Turns a slot number known only at run time into a template instantiation. The pack expands to
// one address per slot, so slot 3 picks the address of TSlotGraphic<3>::GraphicClass. The index is
// not checked: it must be below the length of the sequence.
template <int... Slots>
const TGraphicClass* SlotClass(int slot, std::integer_sequence<int, Slots...>) {
  const TGraphicClass* classes[] = {&TSlotGraphic<Slots>::GraphicClass...};
  return classes[slot];
}

// Passed to RegisterStartupFormats and RemoveShutdownFormats as the lookup from table class to
// graphic class. The 17 must cover every TFormatClass value used, since the value is the array
// index; 17 allows 0 to 16.
const TGraphicClass* EveryClass(TFormatClass slot) {
  return SlotClass(static_cast<int>(slot), std::make_integer_sequence<int, 17>());
}

// Slots 100 to 102 lie outside the 0 to 16 used by EveryClass, so these classes never coincide
// with one from the start-up table. Binding the references takes only addresses, so the order in
// which the class objects are initialised does not matter.
const TGraphicClass& ClassA = TSlotGraphic<100>::GraphicClass;
const TGraphicClass& ClassB = TSlotGraphic<101>::GraphicClass;
// Never added to a list: it serves as the class that lookups and removals must not find. Its
// parent is TBitmap's class, as for the other two.
const TGraphicClass& ClassDerivedFromA = TSlotGraphic<102>::GraphicClass;

// False both when the extension is unknown and when it belongs to another class, so an
// EXPECT_FALSE alone does not tell the two apart.
bool ContainerHas(const std::string& extension, const TGraphicClass& graphicClass) {
  auto entry = TPicture::FindFileFormat(extension);
  return entry && entry->graphicClass == &graphicClass;
}

TEST(FileFormatList, AddFormatKeepsUseCountsAndDescriptions) {
  TFileFormatList list;
  // An empty extension adds nothing, not even an entry for the class; the class count of 2 below
  // relies on that.
  list.AddFormat("", "ignored", "", FormatRaster, ClassA);
  EXPECT_TRUE(list.Extensions().empty());
  list.AddFormat("ZqA", "", "one", FormatRaster, ClassA);
  list.AddFormat("zqb", "Class A files", "", FormatRaster | FormatMultiPage, ClassA);
  list.AddFormat("zqc", "", "", FormatVector, ClassB);
  ASSERT_EQ(list.Classes().size(), 2u);
  EXPECT_EQ(list.Classes()[0]->UseCount, 2);
  // The common text was empty when zqa was added, and the second registration of the class filled
  // it in.
  EXPECT_EQ(list.Classes()[0]->CommonText, "Class A files");
  EXPECT_EQ(list.Classes()[1]->UseCount, 1);
  // Extensions are stored in lower case, whatever case they were registered in.
  EXPECT_EQ(list.Extensions()[0]->ExtText, "zqa");
  EXPECT_EQ(list.Extensions()[1]->FormatTypes, FormatRaster | FormatMultiPage);
  EXPECT_EQ(list.Extensions()[1]->ClassReference, list.Classes()[0].get());
  // The container gets the individual text, else the common text known by then.
  EXPECT_EQ(TPicture::FindFileFormat("zqa")->description, "one");
  EXPECT_EQ(TPicture::FindFileFormat("zqb")->description, "Class A files");
  EXPECT_EQ(TPicture::FindFileFormat("zqc")->description, "");
  EXPECT_EQ(list.IndexOfExtension("ZQB"), 1);
  EXPECT_EQ(list.IndexOfExtension(""), -1);
  EXPECT_EQ(list.IndexOfExtension("zqz"), -1);
  EXPECT_EQ(list.IndexOfClass(ClassB), 1);
  EXPECT_EQ(list.IndexOfClass(ClassDerivedFromA), -1);
}

TEST(FileFormatList, SecondRegistrationOfAnExtensionIsRefused) {
  TFileFormatList list;
  list.AddFormat("zqd", "first", "", FormatRaster, ClassA);
  try {
    list.AddFormat("ZQD", "second", "", FormatRaster, ClassB);
    // Reached only if the duplicate was accepted. The two spellings differ in case, so the
    // comparison must ignore case, while the message repeats the spelling of the caller.
    FAIL();
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Attempt to register ZQD files twice.");
  }
  // A refused call must leave no trace: ClassB was new to the list, yet no class entry for it may
  // remain, and zqd still belongs to ClassA.
  EXPECT_EQ(list.Extensions().size(), 1u);
  EXPECT_EQ(list.Classes().size(), 1u);
  EXPECT_EQ(list.Classes()[0]->CommonText, "first");
  EXPECT_TRUE(ContainerHas("zqd", ClassA));
}

TEST(FileFormatList, RemovingOneExtensionDropsTheClassWithItsLast) {
  TFileFormatList list;
  list.AddFormat("zqe", "", "", FormatRaster, ClassA);
  list.AddFormat("zqf", "", "", FormatRaster, ClassA);
  list.RemoveFormat("zqe", ClassA);
  EXPECT_EQ(list.Classes()[0]->UseCount, 1);
  // The container keeps its own registration while the class has extensions left.
  EXPECT_TRUE(ContainerHas("zqe", ClassA));
  list.RemoveFormat("missing", ClassA);
  // The last extension of ClassA takes the use count from 1 to 0. Only then is the class withdrawn
  // from the container, which also clears zqe, still registered there until now.
  list.RemoveFormat("ZQF", ClassA);
  EXPECT_TRUE(list.Classes().empty());
  EXPECT_TRUE(list.Extensions().empty());
  EXPECT_FALSE(ContainerHas("zqe", ClassA));
  EXPECT_FALSE(ContainerHas("zqf", ClassA));
}

TEST(FileFormatList, RemovingAClassTakesAllItsExtensions) {
  TFileFormatList list;
  list.AddFormat("zqg", "", "", FormatRaster, ClassA);
  list.AddFormat("zqh", "", "", FormatRaster, ClassB);
  list.AddFormat("zqi", "", "", FormatRaster, ClassA);
  // An empty extension here means the whole class, unlike in AddFormat, where it is ignored.
  list.RemoveFormat("", ClassDerivedFromA);  // not registered: nothing happens
  list.RemoveFormat("", ClassA);
  // The old entry shows that ListExtensions replaces the content of the vector instead of
  // appending to it.
  std::vector<std::string> extensions = {"stale"};
  list.ListExtensions(extensions);
  EXPECT_EQ(extensions, std::vector<std::string>{"zqh"});
  ASSERT_EQ(list.Classes().size(), 1u);
  EXPECT_FALSE(ContainerHas("zqg", ClassA));
  EXPECT_TRUE(ContainerHas("zqh", ClassB));
  list.RemoveAll();
  EXPECT_TRUE(list.Extensions().empty());
  EXPECT_FALSE(ContainerHas("zqh", ClassB));
}

TEST(FileFormatList, DestructionUnregistersEverything) {
  {
    // The inner block ends the list's life before the last check, so its destructor has to do the
    // unregistering.
    TFileFormatList list;
    list.AddFormat("zqj", "", "", FormatRaster, ClassB);
    EXPECT_TRUE(ContainerHas("zqj", ClassB));
  }
  EXPECT_FALSE(ContainerHas("zqj", ClassB));
}

TEST(StartupFormats, FullTableRegistersThirtySevenExtensionsInOrder) {
  TFileFormatList list;
  RegisterStartupFormats(list, EveryClass);
  std::vector<std::string> extensions;
  list.ListExtensions(extensions);
  const std::vector<std::string> expected = {
      "bmp", "ico", "wmf", "emf", "jpg", "jpeg", "rle", "dib", "win", "vst", "vda", "tga", "icb",
      "tiff", "tif", "fax", "pcx", "pcc", "scr", "rpf", "rla", "sgi", "rgba", "rgb", "bw",
      "psd", "pdd", "ppm", "pgm", "pbm", "cel", "pic", "pcd", "gif", "cut", "psp", "png"};
  EXPECT_EQ(extensions, expected);
  EXPECT_EQ(list.Classes().size(), 17u);
  EXPECT_EQ(TPicture::FindFileFormat("tga")->description, "Truevision images");
  EXPECT_EQ(TPicture::FindFileFormat("tif")->description, "PC TIF images");
  EXPECT_EQ(TPicture::FindFileFormat("emf")->description, "Windows enhanced meta files");
  EXPECT_EQ(TPicture::FindFileFormat("jpeg")->description, "JPEG images");
  // The types are a bit mask, compared here as plain numbers: 13 is 8 + 4 + 1, 24 is 16 + 8 and 10
  // is 8 + 2.
  EXPECT_EQ(list.Extensions()[list.IndexOfExtension("gif")]->FormatTypes, 13);
  EXPECT_EQ(list.Extensions()[list.IndexOfExtension("psp")]->FormatTypes, 24);
  EXPECT_EQ(list.Extensions()[list.IndexOfExtension("pdd")]->FormatTypes, 10);
  EXPECT_EQ(list.Extensions()[list.IndexOfExtension("fax")]->FormatTypes, 12);
  EXPECT_EQ(list.Extensions()[list.IndexOfExtension("wmf")]->FormatTypes, 16);
  const TGraphicClass* targa = EveryClass(TFormatClass::Targa);
  for (const char* name : {"TGA", "tGa", "vda"}) EXPECT_TRUE(ContainerHas(name, *targa)) << name;
  for (const char* name : {"tif", "TIFF"}) EXPECT_TRUE(ContainerHas(name, *EveryClass(TFormatClass::TIFF)));
  for (const char* name : {"pcx", "PCC", "scr"}) EXPECT_TRUE(ContainerHas(name, *EveryClass(TFormatClass::PCX)));
  // The class description arrives with the class's first row.
  EXPECT_EQ(list.Classes()[list.IndexOfClass(*EveryClass(TFormatClass::Bitmap))]->UseCount, 3);
}

TEST(StartupFormats, ShutdownRemovalLeavesThePlatformClassesAndBmp) {
  TFileFormatList list;
  RegisterStartupFormats(list, EveryClass);
  // Takes the 37 extensions down to 6. It must get the same class lookup as the registration,
  // because removal matches on the class address.
  RemoveShutdownFormats(list, EveryClass);
  std::vector<std::string> extensions;
  list.ListExtensions(extensions);
  EXPECT_EQ(extensions, (std::vector<std::string>{"bmp", "ico", "wmf", "emf", "jpg", "jpeg"}));
  EXPECT_TRUE(ContainerHas("bmp", *EveryClass(TFormatClass::Bitmap)));
  EXPECT_FALSE(ContainerHas("png", *EveryClass(TFormatClass::PNG)));
  EXPECT_FALSE(ContainerHas("tga", *EveryClass(TFormatClass::Targa)));
  // Single extensions leave the container's registration while the class stays.
  EXPECT_TRUE(ContainerHas("rle", *EveryClass(TFormatClass::Bitmap)));
  // The list has forgotten rle although the container still knows it: bmp keeps the Bitmap class
  // in use, so the class was never withdrawn.
  EXPECT_EQ(list.IndexOfExtension("rle"), -1);
}

TEST(StartupFormats, SystemRegistersOnlyItsOwnReaders) {
  EnsureFormatsRegistered();
  EnsureFormatsRegistered();  // once only
  // This is the process-wide registry, not a local list, so its registrations outlive the test.
  TFileFormatList* registry = FileFormatList();
  ASSERT_NE(registry, nullptr);
  std::vector<std::string> extensions;
  registry->ListExtensions(extensions);
  // The readers of this system, in the order of the start-up table.
  EXPECT_EQ(extensions, (std::vector<std::string>{"bmp", "rle", "dib", "win", "vst", "vda", "tga", "icb", "tiff", "tif",
                                                  "fax", "pcx", "pcc", "scr", "psd", "pdd", "png"}));
  // Every extension of the registry reaches its class through the container.
  for (const auto& entry : registry->Extensions()) {
    auto registered = TPicture::FindFileFormat(entry->ExtText);
    // An assertion that ends the test, because the next line dereferences the result.
    ASSERT_TRUE(registered) << entry->ExtText;
    EXPECT_EQ(registered->graphicClass, entry->ClassReference->ClassRef) << entry->ExtText;
  }
  auto bmp = TPicture::FindFileFormat("BMP");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->graphicClass, &TBmpGraphic::GraphicClass);
  EXPECT_EQ(bmp->description, "Windows bitmaps");
  EXPECT_EQ(TPicture::FindFileFormat("rle")->description, "Run length encoded Windows bitmaps");
  EXPECT_EQ(TPicture::FindFileFormat("dib")->description, "Device independant Windows bitmaps");
  EXPECT_EQ(TPicture::FindFileFormat("TGA")->graphicClass, &TTargaGraphic::GraphicClass);
  EXPECT_EQ(TPicture::FindFileFormat("win")->description, "Truevision images");
  EXPECT_EQ(TPicture::FindFileFormat("PCX")->graphicClass, &TPCXGraphic::GraphicClass);
  EXPECT_EQ(TPicture::FindFileFormat("scr")->description, "Word 5.x screen capture images");
  EXPECT_EQ(TPicture::FindFileFormat("TIF")->graphicClass, &TTIFFGraphic::GraphicClass);
  EXPECT_EQ(TPicture::FindFileFormat("tif")->description, "PC TIF images");
  EXPECT_EQ(TPicture::FindFileFormat("PSD")->graphicClass, &TPSDGraphic::GraphicClass);
  EXPECT_EQ(TPicture::FindFileFormat("psd")->description, "Photoshop images");
}

TEST(FormatTable, DriverTakesEachSourceByTheRowOfItsExtension) {
  struct TCase {
    const char* extension;
    TSourceKind kind;
  };
  // The extension comes with its dot and is matched as a whole, ignoring case: ".tif.x" does not
  // match as ".tif", and ".mpeg" fails although ".MPG" is known. Being registered is not enough
  // either: fax, gif and rle are in the start-up table, yet count as not supported here.
  const TCase cases[] = {
      {".BMP", TSourceKind::Picture},       {"pcx", TSourceKind::Picture},      {".Png", TSourceKind::Picture},
      {".psd", TSourceKind::Picture},       {".tGa", TSourceKind::Picture},     {".TIF", TSourceKind::Picture},
      {".JPG", TSourceKind::JpegStream},    {".jpg", TSourceKind::JpegStream},  {".MPG", TSourceKind::Mpeg2Video},
      {".mP4", TSourceKind::Mpeg4Video},    {".mpeg", TSourceKind::NotSupported},
      {".JPEG", TSourceKind::JpegStream},   {".jpe", TSourceKind::JpegStream},  {".JFif", TSourceKind::JpegStream},
      {".Tiff", TSourceKind::Picture},      {".fax", TSourceKind::NotSupported}, {".gif", TSourceKind::NotSupported},
      {".rle", TSourceKind::NotSupported},  {".", TSourceKind::NotSupported},   {"", TSourceKind::NotSupported},
      {".tif.x", TSourceKind::NotSupported},
  };
  for (const TCase& row : cases) EXPECT_EQ(SourceKindOfExtension(row.extension), row.kind) << row.extension;
}

TEST(FormatTable, DriverOnlyRowsAreNotRegisteredWithTheContainer) {
  TFileFormatList list;
  RegisterStartupFormats(list, EveryClass);
  // These three extensions have a source kind in the driver's lookup (jfif as a JPEG stream, for
  // example) but must stay out of the list, and so out of the container.
  EXPECT_EQ(list.IndexOfExtension("mpg"), -1);
  EXPECT_EQ(list.IndexOfExtension("mp4"), -1);
  EXPECT_EQ(list.IndexOfExtension("jfif"), -1);
  EXPECT_FALSE(TPicture::FindFileFormat("mpg"));
}

}  // namespace
