// On Windows the writer declares the ANSI code page's character set; the Windows
// test stage runs in the Western code page, Windows-1252.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dicom/dicom_test_support.h"
#include "platform/code_page.h"

namespace {

using dicom_test::Bytes;
using dicom_test::FindElement;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;

class DeclaredCharacterSetWindows : public dicom_test::TDicomWriterTest {};

TEST_F(DeclaredCharacterSetWindows, NonAsciiTextDeclaresTheWesternCodePage) {
  ASSERT_EQ(AnsiCodePageName(), "CP1252");
  const Bytes stream(100, 0x42);
  for (bool video : {false, true}) {
    TDcmConvertData record = video ? MakeVideoRecord(stream) : MakeStillRecord(stream);
    record.InstitutionName = "Klinik in K\xF6ln";
    const auto elements = SaveAndParse(record);
    const auto* declared = FindElement(elements, 0x0008, 0x0005);
    ASSERT_NE(declared, nullptr) << video;
    EXPECT_EQ(declared->Text(), "ISO_IR 100") << video;
    const auto* institution = FindElement(elements, 0x0008, 0x0080);
    ASSERT_NE(institution, nullptr);
    EXPECT_EQ(institution->Text(), "Klinik in K\xF6ln");
  }
}

}  // namespace
