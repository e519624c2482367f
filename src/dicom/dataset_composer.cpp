#include "dicom/dataset_composer.h"

#include <string_view>

#include "dicom/character_set_term.h"
#include "dicom/dcm_messages.h"
#include "dicom/null_marker.h"
#include "dicom/ophthalmic_photography.h"
#include "dicom/pixel_data.h"
#include "dicom/uid_generator.h"
#include "dicom/writer_settings.h"
#include "platform/code_page.h"
#include "util/define_types.h"

namespace {

constexpr std::string_view ImplementationClassUid = "1.2.9.4.6.305716.2684.30.15.8";
constexpr std::string_view ImplementationVersionName = "1.0";
constexpr std::string_view DefaultManufacturer = "Sorvell RVX Convertor";
constexpr std::string_view DefaultInstitutionName = "Lumtarra IT Co., Ltd.";
constexpr std::string_view DefaultCreatorVersionUid = "1.2.999.0.61.3.6.50.1.6.1.0";
constexpr std::string_view DefaultSoftwareVersions = "1.0";
constexpr std::string_view SecondaryCaptureDeviceManufacturer = "Lumtarra";
constexpr std::string_view SecondaryCaptureDeviceModelName = "Vusk";
constexpr std::string_view SecondaryCaptureDeviceSoftwareVersions = "1.0";
constexpr std::string_view VideoPhotometricInterpretation = "YBR_PARTIAL_420";
constexpr std::string_view VideoNumberOfFrames = "685";
constexpr std::string_view VideoFrameTime = "40";
constexpr std::string_view VideoCineRate = "25";
// One frame shown for no set time: the Frame Increment Pointer of a still needs a target.
constexpr std::string_view StillFrameTime = "0";
constexpr std::string_view OphthalmicModality = "OP";
constexpr std::string_view NoSynchronizationTrigger = "NO TRIGGER";
constexpr std::string_view AcquisitionTimeNotSynchronized = "N";
constexpr std::string_view IdentityPresentationLut = "IDENTITY";

// The three objects the writer makes; the video is told apart by its SOP class,
// the ophthalmic photograph by either of its two.
enum class TObjectKind { SecondaryCapture, Video, OphthalmicPhotography };

class TTableBuilder {
 public:
  explicit TTableBuilder(TDcmMetaData& table) : table_(table) {}

  // keepEmpty: a type 2 element of the object, written with zero length when the value is empty.
  void Add(std::int32_t group, std::int32_t element, std::string_view vr, std::string_view value = {},
           bool keepEmpty = false) {
    if (table_.RowCount < 0 || static_cast<std::size_t>(table_.RowCount) >= DcmMetaDataCapacity) {
      throw EDcmInternalError(DcmMessages::ElementTableFull(DcmMetaDataCapacity));
    }
    const auto row = static_cast<std::size_t>(table_.RowCount++);
    table_.Groups[row] = group;
    table_.Elements[row] = element;
    table_.VRs[row] = vr;
    table_.Values[row] = value;
    table_.KeepEmpty[row] = keepEmpty;
  }
  // A type 2 element without a value.
  void AddEmpty(std::int32_t group, std::int32_t element, std::string_view vr) { Add(group, element, vr, {}, true); }
  // A sequence of undefined length with no items.
  void AddEmptySequence(std::int32_t group, std::int32_t element) {
    Add(group, element, "SQ");
    Add(0xFFFE, 0xE0DD, "SQ");
  }
  // A sequence of undefined length holding one coded concept.
  void AddCodeSequence(std::int32_t group, std::int32_t element, const TCodedConcept& code) {
    Add(group, element, "SQ");
    Add(0xFFFE, 0xE000, "SQ");
    Add(0x0008, 0x0100, "SH", code.value);
    Add(0x0008, 0x0102, "SH", code.scheme);
    Add(0x0008, 0x0104, "LO", code.meaning);
    Add(0xFFFE, 0xE00D, "SQ");
    Add(0xFFFE, 0xE0DD, "SQ");
  }
  void AddGroupLength(std::int32_t group) { Add(group, 0x0000, "UL"); }
  void AddNumber(std::int32_t group, std::int32_t element, std::string_view vr, std::int32_t number) {
    Add(group, element, vr, std::to_string(number));
  }
  // Places a row right after the first row of the given tag, moving the rest down.
  void InsertAfter(std::int32_t afterGroup, std::int32_t afterElement, std::int32_t group, std::int32_t element,
                   std::string_view vr, std::string_view value) {
    std::int32_t at = 0;
    while (at < table_.RowCount && !(table_.Groups[at] == afterGroup && table_.Elements[at] == afterElement)) ++at;
    if (at == table_.RowCount) throw EDcmInternalError(DcmMessages::MissingTableRow(afterGroup, afterElement));
    Add(group, element, vr, value);
    for (std::int32_t row = table_.RowCount - 1; row > at + 1; --row) {
      std::swap(table_.Groups[row], table_.Groups[row - 1]);
      std::swap(table_.Elements[row], table_.Elements[row - 1]);
      std::swap(table_.VRs[row], table_.VRs[row - 1]);
      std::swap(table_.Values[row], table_.Values[row - 1]);
      std::swap(table_.KeepEmpty[row], table_.KeepEmpty[row - 1]);
    }
  }
  // True when a data set row (not the file meta group) holds a byte above 0x7F.
  bool HoldsNonAsciiText() const {
    for (std::int32_t row = 0; row < table_.RowCount; ++row)
      if (table_.Groups[row] != 0x0002 && HoldsNonAsciiByte(table_.Values[row])) return true;
    return false;
  }

