/*
 * Checks InitXMLP1Info, which parses an XML text and copies attributes of EXEPIN and its Patient,
 * Study, Series and Image elements into the global ConvertData record, and may switch on the
 * global DebugConvert. The tests build a text, mostly through Document, call the reader and then
 * look at the record and at the captured log lines. The record keeps its values between calls, so
 * loops over cases reset what they check before each one. A table pairs each text attribute with
 * its field and byte capacity and drives the broadest test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "command/xml_p1_reader.h"
#include "command_test_support.h"

namespace {

using TFieldView = std::function<std::string_view()>;

// One row of the table. The field is a function and not a stored view, so that its length is taken
// when the row is checked, after the reader has run. The capacity is in bytes.
struct TTextAttribute {
  const char* element;
  const char* attribute;
  std::size_t capacity;
  TFieldView field;
};

// Every text attribute of the first document with the field and capacity it fills.
std::vector<TTextAttribute> TextAttributes() {
  // The lambdas outlive this function. They stay valid because data refers to the global record;
  // capturing a local record instead would leave them dangling.
  TDcmConvertData& data = ConvertData;
  // Some attributes differ in name from their field, such as PatientDOB and PatientBirthDate, or
  // ModelName and ManufacturerModelName.
  return {
      {"Patient", "PatientID", 64, [&] { return data.PatientID.view(); }},
      {"Patient", "PatientIssuerID", 64, [&] { return data.IssuerOfPatientID.view(); }},
      {"Patient", "PatientName", 64, [&] { return data.PatientName.view(); }},
      {"Patient", "PatientDOB", 64, [&] { return data.PatientBirthDate.view(); }},
      {"Patient", "PatientSex", 64, [&] { return data.PatientSex.view(); }},
      {"Study", "AccessionNumber", 64, [&] { return data.AccessionNumber.view(); }},
      {"Study", "StudyInstanceUID", 128, [&] { return data.StudyInstanceUID.view(); }},
      {"Study", "StudyID", 32, [&] { return data.StudyID.view(); }},
      {"Study", "StudyDate", 32, [&] { return data.StudyDate.view(); }},
      {"Study", "StudyTime", 32, [&] { return data.StudyTime.view(); }},
      {"Study", "StudyDescription", 128, [&] { return data.StudyDescription.view(); }},
      {"Study", "ReferringPhysicianName", 64, [&] { return data.ReferringPhysicianName.view(); }},
      {"Series", "SeriesInstanceUID", 128, [&] { return data.SeriesInstanceUID.view(); }},
      {"Series", "Modality", 32, [&] { return data.Modality.view(); }},
      {"Series", "SeriesNumber", 32, [&] { return data.SeriesNumber.view(); }},
      {"Series", "SeriesDate", 32, [&] { return data.SeriesDate.view(); }},
      {"Series", "SeriesTime", 32, [&] { return data.SeriesTime.view(); }},
      {"Series", "SeriesDescription", 128, [&] { return data.SeriesDescription.view(); }},
      {"Series", "InstitutionName", 128, [&] { return data.InstitutionName.view(); }},
      {"Series", "Manufacturer", 128, [&] { return data.Manufacturer.view(); }},
      {"Series", "ModelName", 128, [&] { return data.ManufacturerModelName.view(); }},
      {"Series", "SoftwareVersions", 64, [&] { return data.SoftwareVersions.view(); }},
      {"Series", "CreatorVersionUID", 64, [&] { return data.CreatorVersionUID.view(); }},
      {"Image", "SOPInstanceUID", 128, [&] { return data.SOPInstanceUID.view(); }},
      {"Image", "ImageDate", 32, [&] { return data.ImageDate.view(); }},
      {"Image", "ImageTime", 32, [&] { return data.ImageTime.view(); }},
      {"Image", "ImageType", 128, [&] { return data.ImageType.view(); }},
      {"Image", "Laterality", 64, [&] { return data.Laterality.view(); }},
      {"Image", "ImageLaterality", 64, [&] { return data.ImageLaterality.view(); }},
      {"Image", "PdfDocTitle", 128, [&] { return data.PdfDocTitle.view(); }},
      {"Image", "BurnedInAnnotation", 32, [&] { return data.BurnedInAnnotation.view(); }},
  };
}

// A first document with one element carrying the given attribute text.
std::string Document(const std::string& element, const std::string& attributes) {
  // EXEPIN is the parent of the other elements, so its attributes go on the element itself; any
  // other element is nested inside it. The attribute text is inserted as it is, so callers must
  // escape it themselves.
  if (element == "EXEPIN") return "<XML><VAUN><EXEPIN " + attributes + "/></VAUN></XML>";
  return "<XML><VAUN><EXEPIN><" + element + " " + attributes + "/></EXEPIN></VAUN></XML>";
}

class InitXMLP1InfoTest : public TCommandTest {};

TEST_F(InitXMLP1InfoTest, EveryTextAttributeFillsItsOwnFieldUpToItsCapacity) {
  for (const auto& row : TextAttributes()) {
    InitConvertData(ConvertData);
    // Distinct per attribute and longer than any capacity, so a wrong field or a wrong cut shows.
    std::string value = std::string(row.attribute) + ":";
    while (value.size() < 200) value += static_cast<char>('a' + value.size() % 26);
    ASSERT_TRUE(InitXMLP1Info(Document(row.element, std::string(row.attribute) + "=\"" + value + "\"")));
    // The whole capacity is usable: a 64-byte field shows 64 bytes of the 200, with none given up
    // for a terminator.
    EXPECT_EQ(row.field(), value.substr(0, row.capacity)) << row.attribute;
    for (const auto& other : TextAttributes()) {
      // The image date and time fall back to the series values, so they mirror them.
      bool fallback = (std::string(other.attribute) == "ImageDate" && std::string(row.attribute) == "SeriesDate") ||
                      (std::string(other.attribute) == "ImageTime" && std::string(row.attribute) == "SeriesTime");
      // The exception holds in one direction only. A SeriesDate may show up in ImageDate, but an
      // ImageDate must leave SeriesDate empty.
      if (std::string(other.attribute) != row.attribute && !fallback) {
        EXPECT_TRUE(other.field().empty()) << row.attribute << " also filled " << other.attribute;
      }
    }
  }
}

TEST_F(InitXMLP1InfoTest, LongIdentifiersKeepTheirFirstBytes) {
  std::string patientId(70, '7');
  // Index 63 is the last byte a 64-byte field can hold and index 64 the first one dropped, so 'L'
  // must end the stored ID and 'X' must be gone. The '9' at index 127 marks the last byte of the
  // 128-byte UID in the same way.
  patientId[63] = 'L';
  patientId[64] = 'X';
  std::string studyUid(130, '1');
  studyUid[127] = '9';
  ASSERT_TRUE(InitXMLP1Info("<XML><VAUN><EXEPIN><Patient PatientID=\"" + patientId +
                            "\"/><Study StudyInstanceUID=\"" + studyUid + "\"/></EXEPIN></VAUN></XML>"));
  EXPECT_EQ(ConvertData.PatientID.view(), patientId.substr(0, 64));
  EXPECT_EQ(ConvertData.StudyInstanceUID.view(), studyUid.substr(0, 128));
}

TEST_F(InitXMLP1InfoTest, CapacityCountsBytesOfTheCodePage) {
  // Two bytes a letter: 64 bytes hold 32 letters, and an odd start cuts the last one in half.
  std::string cyrillic;
  for (int index = 0; index < 40; ++index) cyrillic += "\xD0\xAF";
  ASSERT_TRUE(InitXMLP1Info(Document("Patient", "PatientName=\"" + cyrillic + "\" PatientID=\"a" + cyrillic + "\"")));
  EXPECT_EQ(ConvertData.PatientName.view(), cyrillic.substr(0, 64));
  EXPECT_EQ(ConvertData.PatientID.view(), ("a" + cyrillic).substr(0, 64));
  // The leading "a" and 31 letters take 1 + 62 = 63 bytes. The one byte left gets the first half
  // of the next letter, so the cut goes by bytes and does not step back to a whole character.
  EXPECT_EQ(ConvertData.PatientID.view().back(), '\xD0');
}

TEST_F(InitXMLP1InfoTest, TextsAreTrimmedOfUtf16Blanks) {
  // References are resolved before trimming, so a tab or line feed written as a reference is
  // removed at the ends too. Blanks between words stay.
  struct TCase {
    std::string value;
    std::string expected;
  } cases[] = {
      {"  Doe^John  ", "Doe^John"},
      {"&#9;&#10;Doe&#13;&#x20;", "Doe"},
      {"   ", ""},
      {"", ""},
      {"Doe  John", "Doe  John"},
      {"\xC2\xA0" "Doe", "\xC2\xA0" "Doe"},  // a no-break space is no blank
  };
  for (const auto& test : cases) {
    InitConvertData(ConvertData);
    // The old value shows that an attribute that is present but blank empties the field and is not
    // skipped like an absent one.
    ConvertData.PatientName = "previous";
    ASSERT_TRUE(InitXMLP1Info(Document("Patient", "PatientName=\"" + test.value + "\"")));
    EXPECT_EQ(ConvertData.PatientName.view(), test.expected) << test.value;
  }
}

TEST_F(InitXMLP1InfoTest, ReferencesAndUtf8AreResolvedAndNarrowed) {
  // The umlauts come once as hexadecimal and decimal references and once as raw UTF-8 bytes, and
  // both ways must end as UTF-8. The literal is split before "e" because the letter would
  // otherwise be read as a further digit of the hexadecimal escape.
  ASSERT_TRUE(InitXMLP1Info(Document(
      "Patient", "PatientName=\"M&#xFC;ller &amp; S&#246;hne &lt;Jr&gt;\" PatientID=\"Gr\xC3\xBC\xC3\x9F" "e\"")));
  EXPECT_EQ(ConvertData.PatientName.view(), "M\xC3\xBCller & S\xC3\xB6hne <Jr>");
  EXPECT_EQ(ConvertData.PatientID.view(), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST_F(InitXMLP1InfoTest, InstanceNumberRules) {
  // A number that cannot be read gives 1, while an absent attribute leaves the cleared value 0.
  // Leading spaces are allowed, but a trailing space or a leading tab is not, so the text trimming
  // does not apply here. Both "0x1F" and "$1f" are hexadecimal, 16 + 15 = 31. 2147483647 is the
  // largest value that fits; 99999999999 does not fit and gives 1.
  struct TCase {
    std::string attribute;  // empty: no attribute at all
    std::int32_t expected;
  } cases[] = {
      {"InstanceNumber=\"5\"", 5},         {"InstanceNumber=\" 5\"", 5},
      {"InstanceNumber=\"5 \"", 1},        {"InstanceNumber=\"abc\"", 1},
      {"InstanceNumber=\"-3\"", -3},       {"InstanceNumber=\"0x1F\"", 31},
      {"InstanceNumber=\"$1f\"", 31},      {"InstanceNumber=\"\"", 1},
      {"InstanceNumber=\"&#9;5\"", 1},     {"InstanceNumber=\"99999999999\"", 1},
      {"InstanceNumber=\"2147483647\"", 2147483647}, {"", 0},
  };
  for (const auto& test : cases) {
    InitConvertData(ConvertData);
    ASSERT_TRUE(InitXMLP1Info(Document("Image", test.attribute)));
    EXPECT_EQ(ConvertData.InstanceNumber, test.expected) << test.attribute;
  }
}

TEST_F(InitXMLP1InfoTest, DicomTypeRules) {
  struct TCase {
    std::string attribute;
    std::int32_t expected;
  } cases[] = {{"DICOMType=\"1000\"", 1000}, {"DICOMType=\"x\"", 0}, {"DICOMType=\"7 \"", 0}, {"", 0}};
  for (const auto& test : cases) {
    InitConvertData(ConvertData);
    // The preset 42 tells an untouched field from one that was set to 0. An unreadable type gives
    // 0, not 1 as for the instance number, and an absent attribute leaves 42.
    ConvertData.DICOMType = 42;
    ASSERT_TRUE(InitXMLP1Info(Document("EXEPIN", test.attribute)));
    EXPECT_EQ(ConvertData.DICOMType, test.attribute.empty() ? 42 : test.expected) << test.attribute;
  }
}

TEST_F(InitXMLP1InfoTest, OnlyExactlyOneSwitchesDebugConvertOn) {
  // The value is compared as it stands, without trimming or number parsing, so "1 " and "01" do
  // not count.
  struct TCase {
    std::string value;
    bool expected;
  } cases[] = {{"1", true}, {"TRUE", false}, {"yes", false}, {"1 ", false}, {" 1", false}, {"01", false}};
  for (const auto& test : cases) {
    DebugConvert = false;
    ASSERT_TRUE(InitXMLP1Info(Document("EXEPIN", "DebugConvert=\"" + test.value + "\"")));
    EXPECT_EQ(DebugConvert, test.expected) << test.value;
  }
  // The reader can only raise the flag. A "0" in the document does not switch off what was already
  // on.
  DebugConvert = true;
  ASSERT_TRUE(InitXMLP1Info(Document("EXEPIN", "DebugConvert=\"0\"")));
  EXPECT_TRUE(DebugConvert);
}

TEST_F(InitXMLP1InfoTest, ImageDateAndTimeFallBackToTheSeries) {
  const std::string series = "<Series SeriesDate=\"20150312\" SeriesTime=\"143005\"/>";
  // Date and time fall back separately, so an image with its own date still takes the time from
  // the series. A value that is blank after trimming counts as missing, and the last case shows
  // that the fallback needs no Image element at all.
  struct TCase {
    std::string image;
    std::string date, time;
  } cases[] = {
      {"<Image InstanceNumber=\"2\"/>", "20150312", "143005"},
      {"<Image ImageDate=\"20160101\"/>", "20160101", "143005"},
      {"<Image ImageTime=\"090000\"/>", "20150312", "090000"},
      {"<Image ImageDate=\"  \" ImageTime=\"&#9;\"/>", "20150312", "143005"},
      {"", "20150312", "143005"},
  };
  for (const auto& test : cases) {
    InitConvertData(ConvertData);
    ASSERT_TRUE(InitXMLP1Info("<XML><VAUN><EXEPIN>" + series + test.image + "</EXEPIN></VAUN></XML>"));
    EXPECT_EQ(ConvertData.ImageDate.view(), test.date) << test.image;
    EXPECT_EQ(ConvertData.ImageTime.view(), test.time) << test.image;
  }
  InitConvertData(ConvertData);
  // Without a Series element there is nothing to fall back to, so both fields stay empty.
  ASSERT_TRUE(InitXMLP1Info(Document("Image", "InstanceNumber=\"2\"")));
  EXPECT_TRUE(ConvertData.ImageDate.empty());
  EXPECT_TRUE(ConvertData.ImageTime.empty());
}

TEST_F(InitXMLP1InfoTest, MissingElementsAreSkippedAndOthersRead) {
  // Patient and Series are absent here. A missing element must not end the reading, or the Image
  // after them would be lost.
  ASSERT_TRUE(InitXMLP1Info(
      "<XML><VAUN><EXEPIN><Study StudyID=\"S1\" StudyDate=\"20200202\"/><Image Laterality=\"R\"/>"
      "</EXEPIN></VAUN></XML>"));
  EXPECT_TRUE(ConvertData.PatientID.empty());
  EXPECT_EQ(ConvertData.StudyID.view(), "S1");
  EXPECT_EQ(ConvertData.StudyDate.view(), "20200202");
  EXPECT_EQ(ConvertData.Laterality.view(), "R");
  EXPECT_EQ(ConvertData.DICOMType, 0);
}

TEST_F(InitXMLP1InfoTest, OnlyTheFirstOfRepeatedElementsCounts) {
  // PatientSex stands only on the second element. It must stay empty, so the two elements are not
  // merged attribute by attribute.
  ASSERT_TRUE(InitXMLP1Info(
      "<XML><VAUN><EXEPIN><Patient PatientID=\"first\"/><Patient PatientID=\"second\" PatientSex=\"F\"/>"
      "</EXEPIN></VAUN></XML>"));
  EXPECT_EQ(ConvertData.PatientID.view(), "first");
  EXPECT_TRUE(ConvertData.PatientSex.empty());
}

TEST_F(InitXMLP1InfoTest, ValuesAreStoredUnchanged) {
  // Nothing is checked or converted on the way in: the marker text, the dashes in the date and the
  // final dot of the UID are all kept. The doubled backslash is one backslash in the document.
  ASSERT_TRUE(InitXMLP1Info(Document("Image", "Laterality=\"#null#\" ImageType=\"ORIGINAL\\PRIMARY\" "
                                              "ImageDate=\"2015-03-12\" SOPInstanceUID=\"1.2.3.\"")));
  EXPECT_EQ(ConvertData.Laterality.view(), "#null#");
  EXPECT_EQ(ConvertData.ImageType.view(), "ORIGINAL\\PRIMARY");
  EXPECT_EQ(ConvertData.ImageDate.view(), "2015-03-12");
  EXPECT_EQ(ConvertData.SOPInstanceUID.view(), "1.2.3.");
}

TEST_F(InitXMLP1InfoTest, ReadDocumentLogsEntryAndDone) {
  std::string text = Document("Patient", "PatientID=\"12\"");
  ASSERT_TRUE(InitXMLP1Info(text));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"I | InitXMLP1Info " + std::to_string(text.size()) + " bytes",
                                                  "I | InitXMLP1Info done"}));
}

TEST_F(InitXMLP1InfoTest, DebugOutputEchoesTheDocument) {
  // With this flag on, the text itself is logged between the entry line and the done line.
  DebugOutput = true;
  std::string text = Document("Patient", "PatientID=\"12\"");
  ASSERT_TRUE(InitXMLP1Info(text));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"I | InitXMLP1Info " + std::to_string(text.size()) + " bytes",
                                                  "D | " + text, "I | InitXMLP1Info done"}));
}

TEST_F(InitXMLP1InfoTest, DocumentWithoutTheElementsIsReadAsEmpty) {
  ASSERT_TRUE(InitXMLP1Info("<XML/>"));
  TDcmConvertData cleared;
  InitConvertData(cleared);
  // Comparing the bytes covers every field without naming it. It includes any padding, so it
  // relies on InitConvertData leaving two records alike byte for byte.
  EXPECT_EQ(std::memcmp(&cleared, &ConvertData, sizeof cleared), 0);
  EXPECT_EQ(LogLines().back(), "I | InitXMLP1Info done");
}

TEST_F(InitXMLP1InfoTest, MalformedTextFailsAndLeavesTheRecordCleared) {
  const std::string malformed[] = {
      "<XML><VAUN><EXEPIN><Patient PatientID=\"1\"></EXEPIN></VAUN></XML>",
      "<XML><VAUN><EXEPIN><Patient PatientID=\"1\"/></EXEPIN></VAUN></XML><XML/>",
      "<XML><VAUN><EXEPIN><Patient PatientID=\"&unknown;\"/></EXEPIN></VAUN></XML>",
      "not xml at all, but long enough",
  };
  for (const auto& text : malformed) {
    // In some of these texts a complete Patient element stands before the error. The ID must still
    // stay empty, so nothing may be stored until the whole text has parsed.
    InitConvertData(ConvertData);
    EXPECT_FALSE(InitXMLP1Info(text)) << text;
    EXPECT_TRUE(ConvertData.PatientID.empty());
    const auto lines = LogLines();
    // The check has to stop the test here, because size() - 2 would wrap round to a huge index on
    // a shorter log.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "E | Load P1 XML string Failed");
    // The caller's patient is lost: the warning says what the file gets instead.
    EXPECT_EQ(lines.back(), "W | P1 XML document does not parse; an empty patient is used");
  }
  // The log grows over the whole loop. Each text adds an entry line, an error and a warning, so
  // four texts give twelve lines and no done line among them.
  EXPECT_EQ(LogLines().size(), 3 * std::size(malformed));
}

TEST_F(InitXMLP1InfoTest, EmptyTextReadsTheSampleDocument) {
  DebugOutput = true;
  // An empty text is not an error here: the reader goes on with a built-in sample document. The
  // entry line still reports 0 bytes, the size of what was passed, while the echoed line shows the
  // sample.
  ASSERT_TRUE(InitXMLP1Info(""));
  EXPECT_EQ(ConvertData.Modality.view(), "OP");
  EXPECT_EQ(ConvertData.InstanceNumber, 1);
  EXPECT_EQ(ConvertData.DICOMType, 1000);
  EXPECT_FALSE(ConvertData.SeriesDate.empty());
  EXPECT_EQ(ConvertData.ImageDate.view(), ConvertData.SeriesDate.view());
  EXPECT_EQ(ConvertData.ImageTime.view(), ConvertData.SeriesTime.view());
  EXPECT_EQ(ConvertData.StudyDate.view(), ConvertData.SeriesDate.view());
  EXPECT_TRUE(std::regex_match(ConvertData.PatientID.str(), std::regex("[0-9]{8}")));
  EXPECT_EQ(ConvertData.PatientName.size(), 6u);
  EXPECT_EQ(ConvertData.InstitutionName.view(), "Sorvell IT Co., Ltd.");
  EXPECT_EQ(ConvertData.ManufacturerModelName.view(), "Data Convertor");
  EXPECT_EQ(ConvertData.Manufacturer.view(), "QX-NAVE");
  // The marker is stored as plain text and is not turned into an empty field.
  EXPECT_EQ(ConvertData.BurnedInAnnotation.view(), "#NULL#");
  EXPECT_EQ(ConvertData.ImageLaterality.view(), "B");
  // The sample's class UID and pixel attributes are not read.
  EXPECT_TRUE(ConvertData.SOPClassUID.empty());
  EXPECT_EQ(ConvertData.Rows, 0);
  EXPECT_EQ(ConvertData.SamplesPerPixel, 0);

  std::vector<std::string> lines = LogLines();
  // The size is asserted before the lines are read by index.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "I | InitXMLP1Info 0 bytes");
  EXPECT_TRUE(lines[1].starts_with("D | <XML><VAUN><EXEPIN DICOMType=\"1000\">")) << lines[1];
  EXPECT_EQ(lines[2], "I | InitXMLP1Info done");
}

TEST_F(InitXMLP1InfoTest, LowerLogLevelHidesProgressButNotFailures) {
  LogLevel = 10;
  ASSERT_TRUE(InitXMLP1Info(Document("Patient", "PatientID=\"1\"")));
  EXPECT_TRUE(LogLines().empty());
  EXPECT_FALSE(InitXMLP1Info("<XML>"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"E | Load P1 XML string Failed",
                                                   "W | P1 XML document does not parse; an empty patient is used"}));
}

}  // namespace
