// The name helpers that the picture classes, the format registry and the driver
// share: one cut of the extension, one ASCII letter case.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_text.h"
#include "platform/file_system.h"

namespace {

struct TExtensionCase {
  std::string path;
  std::string extension;
};

class ExtractFileExtTest : public testing::TestWithParam<TExtensionCase> {};

// The paths are written with "/" and take the system's own delimiter here.
std::string WithDelimiter(std::string path) {
  for (char& character : path)
    if (character == '/') character = PathDelimiter();
  return path;
}

TEST_P(ExtractFileExtTest, CutsFromTheLastDotOfTheName) {
  EXPECT_EQ(ExtractFileExt(WithDelimiter(GetParam().path)), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractFileExtTest,
                         testing::Values(TExtensionCase{"picture.TIF", ".TIF"},
                                         TExtensionCase{"/data/picture.tif", ".tif"},
                                         TExtensionCase{"/data/archive.tar.GZ", ".GZ"},
                                         TExtensionCase{"/data.d/picture", ""},
                                         TExtensionCase{"/data/.tga", ".tga"},
                                         TExtensionCase{"/data/picture.", "."},
                                         TExtensionCase{"/data.d/", ""},
                                         TExtensionCase{"", ""}));

TEST(AsciiText, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(LowerCaseAscii("ABC xyz-Z_09@["), "abc xyz-z_09@[");
  EXPECT_EQ(UpperCaseAscii("abc XYZ-z_09`{"), "ABC XYZ-Z_09`{");
  // Bytes of an 8-bit code page stay, whatever the locale says about them.
  EXPECT_EQ(LowerCaseAscii("\xC9T\xC9"), "\xC9t\xC9");
  EXPECT_EQ(UpperCaseAscii("\xE9t\xE9"), "\xE9T\xE9");
}

}  // namespace