 private:
  TDcmMetaData& table_;
};

bool IsBlank(std::string_view value) { return TrimBlanks(std::string(value)).empty(); }

std::string_view OrDefault(std::string_view value, std::string_view fallback) {
  return IsBlank(value) ? fallback : value;
}

std::string_view EmptyWhenBlank(std::string_view value) { return IsBlank(value) ? std::string_view{} : value; }

bool HasPlanarConfiguration(const TDcmConvertData& record) {
  const std::string_view photometric = record.PhotometricInterpretation.view();
  return record.SamplesPerPixel == 3 && (photometric == "YBR_FULL" || photometric == "YBR_FULL_422" ||
                                         photometric == "YBR_PARTIAL_420" || photometric == "RGB");
}

void AddFileMetaGroup(TTableBuilder& rows, const TDcmConvertData& record) {
  rows.AddGroupLength(0x0002);
  rows.Add(0x0002, 0x0001, "OB");
  rows.Add(0x0002, 0x0002, "UI", record.SOPClassUID.view());
  rows.Add(0x0002, 0x0003, "UI", record.SOPInstanceUID.view());
  rows.Add(0x0002, 0x0010, "UI", ChooseTransferSyntax(record));
  rows.Add(0x0002, 0x0012, "UI", ImplementationClassUid);
  rows.Add(0x0002, 0x0013, "SH", ImplementationVersionName);
}

const TCodedConcept& AcquisitionDevice() {
  const TCodedConcept* configured = FindAcquisitionDevice(DcmAcquisitionDevice);
  return configured != nullptr ? *configured : *FindAcquisitionDevice(DefaultAcquisitionDeviceCode);
}

void AddIdentifyingGroup(TTableBuilder& rows, const TDcmConvertData& record, const TInstanceCreation& creation,
                         TObjectKind kind) {
  const bool ophthalmic = kind == TObjectKind::OphthalmicPhotography;
  rows.AddGroupLength(0x0008);
  if (!IsBlank(DcmCharacterSet)) rows.Add(0x0008, 0x0005, "CS", DcmCharacterSet);
  if (ophthalmic) {
    rows.Add(0x0008, 0x0008, "CS", OphthalmicImageType(record));
  } else if (!IsNullMarker(record.ImageType.view())) {
    // A one-character image type is no value; the empty row is dropped by the encoder.
    rows.Add(0x0008, 0x0008, "CS", record.ImageType.size() <= 1 ? std::string_view{} : record.ImageType.view());
  }
  rows.Add(0x0008, 0x0012, "DA", creation.date);
  rows.Add(0x0008, 0x0013, "TM", creation.time);
  rows.Add(0x0008, 0x0016, "UI", record.SOPClassUID.view());
  rows.Add(0x0008, 0x0018, "UI", record.SOPInstanceUID.view());
  // Type 2 in the ophthalmic object, which keeps them empty when the record has no value.
  rows.Add(0x0008, 0x0020, "DA", record.StudyDate.view(), ophthalmic);
  rows.Add(0x0008, 0x0021, "DA", record.SeriesDate.view());
  rows.Add(0x0008, 0x0022, "DA", record.ImageDate.view());
  rows.Add(0x0008, 0x0023, "DA", record.ImageDate.view());
  if (ophthalmic) rows.Add(0x0008, 0x002A, "DT", OphthalmicAcquisitionDateTime(record));
  rows.Add(0x0008, 0x0030, "TM", record.StudyTime.view(), ophthalmic);
  rows.Add(0x0008, 0x0031, "TM", record.SeriesTime.view());
  rows.Add(0x0008, 0x0032, "TM", record.ImageTime.view());
  rows.Add(0x0008, 0x0033, "TM", record.ImageTime.view());
  rows.Add(0x0008, 0x0050, "SH", record.AccessionNumber.view());
  rows.Add(0x0008, 0x0060, "CS", ophthalmic ? OphthalmicModality : record.Modality.view());
  if (kind == TObjectKind::SecondaryCapture) rows.Add(0x0008, 0x0064, "CS", "DI");
  rows.Add(0x0008, 0x0070, "LO", OrDefault(record.Manufacturer.view(), DefaultManufacturer));
  rows.Add(0x0008, 0x0080, "LO", OrDefault(record.InstitutionName.view(), DefaultInstitutionName));
  rows.Add(0x0008, 0x0090, "PN", record.ReferringPhysicianName.view());
  rows.Add(0x0008, 0x1030, "LO", record.StudyDescription.view());
  if (!IsBlank(record.SeriesDescription.view()) || DcmWriteSeriesDescription) {
    rows.Add(0x0008, 0x103E, "LO", record.SeriesDescription.view());
  }
  if (!IsBlank(record.ManufacturerModelName.view())) rows.Add(0x0008, 0x1090, "LO", record.ManufacturerModelName.view());
  if (kind != TObjectKind::SecondaryCapture) rows.AddCodeSequence(0x0008, 0x2218, EyeAnatomicRegion);
  if (!IsNullMarker(record.CreatorVersionUID.view())) {
    rows.Add(0x0008, 0x9123, "UI", OrDefault(record.CreatorVersionUID.view(), DefaultCreatorVersionUid));
  }
}

void AddPatientGroup(TTableBuilder& rows, const TDcmConvertData& record, TObjectKind kind) {
  rows.AddGroupLength(0x0010);
  const bool ophthalmic = kind == TObjectKind::OphthalmicPhotography;
  rows.Add(0x0010, 0x0010, "PN", record.PatientName.view(), ophthalmic);
  rows.Add(0x0010, 0x0020, "LO", record.PatientID.view(), ophthalmic);
  if (DcmWriteNullPIID || !IsBlank(record.IssuerOfPatientID.view())) {
    rows.Add(0x0010, 0x0021, "LO", record.IssuerOfPatientID.view());
  }
  rows.Add(0x0010, 0x0030, "DA", record.PatientBirthDate.view());
  rows.Add(0x0010, 0x0040, "CS", record.PatientSex.view());
}

void AddAcquisitionGroup(TTableBuilder& rows, const TDcmConvertData& record, TObjectKind kind) {
  const bool video = kind == TObjectKind::Video;
  const bool ophthalmic = kind == TObjectKind::OphthalmicPhotography;
  rows.AddGroupLength(0x0018);
  if (video) rows.Add(0x0018, 0x0040, "IS", VideoCineRate);
  if (!ophthalmic) {
    rows.Add(0x0018, 0x1016, "LO", SecondaryCaptureDeviceManufacturer);
    rows.Add(0x0018, 0x1018, "LO", SecondaryCaptureDeviceModelName);
    rows.Add(0x0018, 0x1019, "LO", SecondaryCaptureDeviceSoftwareVersions);
  }
  if (!IsNullMarker(record.SoftwareVersions.view())) {
    rows.Add(0x0018, 0x1020, "LO", OrDefault(record.SoftwareVersions.view(), DefaultSoftwareVersions));
  }
  if (video) rows.Add(0x0018, 0x1063, "DS", VideoFrameTime);
  if (ophthalmic) {
    rows.Add(0x0018, 0x1063, "DS", StillFrameTime);
    // Synchronization: the picture's time is tied to no other acquisition.
    rows.Add(0x0018, 0x106A, "CS", NoSynchronizationTrigger);
    rows.Add(0x0018, 0x1800, "CS", AcquisitionTimeNotSynchronized);
    rows.AddEmpty(0x0018, 0x7004, "CS");  // Detector Type
  }
  rows.Add(0x0018, 0x9004, "CS", "PRODUCT");
}

void AddRelationshipGroup(TTableBuilder& rows, const TDcmConvertData& record, TObjectKind kind) {
  const bool ophthalmic = kind == TObjectKind::OphthalmicPhotography;
  rows.AddGroupLength(0x0020);
  rows.Add(0x0020, 0x000D, "UI", record.StudyInstanceUID.view());
  rows.Add(0x0020, 0x000E, "UI", record.SeriesInstanceUID.view());
  rows.Add(0x0020, 0x0010, "SH", record.StudyID.view(), ophthalmic);
  rows.Add(0x0020, 0x0011, "IS", record.SeriesNumber.view(), ophthalmic);
  rows.Add(0x0020, 0x0012, "IS", record.AcquisitionNumber.view());
  rows.AddNumber(0x0020, 0x0013, "IS", record.InstanceNumber);
  rows.Add(0x0020, 0x0020, "CS", "L\\P");
  if (ophthalmic) {
    // The series' Laterality may not stand beside an Image Laterality, which this object always has.
    rows.Add(0x0020, 0x0062, "CS", OphthalmicImageLaterality(record));
    rows.Add(0x0020, 0x0200, "UI", UtcSynchronizationFrameOfReferenceUid);
    return;
  }
  if (!IsNullMarker(record.Laterality.view())) rows.Add(0x0020, 0x0060, "CS", EmptyWhenBlank(record.Laterality.view()));
  if (!IsNullMarker(record.ImageLaterality.view())) {
    rows.Add(0x0020, 0x0062, "CS", EmptyWhenBlank(record.ImageLaterality.view()));
  }
}

// The acquisition and photographic parameters of an ophthalmic photograph: only
// the device is known; the rest is type 2 and left empty.
void AddOphthalmicGroup(TTableBuilder& rows) {
  rows.AddGroupLength(0x0022);
  rows.AddEmpty(0x0022, 0x0005, "CS");  // Patient Eye Movement Commanded
  rows.AddEmpty(0x0022, 0x000A, "FL");  // Emmetropic Magnification
  rows.AddEmpty(0x0022, 0x000B, "FL");  // Intra Ocular Pressure
  rows.AddEmpty(0x0022, 0x000C, "FL");  // Horizontal Field of View
  rows.AddEmpty(0x0022, 0x000D, "CS");  // Pupil Dilated
  rows.AddCodeSequence(0x0022, 0x0015, AcquisitionDevice());
  rows.AddEmptySequence(0x0022, 0x0016);  // Illumination Type Code Sequence
  rows.AddEmptySequence(0x0022, 0x0017);  // Light Path Filter Type Stack Code Sequence
  rows.AddEmptySequence(0x0022, 0x0018);  // Image Path Filter Type Stack Code Sequence
  rows.AddEmptySequence(0x0022, 0x0019);  // Lenses Code Sequence
  rows.AddEmptySequence(0x0022, 0x001B);  // Refractive State Sequence
}

void AddImagePixelGroup(TTableBuilder& rows, const TDcmConvertData& record, TObjectKind kind) {
  const bool video = kind == TObjectKind::Video;
  const bool ophthalmic = kind == TObjectKind::OphthalmicPhotography;
  rows.AddGroupLength(0x0028);
  rows.AddNumber(0x0028, 0x0002, "US", record.SamplesPerPixel);
  rows.Add(0x0028, 0x0004, "CS", record.PhotometricInterpretation.view());
  if (HasPlanarConfiguration(record)) rows.AddNumber(0x0028, 0x0006, "US", 0);
  rows.Add(0x0028, 0x0008, "IS", video ? VideoNumberOfFrames : "1");
  // The encoder writes the Frame Time tag itself; the text only gives the length 4.
  if (video || ophthalmic) rows.Add(0x0028, 0x0009, "AT", "0000");
  rows.AddNumber(0x0028, 0x0010, "US", record.Rows);
  rows.AddNumber(0x0028, 0x0011, "US", record.Columns);
  rows.AddNumber(0x0028, 0x0100, "US", record.BitsAllocated);
  // High Bit is Bits Stored - 1 for the unsigned, low-aligned samples written here.
  // The ophthalmic objects store every allocated bit: a 12-bit stream's samples
  // keep their values in a 16-bit range.
  const std::int32_t highBit = ophthalmic ? record.BitsAllocated - 1 : record.HighBit;
  rows.AddNumber(0x0028, 0x0101, "US", highBit + 1);
  rows.AddNumber(0x0028, 0x0102, "US", highBit);
  rows.AddNumber(0x0028, 0x0103, "US", 0);
  if (ophthalmic) {
    rows.Add(0x0028, 0x0301, "CS", OphthalmicBurnedInAnnotation(record));
    const TLossyCompression lossy = DescribeLossyCompression(record, ChooseTransferSyntax(record));
    rows.Add(0x0028, 0x2110, "CS", lossy.flag);
    rows.Add(0x0028, 0x2112, "DS", lossy.ratio);
    rows.Add(0x0028, 0x2114, "CS", lossy.method);
    return;
  }
  if (!IsNullMarker(record.BurnedInAnnotation.view())) {
    rows.Add(0x0028, 0x0301, "CS", EmptyWhenBlank(record.BurnedInAnnotation.view()));
  }
  if (video) rows.Add(0x0028, 0x2110, "CS", "01");
}

// Text above ASCII means nothing to a reader without a declared character set:
// when the settings name none, the process code page's defined term is written.
void DeclareCodePageWhenNeeded(TTableBuilder& rows) {
  if (!IsBlank(DcmCharacterSet) || !rows.HoldsNonAsciiText()) return;
  const std::string term = CharacterSetTermForCodePage(AnsiCodePageName());
  if (!term.empty()) rows.InsertAfter(0x0008, 0x0000, 0x0008, 0x0005, "CS", term);
}

}  // namespace

