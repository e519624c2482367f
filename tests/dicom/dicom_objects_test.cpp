/*
 * Checks the tables that describe DICOM objects and value representations, and the data set
 * composed from them. Most tests read the static rows directly: what happens to an empty value,
 * the order of tags, and which object a SOP class selects. One test goes further and runs
 * ComposeDicomDataSet on still and video records to see a writer setting take effect. These are
 * plain tests without the log and settings fixture, so the one that changes a global setting saves
 * and restores it itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dicom/dataset_composer.h"
#include "dicom/dicom_objects.h"
#include "dicom/dicom_uids.h"
#include "dicom/uid_generator.h"
#include "dicom/value_representation.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using TTag = std::pair<std::uint16_t, std::uint16_t>;

const Bytes Stream(64, 0x42);

// Gives the first row with that tag, or null when the object has none, so callers assert on the
// result before reading it. The pointer refers into the object's own rows.
const TObjectRow* FindRow(const TDicomObject& object, TTag tag) {
  for (const TObjectRow& row : object.rows)
    if (row.group == tag.first && row.element == tag.second) return &row;
  return nullptr;
}

std::vector<const TDicomObject*> AllObjects() {
  return {&SecondaryCaptureObject(), &OphthalmicPhotographyObject(), &VideoPhotographicObject()};
}

// A missing row ends the test at once, because the next line reads through the pointer; a wrong
// policy is only recorded and the loop goes on. The ophthalmic object is not held to these lists.
TEST(DicomObjects, TheDocumentsTextsAreKeptEmptyInTheObjectsThatLeaveThemFree) {
  const std::vector<TTag> kept = {{0x0008, 0x0050}, {0x0008, 0x0090}, {0x0010, 0x0021},
                                  {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x0020},
                                  {0x0020, 0x0060}, {0x0020, 0x0062}, {0x0028, 0x0301},
                                  // type 2 in the patient, study and series modules
                                  {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0010, 0x0010}, {0x0010, 0x0020},
                                  {0x0020, 0x0010}, {0x0020, 0x0011}};
  // These tags must have a row too. Dropped concerns the case of an empty value, not the absence
  // of the tag from the table.
  const std::vector<TTag> dropped = {{0x0008, 0x1030}, {0x0008, 0x0060}, {0x0008, 0x0021}, {0x0020, 0x0012}};
  for (const TDicomObject* object : {&SecondaryCaptureObject(), &VideoPhotographicObject()}) {
    for (const TTag& tag : kept) {
      const TObjectRow* row = FindRow(*object, tag);
      ASSERT_NE(row, nullptr) << object->name << std::hex << " " << tag.first << "," << tag.second;
      EXPECT_EQ(row->whenEmpty, TWhenEmpty::Kept) << object->name << std::hex << " " << tag.first << "," << tag.second;
    }
    for (const TTag& tag : dropped) {
      const TObjectRow* row = FindRow(*object, tag);
      ASSERT_NE(row, nullptr) << object->name;
      EXPECT_EQ(row->whenEmpty, TWhenEmpty::Dropped) << object->name << std::hex << " " << tag.first << "," << tag.second;
    }
  }
}

// Tags ascend through each table (the items of a sequence are not rows of it),
// and every group opens with its length row.
TEST(DicomObjects, RowsAscendAndEachGroupOpensWithItsLength) {
  for (const TDicomObject* object : AllObjects()) {
    std::uint32_t previous = 0;
    std::uint16_t openGroup = 0;
    for (const TObjectRow& row : object->rows) {
      // Group in the high half, element in the low: (0010,0021) becomes 0x00100021. Plain number
      // order is then tag order, and the strict comparison below also rejects a tag listed twice.
      const std::uint32_t tag = (static_cast<std::uint32_t>(row.group) << 16) | row.element;
      EXPECT_GT(tag, previous) << object->name << std::hex << " " << tag;
      // A change of group marks its first row, which must be element 0000 with VR UL. Starting
      // from group 0 makes the very first row count as a change.
      if (row.group != openGroup) {
        EXPECT_EQ(row.element, 0x0000) << object->name << std::hex << " group " << row.group;
        EXPECT_EQ(row.vr, TVr::UL) << object->name;
        openGroup = row.group;
      }
      previous = tag;
    }
    // An empty table has no last row to look at, so this has to stop the test. Pixel Data
    // (7FE0,0010) must close every object.
    ASSERT_FALSE(object->rows.empty());
    EXPECT_EQ(object->rows.back().group, 0x7FE0) << object->name;
    EXPECT_EQ(object->rows.back().element, 0x0010) << object->name;
  }
}

TEST(DicomObjects, TheRecordsSopClassChoosesTheObject) {
  TDcmConvertData record = MakeStillRecord(Stream);
  // Addresses are compared, so the lookup must return the shared object itself and not an equal
  // copy.
  EXPECT_EQ(&DicomObjectFor(record), &SecondaryCaptureObject());
  record.SOPClassUID = OphthalmicPhotography16BitSopClassUid;
  EXPECT_EQ(&DicomObjectFor(record), &OphthalmicPhotographyObject());
  // A UID may arrive padded with a blank to an even length; the lookup must still recognise it.
  const std::string trailingBlank = std::string(OphthalmicPhotography8BitSopClassUid) + " ";
  record.SOPClassUID = trailingBlank;
  EXPECT_EQ(&DicomObjectFor(record), &OphthalmicPhotographyObject());
  record.SOPClassUID = VideoPhotographicSopClassUid;
  EXPECT_EQ(&DicomObjectFor(record), &VideoPhotographicObject());
  // A UID that matches no special object falls back to secondary capture, as does the record's
  // initial state above.
  record.SOPClassUID = "1.2.3";
  EXPECT_EQ(&DicomObjectFor(record), &SecondaryCaptureObject());
}

// The empty Issuer of Patient ID is one row's value source, following the setting.
TEST(DicomObjects, EmptyIssuerOfPatientIdFollowsTheSetting) {
  const bool saved = DcmWriteNullPIID;
  for (const bool writeNull : {true, false}) {
    DcmWriteNullPIID = writeNull;
    for (const bool video : {false, true}) {
      TDcmConvertData record = video ? MakeVideoRecord(Stream) : MakeStillRecord(Stream);
      std::string path = "x.dcm";
      const TDcmMetaData table = ComposeDicomDataSet(record, path, MakeUidRoot("1.2.999"), "20261214.1.");
      // Row numbers start at 0, so -1 can stand for "no such row".
      int found = -1;
      for (int row = 0; row < table.RowCount; ++row)
        if (table.Groups[row] == 0x0010 && table.Elements[row] == 0x0021) found = row;
      // With the setting on, the row must be present, empty and flagged KeepEmpty; with it off,
      // the row must be missing from the table altogether.
      if (writeNull) {
        ASSERT_GE(found, 0) << video;
        EXPECT_TRUE(table.KeepEmpty[found]);
        EXPECT_EQ(table.Values[found], "");
      } else {
        EXPECT_EQ(found, -1) << video;
      }
    }
  }
  DcmWriteNullPIID = saved;
}

TEST(ValueRepresentations, EachIsFoundByItsNameAndPadsAsItsKindAsks) {
  // Walks the enumeration by number, which relies on its values running without gaps from 0 and on
  // US being the last. A VR added behind US would not be visited.
  for (int index = 0; index <= static_cast<int>(TVr::US); ++index) {
    const TVr vr = static_cast<TVr>(index);
    const TVrFacts& facts = FactsOf(vr);
    ASSERT_EQ(facts.name.size(), 2u);
    EXPECT_EQ(VrNamed(facts.name), vr) << facts.name;
    // What readers are told of a VR's length agrees with how the writer writes it.
    EXPECT_EQ(HasLongLengthForm(facts.name), facts.lengthForm == TLengthForm::Long) << facts.name;
    // Binary kinds are left out of these two checks. Text kinds use the 16-bit length and pad with
    // a blank, except UI, which pads with a zero byte.
    if (facts.repertoire != TRepertoire::Binary) {
      EXPECT_EQ(facts.lengthForm, TLengthForm::Short) << facts.name;
      EXPECT_EQ(facts.padding, facts.name == "UI" ? 0x00 : ' ') << facts.name;
    }
  }
  EXPECT_EQ(FactsOf(TVr::OB).lengthForm, TLengthForm::Long);
  EXPECT_EQ(FactsOf(TVr::SQ).lengthForm, TLengthForm::Long);
  EXPECT_EQ(FactsOf(TVr::PN).repertoire, TRepertoire::Extended);
  EXPECT_EQ(FactsOf(TVr::CS).repertoire, TRepertoire::Default);
  for (const char* name : {"UT", "UN", "OD", "UV"}) EXPECT_TRUE(HasLongLengthForm(name)) << name;
  // LT is a text VR like UT but keeps the short length form.
  EXPECT_FALSE(HasLongLengthForm("LT"));
  // An unknown pair of letters and a name of the wrong length both give an empty result instead of
  // some default VR.
  EXPECT_FALSE(VrNamed("XX").has_value());
  EXPECT_FALSE(VrNamed("L").has_value());
}

}  // namespace
