/*
 * Checks the reading of DICOM files held in memory against files built with TDicomBytes. One
 * shared data set gets native or encapsulated pixel data appended, then goes through
 * ReadDicomFacts, which fills the facts or returns false with a reason. The same data set is also
 * cut at each possible length, to show that a damaged file ends in a result or a reason.
 */
#include "report/dicom_facts.h"

#include <gtest/gtest.h>

#include "dicom_bytes.h"

namespace {

// Leaves the pixel data to the caller, who appends it last. The 2 x 3 picture at 16 bits needs 2 *
// 3 * 2 = 12 bytes of it. (0020,0060) is present but empty ahead of (0020,0062), so the L the test
// expects has to come from the second.
TDicomBytes Photograph(const std::string& transferSyntax, bool explicitVr = true) {
  TDicomBytes file(transferSyntax, explicitVr);
  file.Text(0x0008, 0x0005, "CS", "ISO_IR 100")
      .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.77.1.5.1")
      .Text(0x0008, 0x0018, "UI", "1.2.3.4")
      .Text(0x0008, 0x0020, "DA", "20240131")
      .NestedSequence(0x0008, 0x2218)
      .Text(0x0010, 0x0010, "PN", "M\xFCller^Zo\xEB")
      .Text(0x0010, 0x0020, "LO", "P-7")
      .Text(0x0020, 0x000D, "UI", "1.2.3")
      .Text(0x0020, 0x0060, "CS", "")
      .Text(0x0020, 0x0062, "CS", "L")
      .Short(0x0028, 0x0002, 1)
      .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
      .Short(0x0028, 0x0010, 2)
      .Short(0x0028, 0x0011, 3)
      .Short(0x0028, 0x0100, 16)
      .Short(0x0028, 0x0101, 12);
  return file;
}

// Explicit and implicit VR data sets, with a nested sequence of undefined
// length on the way: every fact, the name in UTF-8 from Latin-1.
TEST(DicomFacts, ReadsWhatTheReportShows) {
  for (bool explicitVr : {true, false}) {
    TDicomBytes file = Photograph(explicitVr ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2", explicitVr);
    file.NativePixels(std::vector<std::uint8_t>(12, 7));
    TDicomFacts facts;
    std::string reason;
    ASSERT_TRUE(ReadDicomFacts(file.Bytes(), facts, reason)) << reason;
    // ISO_IR 100 is Latin-1: the byte FC turns into C3 BC and EB into C3 AB.
    EXPECT_EQ(facts.patientName, "M\xC3\xBCller^Zo\xC3\xAB");
    EXPECT_EQ(facts.patientId, "P-7");
    EXPECT_EQ(facts.laterality, "L");
    EXPECT_EQ(facts.date, "20240131");
    EXPECT_EQ(facts.sopClassUid, "1.2.840.10008.5.1.4.1.1.77.1.5.1");
    EXPECT_EQ(facts.sopInstanceUid, "1.2.3.4");
    EXPECT_EQ(facts.studyInstanceUid, "1.2.3");
    EXPECT_EQ(facts.rows, 2);
    EXPECT_EQ(facts.columns, 3);
    EXPECT_EQ(facts.bitsAllocated, 16);
    EXPECT_EQ(facts.bitsStored, 12);
    EXPECT_EQ(facts.nativePixels.size(), 12u);
    EXPECT_FALSE(facts.encapsulated);
  }
}

TEST(DicomFacts, EncapsulatedDataGivesTheFirstFramesFragments) {
  TDicomBytes file = Photograph("1.2.840.10008.1.2.4.50");
  file.Fragments({{1, 2, 3, 4}, {5, 6}});
  TDicomFacts facts;
  std::string reason;
  ASSERT_TRUE(ReadDicomFacts(file.Bytes(), facts, reason)) << reason;
  ASSERT_TRUE(facts.encapsulated);
  // The empty offset table item that the builder writes first is not counted as a fragment.
  ASSERT_EQ(facts.fragments.size(), 2u);
  EXPECT_EQ(facts.fragments[0].size(), 4u);
  EXPECT_EQ(facts.fragments[1][1], 6);
}

// Every cut of a file either reads (before the pixel data) or says why; none
// reads past the bytes (the sanitizer build watches).
TEST(DicomFacts, EveryCutReadsOrGivesItsReason) {
  TDicomBytes file = Photograph("1.2.840.10008.1.2.4.50");
  file.Fragments({{1, 2, 3, 4}});
  const std::vector<std::uint8_t>& whole = file.Bytes();
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
    TDicomFacts facts;
    std::string reason;
    if (!ReadDicomFacts(cut, facts, reason)) {
      EXPECT_FALSE(reason.empty()) << size;
    }
  }
  TDicomFacts facts;
  std::string reason;
  // 200 bytes are enough to reach past the mark's place at 128 to 131, so the reason is about the
  // missing mark and not about a short file.
  EXPECT_FALSE(ReadDicomFacts(std::vector<std::uint8_t>(200, 0), facts, reason));
  EXPECT_EQ(reason, "the file holds no DICM mark at byte 128");
}

}  // namespace
