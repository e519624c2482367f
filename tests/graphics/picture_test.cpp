/*
 * Exercises the table through which TPicture turns a file's extension into a graphic class. The
 * tests register three small graphic classes under made-up extensions, load one-byte files through
 * a TPicture and look at the class, width or error that comes out. Registrations are made by
 * static calls and outlast the TPicture objects, so the fixture takes them out after each test.
 * Which class descends from which is told by the parent pointers in the TGraphicClass records, not
 * by C++ inheritance.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "graphics/picture.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Test graphics: the first byte of a file becomes the width; a file starting
// with 0 is refused.
class TFirstGraphic : public TBitmap {
 public:
  static const TGraphicClass GraphicClass;
  const TGraphicClass& ClassType() const override { return GraphicClass; }
  // The size is set only once the byte is accepted. On an empty file ReadBuffer throws EReadError
  // before the width is looked at, which FailedLoadKeepsThePreviousGraphic relies on.
  void LoadFromStream(TStream& stream) override {
    std::uint8_t width = 0;
    stream.ReadBuffer(&width, 1);
    if (width == 0) throw EInvalidGraphic("refused");
    SetSize(width, 1);
  }
};
class TSecondGraphic : public TFirstGraphic {
 public:
  static const TGraphicClass GraphicClass;
  const TGraphicClass& ClassType() const override { return GraphicClass; }
};
class TThirdGraphic : public TFirstGraphic {
 public:
  static const TGraphicClass GraphicClass;
  const TGraphicClass& ClassType() const override { return GraphicClass; }
};
const TGraphicClass TFirstGraphic::GraphicClass{"TFirstGraphic", &TBitmap::GraphicClass,
                                                [] { return std::unique_ptr<TGraphic>(new TFirstGraphic); }};
const TGraphicClass TSecondGraphic::GraphicClass{"TSecondGraphic", &TFirstGraphic::GraphicClass,
                                                 [] { return std::unique_ptr<TGraphic>(new TSecondGraphic); }};
// The record names TBitmap as parent although the C++ base is TFirstGraphic, so zq6 stays
// registered when TFirstGraphic is removed.
const TGraphicClass TThirdGraphic::GraphicClass{"TThirdGraphic", &TBitmap::GraphicClass,
                                                [] { return std::unique_ptr<TGraphic>(new TThirdGraphic); }};

class PictureTest : public testing::Test {
 protected:
  // Removing TFirstGraphic takes TSecondGraphic with it, because its record descends from it;
  // TThirdGraphic needs a call of its own.
  void TearDown() override {
    TPicture::UnregisterGraphicClass(TFirstGraphic::GraphicClass);
    TPicture::UnregisterGraphicClass(TThirdGraphic::GraphicClass);
  }
  std::string File(const std::string& name, std::uint8_t firstByte) {
    WriteFileBytes(folder_ / name, {firstByte});
    return (folder_ / name).string();
  }
  TempDir folder_;
};

TEST_F(PictureTest, DispatchIgnoresCaseAndPrefersTheLatestRegistration) {
  TPicture::RegisterFileFormat("zq1", "first", TFirstGraphic::GraphicClass);
  // A leading dot and capitals still name the extension zq1, so this entry competes with the one
  // above and wins by being newer.
  TPicture::RegisterFileFormat(".ZQ1", "second", TSecondGraphic::GraphicClass);
  TPicture picture;
  picture.LoadFromFile(File("a.Zq1", 7));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(&picture.Graphic()->ClassType(), &TSecondGraphic::GraphicClass);
  EXPECT_EQ(picture.Width(), 7);
  auto entry = TPicture::FindFileFormat("zQ1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->description, "second");
  EXPECT_EQ(entry->extension, "zq1");
}

TEST_F(PictureTest, ExtensionComesFromTheLastDotOfTheFileNamePart) {
  TPicture::RegisterFileFormat("zq2", "", TFirstGraphic::GraphicClass);
  // The folder carries a registered extension and the file has none: a search for the last dot of
  // the whole path would pick zq2 and load the file.
  std::filesystem::create_directory(folder_ / "dir.zq2");
  WriteFileBytes(folder_ / "dir.zq2" / "plain", {3});
  TPicture picture;
  try {
    picture.LoadFromFile((folder_ / "dir.zq2" / "plain").string());
    FAIL();
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Unknown picture file extension (.)");
  }
  picture.LoadFromFile(File("x.png.ZQ2", 4));
  EXPECT_EQ(picture.Width(), 4);
  try {
    picture.LoadFromFile(File("x.ZQ2.Other", 4));
    FAIL();
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Unknown picture file extension (.other)");
  }
  // The refused name left the picture loaded from x.png.ZQ2 in place.
  EXPECT_EQ(picture.Width(), 4);
}

TEST_F(PictureTest, FailedLoadKeepsThePreviousGraphic) {
  TPicture::RegisterFileFormat("zq3", "", TFirstGraphic::GraphicClass);
  TPicture picture;
  picture.LoadFromFile(File("good.zq3", 9));
  // Comparing the pointer shows that the very same object survives, not just a picture of equal
  // size.
  TGraphic* previous = picture.Graphic();
  EXPECT_THROW(picture.LoadFromFile(File("bad.zq3", 0)), EInvalidGraphic);
  EXPECT_EQ(picture.Graphic(), previous);
  EXPECT_EQ(picture.Width(), 9);
  // An empty file fails with the stream's read error.
  WriteFileBytes(folder_ / "empty.zq3", {});
  EXPECT_THROW(picture.LoadFromFile((folder_ / "empty.zq3").string()), EReadError);
  EXPECT_THROW(picture.LoadFromFile((folder_ / "missing.zq3").string()), Exception);
  EXPECT_EQ(picture.Graphic(), previous);
}

TEST_F(PictureTest, UnregisteringAClassRemovesItsDerivedClasses) {
  TPicture::RegisterFileFormat("zq4", "", TFirstGraphic::GraphicClass);
  TPicture::RegisterFileFormat("zq5", "", TSecondGraphic::GraphicClass);
  TPicture::RegisterFileFormat("zq6", "", TThirdGraphic::GraphicClass);
  TPicture::UnregisterGraphicClass(TFirstGraphic::GraphicClass);
  EXPECT_FALSE(TPicture::FindFileFormat("zq4"));
  EXPECT_FALSE(TPicture::FindFileFormat("zq5"));
  EXPECT_TRUE(TPicture::FindFileFormat("zq6"));
  TPicture::RegisterFileFormat("zq4", "", TFirstGraphic::GraphicClass);
  // Two classes now share zq4, and the newer one answers for it until it is removed.
  TPicture::RegisterFileFormat("zq4", "", TSecondGraphic::GraphicClass);
  // Removing the derived class uncovers the older registration.
  TPicture::UnregisterGraphicClass(TSecondGraphic::GraphicClass);
  auto entry = TPicture::FindFileFormat("zq4");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->graphicClass, &TFirstGraphic::GraphicClass);
}

}  // namespace