TInstanceCreation MakeInstanceCreation(const TDcmConvertData& record) {
  const double imageDateTime = TextToDateTime(record.ImageDate.str(), record.ImageTime.str());
  if (imageDateTime < 1.0) return {record.ImageDate.str(), record.ImageTime.str()};
  const TLocalTime created = DecodeDateTime(DateTimeAddSeconds(imageDateTime, 5 + RandomInt(10)));
  return {FormatLocalTime("yyyyMMdd", created), FormatLocalTime("hhnnss", created)};
}

TDcmMetaData ComposeDicomDataSet(TDcmConvertData& record, std::string& outputPath, const std::string& uidRoot,
                                 const std::string& uidDateText) {
  if (record.SOPClassUID.empty()) record.SOPClassUID = SecondaryCaptureSopClassUid;

  GenerateMissingUids(record, uidRoot, uidDateText);
  outputPath = ReplaceImageInstanceUidPlaceholder(outputPath, record.SOPInstanceUID.view());

  const bool video = IsVideoRecord(record);
  const TObjectKind kind = video                                    ? TObjectKind::Video
                           : IsOphthalmicPhotographyRecord(record) ? TObjectKind::OphthalmicPhotography
                                                                   : TObjectKind::SecondaryCapture;
  if (video) {
    record.Compressed = true;
    record.SamplesPerPixel = 3;
    record.BitsAllocated = 8;
    record.HighBit = 7;
    record.PhotometricInterpretation = VideoPhotometricInterpretation;
  }

  const TInstanceCreation creation = MakeInstanceCreation(record);

  if (IsBlank(record.SeriesDescription.view()) && DcmWriteSeriesDescription) {
    record.SeriesDescription = record.StudyDescription.view();
  }

  TDcmMetaData table;
  TTableBuilder rows(table);
  AddFileMetaGroup(rows, record);
  AddIdentifyingGroup(rows, record, creation, kind);
  AddPatientGroup(rows, record, kind);
  AddAcquisitionGroup(rows, record, kind);
  AddRelationshipGroup(rows, record, kind);
  if (kind == TObjectKind::OphthalmicPhotography) AddOphthalmicGroup(rows);
  AddImagePixelGroup(rows, record, kind);
  if (kind != TObjectKind::SecondaryCapture) {
    rows.AddGroupLength(0x0040);
    rows.AddEmptySequence(0x0040, 0x0555);  // Acquisition Context Sequence
  }
  if (kind == TObjectKind::OphthalmicPhotography && record.PhotometricInterpretation.view() == "MONOCHROME2") {
    rows.AddGroupLength(0x2050);
    rows.Add(0x2050, 0x0020, "CS", IdentityPresentationLut);
  }
  rows.AddGroupLength(0x7FE0);
  rows.Add(0x7FE0, 0x0010, "OB");
  DeclareCodePageWhenNeeded(rows);
  return table;
}
