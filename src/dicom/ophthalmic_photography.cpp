/*
 * Decides whether a still can be written as an Ophthalmic Photography image and derives the
 * attribute values that object demands. OphthalmicPhotographyRefusal is the gate: once it returns
 * an empty text, the laterality is known to be R, L or B and the sample size to be 8 or 16 bits,
 * which the laterality and SOP class functions rely on to give a meaningful answer. The functions
 * read the record without changing it, and the device table is the only data they share with
 * callers.
 */
#include "dicom/ophthalmic_photography.h"

#include <cstdio>
#include <vector>

#include "dicom/null_marker.h"
#include "dicom/pixel_data.h"
#include "util/define_types.h"

namespace {

// Callers receive pointers and a span into this array, so it has to keep static storage. The code
// values are digits only, which lets FindAcquisitionDevice compare them with upper-cased text
// directly.
constexpr TCodedConcept AcquisitionDevices[] = {
    {"409898007", "SCT", "Fundus Camera"},
    {"397247004", "SCT", "Slit Lamp Biomicroscope"},
    {"409900009", "SCT", "Direct Ophthalmoscope"},
    {"409901008", "SCT", "Indirect Ophthalmoscope"},
    {"409902001", "SCT", "Ophthalmic Endoscope"},
    {"392001008", "SCT", "Scanning Laser Ophthalmoscope"},
    {"397522002", "SCT", "Keratoscope"},
    {"409903006", "SCT", "External Camera"},
    {"420827006", "SCT", "Pupillograph"},
    {"409899004", "SCT", "Specular Microscope"},
    {"102321001", "SCT", "Operating Microscope"},
};

constexpr std::string_view DefaultImageType = "ORIGINAL\\PRIMARY";
constexpr std::string_view UnknownBurnedInAnnotation = "YES";
constexpr std::string_view JpegLossyMethod = "ISO_10918_1";

// The colour models the object allows.
constexpr std::string_view PhotometricInterpretations[] = {"MONOCHROME2",     "RGB",    "YBR_FULL_422",
                                                           "YBR_PARTIAL_420", "YBR_ICT", "YBR_RCT"};

bool StatesSomething(std::string_view value) {
  return !IsNullMarker(value) && !TrimBlanks(std::string(value)).empty();
}

// The values of a multi-valued text, split at each backslash.
std::vector<std::string> SplitValues(const std::string& text) {
  // Starting with one empty value keeps back() valid and makes the count one more than the number
  // of backslashes: an empty text gives one empty value, and a trailing backslash adds an empty
  // last value.
  std::vector<std::string> values(1);
  for (char character : text) {
    if (character == '\\')
      values.emplace_back();
    else
      values.back() += character;
  }
  return values;
}

}  // namespace

std::span<const TCodedConcept> OphthalmicPhotographyAcquisitionDevices() { return AcquisitionDevices; }

const TCodedConcept* FindAcquisitionDevice(std::string_view text) {
  // " fundus camera " becomes "FUNDUS CAMERA" and matches the first row by its meaning. A blank
  // text matches no row and gives nullptr.
  const std::string wanted = UpperCaseAscii(TrimBlanks(std::string(text)));
  for (const TCodedConcept& device : AcquisitionDevices) {
    if (wanted == device.value || wanted == UpperCaseAscii(std::string(device.meaning))) return &device;
  }
  return nullptr;
}

bool IsOphthalmicPhotographyRecord(const TDcmConvertData& record) {
  const std::string sopClass = TrimBlanks(record.SOPClassUID.str());
  return sopClass == OphthalmicPhotography8BitSopClassUid || sopClass == OphthalmicPhotography16BitSopClassUid;
}

std::string StatedImageLaterality(const TDcmConvertData& record) {
  // The text is returned in the document's own letter case and unchecked, so the refusal can quote
  // it. Any stated value wins: an Image Laterality of "X" hides a Laterality of "L", and the
  // record is then refused.
  if (StatesSomething(record.ImageLaterality.view())) return TrimBlanks(record.ImageLaterality.str());
  if (StatesSomething(record.Laterality.view())) return TrimBlanks(record.Laterality.str());
  return {};
}

std::string OphthalmicImageLaterality(const TDcmConvertData& record) {
  const std::string laterality = UpperCaseAscii(StatedImageLaterality(record));
  return laterality == "R" || laterality == "L" || laterality == "B" ? laterality : std::string();
}

