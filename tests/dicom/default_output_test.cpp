// The files written without any new option are pinned byte for byte: a still
// with nothing given, a still and a video with every field filled, and a JPEG
// source of every pixel kind the driver labels. The expected bytes live in
// tests/data/default_output; TAVRUNE_UPDATE_GOLDEN=1 rewrites them (only ever
// from a build whose output is known to be right).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "dicom/dataset_composer.h"
#include "dicom/dcm_writer.h"
#include "dicom/uid_generator.h"
#include "dicom_test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using dicom_test::TDicomWriterTest;

// Records built from this keep only a pointer and a size, so the bytes sit at namespace scope and
// outlive each record. The length is odd on purpose of coverage: DICOM values take an even number
// of bytes.
const Bytes Stream(1001, 0x5A);

// The case name is the file stem, so "still_full" is looked up as
// tests/data/default_output/still_full.bin under the source directory.
std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(TAVRUNE_SOURCE_DIR) / "tests" / "data" / "default_output" / (name + ".bin");
}

// Has to run after MakeStillRecord or MakeVideoRecord, since it replaces their instance and
// acquisition number 1 with 7. Pixel layout, SOP class and transfer syntax are left as those
// functions set them. Study, series and image get different dates and times, so a mix-up between
// them changes the bytes.
void FillEveryField(TDcmConvertData& record) {
  record.PatientName = "Doe^Jane";
  record.PatientID = "P1";
  record.IssuerOfPatientID = "HOSP";
  record.PatientBirthDate = "19700101";
  record.PatientSex = "F";
  record.ReferringPhysicianName = "Who^Doctor";
  record.InstitutionName = "Eye Clinic";
  record.Manufacturer = "Maker";
  record.ManufacturerModelName = "M1";
  record.AccessionNumber = "A1";
  record.StudyID = "S1";
  record.SeriesNumber = "3";
  record.StudyDate = "20150310";
  record.SeriesDate = "20150311";
  record.ImageDate = "20150312";
  record.StudyTime = "101010";
  record.SeriesTime = "111111";
  record.ImageTime = "121212";
  record.Modality = "OP";
  record.StudyDescription = "Study";
  record.SeriesDescription = "Series";
  record.ImageType = "ORIGINAL\\PRIMARY";
  record.Laterality = "R";
  record.ImageLaterality = "R";
  record.BurnedInAnnotation = "NO";
  record.CreatorVersionUID = "1.2.3.9";
  record.SoftwareVersions = "2.5";
  record.StudyInstanceUID = "1.2.3";
  record.SeriesInstanceUID = "1.2.3.4";
  record.SOPInstanceUID = "1.2.3.4.5";
  record.InstanceNumber = 7;
  record.AcquisitionNumber = "7";
}

struct TGoldenCase {
  const char* name;
  std::function<TDcmConvertData()> record;
};

class DefaultOutput : public TDicomWriterTest, public testing::WithParamInterface<TGoldenCase> {};

// The instance creation time is the image time plus 5 to 14 random seconds: it is
// checked for that range and then masked, so that the rest can be compared.
void MaskCreationTime(Bytes& header, const TDcmConvertData& record) {
  // Tag (0008,0013) as it stands in a little endian file, followed by its VR. The search starts at
  // 132, behind the 128-byte preamble and the "DICM" prefix, so the header must be at least that
  // long.
  const std::uint8_t tag[] = {0x08, 0x00, 0x13, 0x00, 'T', 'M'};
  auto at = std::search(header.begin() + 132, header.end(), std::begin(tag), std::end(tag));
  if (at == header.end()) return;  // no creation time: nothing random
  // Skips 4 bytes of tag, 2 of VR and 2 of length to reach the six digits HHMMSS.
  const std::size_t valueOffset = static_cast<std::size_t>(at - header.begin()) + 8;
  ASSERT_LE(valueOffset + 6, header.size());
  const std::string written(header.begin() + valueOffset, header.begin() + valueOffset + 6);
  // With 12:12:12 the bounds are 12 + 5 = 17 and 12 + 14 = 26 seconds. Comparing as text works
  // because both sides are six digits wide. A record with another image time skips the range check
  // but is still masked.
  if (record.ImageTime.view() == "121212") {
    EXPECT_GE(written, "121217");
    EXPECT_LE(written, "121226");
  }
  std::fill_n(header.begin() + valueOffset, 6, 'X');
}

TEST_P(DefaultOutput, HeaderIsTheSameAsEver) {
  TDcmConvertData record = GetParam().record();
  std::string path = OutputPath("x.dcm").string();
  // The UID root and the last argument are constants, so what is derived from them stays the same
  // from run to run.
  const TDcmMetaData table =
      ComposeDicomDataSet(record, path, MakeUidRoot("1.2.999.0.61.3.6.50"), "20261214.64081530123.");
  Bytes header = EncodeDicomHeader(table, record);
  // Masking comes before the golden file is written as well as before the comparison, so the
  // stored bytes hold XXXXXX in place of the time.
  MaskCreationTime(header, record);

  const auto golden = GoldenPath(GetParam().name);
  const char* update = std::getenv("TAVRUNE_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites the file. The test then carries on and compares the header
  // with what it has just stored.
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    testing_support::WriteFileBytes(golden, header);
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  const Bytes expected = testing_support::ReadFileBytes(golden);
  // Compared as hex text so that a failure prints readable bytes.
  EXPECT_EQ(dicom_test::HexOf(header), dicom_test::HexOf(expected)) << GetParam().name;
}

TDcmConvertData FullStill() {
  TDcmConvertData record = MakeStillRecord(Stream, 320, 240);
  FillEveryField(record);
  return record;
}

// Twelve bits stored in 16: the highest used bit is 11, counting from 0. The two laterality fields
// also cover an empty text and the literal "#NULL#", which FullStill leaves untested.
TDcmConvertData TwelveBitGrey() {
  TDcmConvertData record = FullStill();
  record.SamplesPerPixel = 1;
  record.BitsAllocated = 16;
  record.HighBit = 11;
  record.PhotometricInterpretation = "MONOCHROME2";
  record.TransferSyntaxUID = "1.2.840.10008.1.2.4.51";
  record.Laterality = "";
  record.ImageLaterality = "#NULL#";
  return record;
}

// Keeps the three 8-bit samples of FullStill and changes the colour space, the transfer syntax to
// lossless JPEG, and the image laterality to B.
TDcmConvertData LosslessRgb() {
  TDcmConvertData record = FullStill();
  record.PhotometricInterpretation = "RGB";
  record.TransferSyntaxUID = "1.2.840.10008.1.2.4.57";
  record.ImageLaterality = "B";
  return record;
}

TDcmConvertData FullVideo() {
  TDcmConvertData record = MakeVideoRecord(Stream);
  FillEveryField(record);
  return record;
}

// Each name serves both as test name and as golden file name. It may hold only letters, digits and
// underscores for GoogleTest, and renaming a case means renaming its .bin file too.
INSTANTIATE_TEST_SUITE_P(
    Records, DefaultOutput,
    testing::Values(TGoldenCase{"still_minimal", [] { return MakeStillRecord(Stream); }},
                    TGoldenCase{"still_full", FullStill}, TGoldenCase{"still_12bit_grey", TwelveBitGrey},
                    TGoldenCase{"still_lossless_rgb", LosslessRgb}, TGoldenCase{"video_full", FullVideo}),
    [](const testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
