// The Specific Character Set the writer declares by itself when the settings
// name none, and the defined terms of the code pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dicom/character_set_term.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"
#include "platform/code_page.h"

namespace {

using dicom_test::Bytes;
using dicom_test::FindElement;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using dicom_test::TParsedElement;
using TElements = std::vector<TParsedElement>;

// The payload bytes are not checked by these tests, which look only at the elements around them.
// The still and the video record share it.
const Bytes Stream(100, 0x42);

class DeclaredCharacterSet : public dicom_test::TDicomWriterTest {};

// The placeholder tells a missing element from one with an empty value, and spares the callers a
// null check.
std::string TextOf(const TElements& elements, std::uint16_t group, std::uint16_t element) {
  const TParsedElement* found = FindElement(elements, group, element);
  return found == nullptr ? "<absent>" : found->Text();
}

// The group length of 0008 covers exactly the elements up to the patient group.
void ExpectIdentifyingGroupLengthHolds(const TElements& elements) {
  const TParsedElement* length = FindElement(elements, 0x0008, 0x0000);
  const TParsedElement* next = FindElement(elements, 0x0010, 0x0000);
  ASSERT_NE(length, nullptr);
  ASSERT_NE(next, nullptr);
  // The length counts from the end of its own four-byte value to the start of group 0010. With the
  // value at offset 200 and the next group at 500 it must be 500 - 204 = 296. An element inserted
  // without being counted would break this equation.
  EXPECT_EQ(length->U32(), next->offset - (length->valueOffset + 4));
}

TEST_F(DeclaredCharacterSet, NonAsciiTextDeclaresTheProcessCodePage) {
  // The tests run in the C locale, whose texts count as UTF-8.
  ASSERT_EQ(AnsiCodePageName(), "UTF-8");
  // Still and video records are both saved, so that the declaration is checked for each kind of
  // file.
  for (bool video : {false, true}) {
    TDcmConvertData record = video ? MakeVideoRecord(Stream) : MakeStillRecord(Stream);
    record.PatientName = "M\xC3\xBCller^Zo\xC3\xAB";
    const TElements elements = SaveAndParse(record);
    EXPECT_EQ(TextOf(elements, 0x0008, 0x0005), "ISO_IR 192") << video;
    // Right after the group length, ahead of every other element of the group.
    ASSERT_GE(elements.size(), 9u);
    // FindElement returns a pointer into the vector, so subtracting its start gives the index, and
    // the entry before it is the element written just ahead.
    const auto at = static_cast<std::size_t>(FindElement(elements, 0x0008, 0x0005) - elements.data());
    EXPECT_EQ(elements[at - 1].group, 0x0008);
    EXPECT_EQ(elements[at - 1].element, 0x0000);
    ExpectIdentifyingGroupLengthHolds(elements);
    EXPECT_EQ(TextOf(elements, 0x0010, 0x0010), "M\xC3\xBCller^Zo\xC3\xAB");
  }
}

TEST_F(DeclaredCharacterSet, AnyWrittenTextCounts) {
  TDcmConvertData record = MakeStillRecord(Stream);
  // The patient name is not what matters: one non-ASCII letter in another text that is written is
  // enough to declare the set.
  record.InstitutionName = "Klinik K\xC3\xB6ln";
  EXPECT_EQ(TextOf(SaveAndParse(record), 0x0008, 0x0005), "ISO_IR 192");
}

TEST_F(DeclaredCharacterSet, AsciiFilesStayAsTheyWere) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.PatientName = "Muller^Zoe";
  Bytes file;
  const TElements elements = SaveAndParse(record, &file);
  // For pure ASCII the element is left out altogether, not written empty, and the group length
  // must fit without it.
  EXPECT_EQ(FindElement(elements, 0x0008, 0x0005), nullptr);
  ExpectIdentifyingGroupLengthHolds(elements);
}

TEST_F(DeclaredCharacterSet, ConfiguredSetIsNeverReplaced) {
  DcmCharacterSet = "ISO_IR 100";
  TDcmConvertData record = MakeStillRecord(Stream);
  // The byte FC is a u with umlaut in Latin-1 and is not valid UTF-8 on its own. The configured
  // term must stand even though the text holds a non-ASCII byte.
  record.PatientName = "M\xFCller";
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0005), "ISO_IR 100");
  int count = 0;
  // Each comparison adds 0 or 1. Counting shows a second, automatic element, which a search for
  // the first match would miss.
  for (const TParsedElement& parsed : elements) count += parsed.group == 0x0008 && parsed.element == 0x0005;
  EXPECT_EQ(count, 1);
}

TEST(CharacterSetTerm, DefinedTermsOfTheCodePages) {
  struct TCase {
    const char* codePage;
    const char* term;
  };
  // An empty term means that the code page has none to declare. "utf8" shows that case and dash do
  // not matter for that name. ISO-8859-10 must give nothing, which guards against matching only
  // the start of the name and taking it for ISO-8859-1.
  for (const TCase& row : {TCase{"UTF-8", "ISO_IR 192"}, TCase{"utf8", "ISO_IR 192"}, TCase{"ISO-8859-1", "ISO_IR 100"},
                           TCase{"CP1252", "ISO_IR 100"}, TCase{"windows-1252", "ISO_IR 100"},
                           TCase{"ISO-8859-2", "ISO_IR 101"}, TCase{"ISO-8859-3", "ISO_IR 109"},
                           TCase{"ISO-8859-4", "ISO_IR 110"}, TCase{"ISO-8859-5", "ISO_IR 144"},
                           TCase{"ISO-8859-6", "ISO_IR 127"}, TCase{"ISO-8859-7", "ISO_IR 126"},
                           TCase{"ISO-8859-8", "ISO_IR 138"}, TCase{"ISO-8859-9", "ISO_IR 148"},
                           TCase{"ISO-8859-15", "ISO_IR 203"}, TCase{"TIS-620", "ISO_IR 166"},
                           TCase{"GB18030", "GB18030"}, TCase{"GBK", "GBK"}, TCase{"SHIFT_JIS", ""},
                           TCase{"EUC-KR", ""}, TCase{"BIG5", ""}, TCase{"CP1251", ""}, TCase{"KOI8-R", ""},
                           TCase{"ISO-8859-10", ""}, TCase{"", ""}}) {
    EXPECT_EQ(CharacterSetTermForCodePage(row.codePage), row.term) << row.codePage;
  }
}

TEST(CharacterSetTerm, NonAsciiBytes) {
  // 7F is the last ASCII byte and 80 the first one beyond it, so these two cases pin the boundary.
  EXPECT_FALSE(HoldsNonAsciiByte("plain ASCII ~\x7F"));
  EXPECT_TRUE(HoldsNonAsciiByte("\x80"));
  // The byte stands at the end, so the whole text has to be searched. Where char is signed, FF is
  // a negative value, and a plain comparison with 7F would miss it.
  EXPECT_TRUE(HoldsNonAsciiByte("abc\xFF"));
  EXPECT_FALSE(HoldsNonAsciiByte(""));
}

}  // namespace
