/*
 * Turns the conversion record, the writer's settings and a few built-in defaults into the text of
 * single data elements. The row tables hold pointers to these functions, and the composer calls
 * them with the record, the creation stamp and the transfer syntax of one file. The kind of answer
 * steers what follows: none leaves the element out even where the row is Kept, while an empty text
 * hands the choice to the row's whenEmpty. Nothing here changes the record or keeps state between
 * calls, so the order of calls does not matter.
 */
#include "dicom/object_values.h"

#include "dicom/dicom_uids.h"
#include "dicom/null_marker.h"
#include "dicom/pixel_data.h"
#include "dicom/writer_settings.h"
#include "util/define_types.h"

namespace ObjectValues {

namespace {

constexpr std::string_view DefaultManufacturer = "Sorvell RVX Convertor";
constexpr std::string_view DefaultInstitutionName = "Lumtarra IT Co., Ltd.";
constexpr std::string_view DefaultCreatorVersionUid = "1.2.999.0.61.3.6.50.1.6.1.0";
constexpr std::string_view DefaultSoftwareVersions = "1.0";
constexpr std::string_view AssumedNumberOfFrames = "685";
constexpr std::string_view AssumedFrameTime = "40";
constexpr std::string_view AssumedCineRate = "25";
constexpr std::string_view Mpeg2Method = "ISO_13818_2";
constexpr std::string_view AvcMethod = "ISO_14496_10";
constexpr std::string_view OriginalPrimary = "ORIGINAL\\PRIMARY";

bool IsBlank(std::string_view value) { return TrimBlanks(std::string(value)).empty(); }

// Blanks are trimmed only for the test: a value with some text in it comes back with its outer
// blanks intact. "#NULL#" is not blank and would come back as text, so a caller that honours the
// marker has to test for it first.
std::string OrDefault(std::string_view value, std::string_view fallback) {
  return std::string(IsBlank(value) ? fallback : value);
}

// "#NULL#" leaves the element out; a blank text is written empty.
TRowText UnlessNullMarker(std::string_view value) {
  if (IsNullMarker(value)) return std::nullopt;
  // A text of blanks alone has a length and would count as a value in the encoder; as an empty
  // string it falls under the row's whenEmpty instead.
  return IsBlank(value) ? std::string() : std::string(value);
}

}  // namespace

TRowText SopClassUid(const TObjectInput& input) { return input.record.SOPClassUID.str(); }
TRowText SopInstanceUid(const TObjectInput& input) { return input.record.SOPInstanceUID.str(); }
// Taken from the input, not the record: the compression functions below judge by the same UID, so
// the file meta group and the compression elements agree.
TRowText TransferSyntaxUid(const TObjectInput& input) { return input.transferSyntax; }

TRowText SpecificCharacterSet(const TObjectInput&) {
  if (IsBlank(DcmCharacterSet)) return std::nullopt;
  return DcmCharacterSet;
}

TRowText InstanceCreationDate(const TObjectInput& input) { return input.creation.date; }
TRowText InstanceCreationTime(const TObjectInput& input) { return input.creation.time; }

TRowText InstanceCreatorVersionUid(const TObjectInput& input) {
  if (IsNullMarker(input.record.CreatorVersionUID.view())) return std::nullopt;
  return OrDefault(input.record.CreatorVersionUID.view(), DefaultCreatorVersionUid);
}

// The plain record texts are passed on without trimming or a default. An empty one is settled by
// the row: the ophthalmic photography table keeps an empty Study Date with zero length but drops
// an empty Series Date.
TRowText StudyDate(const TObjectInput& input) { return input.record.StudyDate.str(); }
TRowText SeriesDate(const TObjectInput& input) { return input.record.SeriesDate.str(); }
TRowText ImageDate(const TObjectInput& input) { return input.record.ImageDate.str(); }
TRowText StudyTime(const TObjectInput& input) { return input.record.StudyTime.str(); }
TRowText SeriesTime(const TObjectInput& input) { return input.record.SeriesTime.str(); }
TRowText ImageTime(const TObjectInput& input) { return input.record.ImageTime.str(); }
TRowText AccessionNumber(const TObjectInput& input) { return input.record.AccessionNumber.str(); }
TRowText StatedModality(const TObjectInput& input) { return input.record.Modality.str(); }

TRowText Manufacturer(const TObjectInput& input) {
  return OrDefault(input.record.Manufacturer.view(), DefaultManufacturer);
}

TRowText InstitutionName(const TObjectInput& input) {
  return OrDefault(input.record.InstitutionName.view(), DefaultInstitutionName);
}

TRowText ReferringPhysicianName(const TObjectInput& input) { return input.record.ReferringPhysicianName.str(); }
TRowText StudyDescription(const TObjectInput& input) { return input.record.StudyDescription.str(); }

TRowText SeriesDescription(const TObjectInput& input) {
  // Left out only when the description is blank and the setting is off; with the setting on, the
  // record's text goes through as it stands.
  if (IsBlank(input.record.SeriesDescription.view()) && !DcmWriteSeriesDescription) return std::nullopt;
  return input.record.SeriesDescription.str();
}

TRowText ManufacturerModelName(const TObjectInput& input) {
  if (IsBlank(input.record.ManufacturerModelName.view())) return std::nullopt;
  return input.record.ManufacturerModelName.str();
}

TRowText SoftwareVersions(const TObjectInput& input) {
  if (IsNullMarker(input.record.SoftwareVersions.view())) return std::nullopt;
  return OrDefault(input.record.SoftwareVersions.view(), DefaultSoftwareVersions);
}

TRowText StudyInstanceUid(const TObjectInput& input) { return input.record.StudyInstanceUID.str(); }
TRowText SeriesInstanceUid(const TObjectInput& input) { return input.record.SeriesInstanceUID.str(); }
TRowText StudyId(const TObjectInput& input) { return input.record.StudyID.str(); }
TRowText SeriesNumber(const TObjectInput& input) { return input.record.SeriesNumber.str(); }
TRowText AcquisitionNumber(const TObjectInput& input) { return input.record.AcquisitionNumber.str(); }
TRowText InstanceNumber(const TObjectInput& input) { return std::to_string(input.record.InstanceNumber); }

TRowText PatientName(const TObjectInput& input) { return input.record.PatientName.str(); }
TRowText PatientId(const TObjectInput& input) { return input.record.PatientID.str(); }

TRowText IssuerOfPatientId(const TObjectInput& input) {
  // None and empty differ here. The ophthalmic photography table marks this row Kept, so an empty
  // text would be written with zero length; answering none is what keeps the element out when the
  // setting is off.
  if (!DcmWriteNullPIID && IsBlank(input.record.IssuerOfPatientID.view())) return std::nullopt;
  return input.record.IssuerOfPatientID.str();
}

TRowText PatientBirthDate(const TObjectInput& input) { return input.record.PatientBirthDate.str(); }
TRowText PatientSex(const TObjectInput& input) { return input.record.PatientSex.str(); }

TRowText StatedImageType(const TObjectInput& input) {
  const std::string_view given = input.record.ImageType.view();
  if (IsNullMarker(given)) return std::nullopt;
  // A one-character image type is no value.
  return given.size() <= 1 ? std::string() : std::string(given);
}

TRowText StatedLaterality(const TObjectInput& input) { return UnlessNullMarker(input.record.Laterality.view()); }

// Reads Image Laterality alone. The function of the same name that takes a record also falls back
// on the series' Laterality and trims, so the two are not interchangeable.
TRowText StatedImageLaterality(const TObjectInput& input) {
  return UnlessNullMarker(input.record.ImageLaterality.view());
}

TRowText StatedBurnedInAnnotation(const TObjectInput& input) {
  return UnlessNullMarker(input.record.BurnedInAnnotation.view());
}

TRowText SamplesPerPixel(const TObjectInput& input) { return std::to_string(input.record.SamplesPerPixel); }
TRowText PhotometricInterpretation(const TObjectInput& input) { return input.record.PhotometricInterpretation.str(); }

TRowText PlanarConfiguration(const TObjectInput& input) {
  const std::string_view photometric = input.record.PhotometricInterpretation.view();
  const bool hasPlanes = photometric == "YBR_FULL" || photometric == "YBR_FULL_422" ||
                         photometric == "YBR_PARTIAL_420" || photometric == "RGB";
  // Both conditions must hold: "RGB" with 3 samples gives "0", "RGB" with 1 sample gives none. The
  // colour model is compared letter for letter, without trimming or change of case.
  if (input.record.SamplesPerPixel != 3 || !hasPlanes) return std::nullopt;
  return "0";
}

TRowText PixelRows(const TObjectInput& input) { return std::to_string(input.record.Rows); }
TRowText PixelColumns(const TObjectInput& input) { return std::to_string(input.record.Columns); }
TRowText BitsAllocated(const TObjectInput& input) { return std::to_string(input.record.BitsAllocated); }
// Samples start at bit 0, so the count is the highest bit plus one: High Bit 7 gives 8, High Bit
// 11 gives 12.
TRowText BitsStored(const TObjectInput& input) { return std::to_string(input.record.HighBit + 1); }
TRowText HighBit(const TObjectInput& input) { return std::to_string(input.record.HighBit); }

// The three compression elements come from separate calls with the same arguments, which is why
// flag, ratio and method match. For a lossless stream ratio and method are empty texts, not none,
// so their rows must stay Dropped or they would appear with zero length beside "00".
TRowText LossyCompression(const TObjectInput& input) {
  return std::string(DescribeLossyCompression(input.record, input.transferSyntax).flag);
}

TRowText LossyCompressionRatio(const TObjectInput& input) {
  return DescribeLossyCompression(input.record, input.transferSyntax).ratio;
}

TRowText LossyCompressionMethod(const TObjectInput& input) {
  return std::string(DescribeLossyCompression(input.record, input.transferSyntax).method);
}

TRowText VideoNumberOfFrames(const TObjectInput& input) {
  return OrDefault(input.record.NumberOfFrames.view(), AssumedNumberOfFrames);
}

TRowText VideoFrameTime(const TObjectInput& input) { return OrDefault(input.record.FrameTime.view(), AssumedFrameTime); }
TRowText VideoCineRate(const TObjectInput& input) { return OrDefault(input.record.CineRate.view(), AssumedCineRate); }

TRowText VideoCompressionMethod(const TObjectInput& input) {
  // The UIDs must match exactly; with another transfer syntax no method is claimed and the element
  // is left out.
  if (input.transferSyntax == Mpeg2MainTransferSyntaxUid) return std::string(Mpeg2Method);
  if (input.transferSyntax == Mpeg4HighTransferSyntaxUid) return std::string(AvcMethod);
  return std::nullopt;
}

TRowText VideoImageType(const TObjectInput& input) {
  const std::string_view given = input.record.ImageType.view();
  // Unlike StatedImageType, the marker does not remove the element here: "#NULL#", a blank text
  // and a single character are replaced by the default. Trimming serves the length test only, and
  // an accepted text is returned as given.
  if (IsNullMarker(given) || TrimBlanks(std::string(given)).size() <= 1) return std::string(OriginalPrimary);
  return std::string(given);
}

const TCodedConcept& AcquisitionDevice(const TObjectInput&) {
  const TCodedConcept* configured = FindAcquisitionDevice(DcmAcquisitionDevice);
  // The result of the second lookup is dereferenced without a test, so
  // DefaultAcquisitionDeviceCode must name a row of the device table. The reference points into
  // that static table and stays valid after the call.
  return configured != nullptr ? *configured : *FindAcquisitionDevice(DefaultAcquisitionDeviceCode);
}

// The parameter is unused but needed, because a sequence row stores its item function as a
// TCodeSource.
const TCodedConcept& EyeRegion(const TObjectInput&) { return EyeAnatomicRegion; }

}  // namespace ObjectValues