std::string OphthalmicPhotographyRefusal(const TDcmConvertData& record) {
  // The tests run in order and only the first failure is reported.
  if (OphthalmicImageLaterality(record).empty()) {
    return "its image laterality [" + StatedImageLaterality(record) + "] is not R, L or B";
  }
  if (record.BitsAllocated != 8 && record.BitsAllocated != 16) {
    return "its samples of " + std::to_string(record.BitsAllocated) + " bits are neither 8 nor 16 bits";
  }
  // The object stores every allocated bit: a 12-bit stream cannot be declared as 16 bits stored.
  if (record.HighBit + 1 != record.BitsAllocated) {
    // A 12-bit stream in 16-bit samples has High Bit 11, so 11 + 1 = 12 differs from 16 and the
    // record is refused.
    return "its samples hold " + std::to_string(record.HighBit + 1) + " bits, not the " +
           std::to_string(record.BitsAllocated) + " bits the object stores";
  }
  if (record.SamplesPerPixel != 1 && record.SamplesPerPixel != 3) {
    return "it has " + std::to_string(record.SamplesPerPixel) + " samples per pixel";
  }
  const std::string_view photometric = record.PhotometricInterpretation.view();
  for (std::string_view allowed : PhotometricInterpretations) {
    if (photometric == allowed) return {};
  }
  return "its colour model [" + std::string(photometric) + "] is not one the object allows";
}

std::string_view OphthalmicPhotographySopClassUid(const TDcmConvertData& record) {
  // Every size other than 16 gets the 8 Bit class, so the answer holds only for a record that
  // passed the refusal test.
  return record.BitsAllocated == 16 ? OphthalmicPhotography16BitSopClassUid : OphthalmicPhotography8BitSopClassUid;
}

std::string OphthalmicImageType(const TDcmConvertData& record) {
  const std::string given = TrimBlanks(record.ImageType.str());
  const std::vector<std::string> values = SplitValues(given);
  // The size test comes first so that values[1] and values[2] are not read when absent.
  // "ORIGINAL\PRIMARY\" passes with its empty third value and is returned as given; a filled third
  // value or lower-case letters lead to the default.
  const bool accepted = values.size() >= 2 && values[0] == "ORIGINAL" && values[1] == "PRIMARY" &&
                        (values.size() == 2 || values[2].empty());
  return accepted ? given : std::string(DefaultImageType);
}

std::string OphthalmicBurnedInAnnotation(const TDcmConvertData& record) {
  const std::string given = UpperCaseAscii(TrimBlanks(record.BurnedInAnnotation.str()));
  // "no" becomes "NO", while a blank text or "#NULL#" ends as "YES".
  return given == "YES" || given == "NO" ? given : std::string(UnknownBurnedInAnnotation);
}

std::string OphthalmicAcquisitionDateTime(const TDcmConvertData& record) {
  // Both parts are trimmed because a blank after the date would otherwise land in the middle of
  // the joined value.
  return TrimBlanks(record.ImageDate.str()) + TrimBlanks(record.ImageTime.str());
}

TLossyCompression DescribeLossyCompression(const TDcmConvertData& record, std::string_view transferSyntaxUid) {
  if (transferSyntaxUid == JpegLosslessTransferSyntaxUid ||
      transferSyntaxUid == JpegLosslessFirstOrderTransferSyntaxUid ||
      transferSyntaxUid == JpegLsLosslessTransferSyntaxUid ||
      transferSyntaxUid == ExplicitVrLittleEndianTransferSyntaxUid) {
    return {"00", {}, {}};
  }
  // The cast makes the whole product floating point, so large pictures cannot overflow an integer.
  // Samples above 8 bits count as two bytes: 1000 x 800 x 3 at 8 bits is 2400000 bytes, and a
  // stream of 120000 bytes gives "20.00".
  const double sampleBytes = static_cast<double>(record.Rows) * record.Columns * record.SamplesPerPixel *
                             (record.BitsAllocated > 8 ? 2 : 1);
  // A missing or zero stream size counts as one byte to avoid dividing by zero.
  const double streamBytes = record.PixelDataSize > 0 ? record.PixelDataSize : 1;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f", sampleBytes / streamBytes);
  // The ratio is copied into a string before the local buffer goes away; flag and method are views
  // of static text.
  return {"01", ratio, JpegLossyMethod};
}
