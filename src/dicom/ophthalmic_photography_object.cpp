// Ophthalmic Photography 8 Bit and 16 Bit Image Storage: a still of the eye
// whose laterality and samples the object accepts (ophthalmic_photography.h).
// Its type 2 elements are written empty when the documents give no value.
#include <string_view>

#include "dicom/dicom_objects.h"
#include "dicom/dicom_uids.h"
#include "dicom/object_values.h"

namespace {

using namespace ObjectValues;

constexpr std::string_view OphthalmicModality = "OP";
// One frame shown for no set time: the Frame Increment Pointer of a still needs a target.
constexpr std::string_view StillFrameTime = "0";
// Synchronization: the picture's time is tied to no other acquisition.
constexpr std::string_view NoSynchronizationTrigger = "NO TRIGGER";
constexpr std::string_view AcquisitionTimeNotSynchronized = "N";
constexpr std::string_view IdentityPresentationLut = "IDENTITY";

TRowText ImageType(const TObjectInput& input) { return OphthalmicImageType(input.record); }
TRowText AcquisitionDateTime(const TObjectInput& input) { return OphthalmicAcquisitionDateTime(input.record); }
TRowText ImageLaterality(const TObjectInput& input) { return OphthalmicImageLaterality(input.record); }
TRowText BurnedInAnnotation(const TObjectInput& input) { return OphthalmicBurnedInAnnotation(input.record); }

// A grey picture is shown through the identity; colour needs no presentation LUT.
TRowText WhenMonochrome(const TObjectInput& input, std::string_view text) {
  if (input.record.PhotometricInterpretation.view() != "MONOCHROME2") return std::nullopt;
  return std::string(text);
}
TRowText PresentationLutGroup(const TObjectInput& input) { return WhenMonochrome(input, {}); }
TRowText PresentationLutShape(const TObjectInput& input) { return WhenMonochrome(input, IdentityPresentationLut); }

constexpr TObjectRow Rows[] = {
    {0x0008, 0x0000, TVr::UL, NoValue()},
    {0x0008, 0x0005, TVr::CS, From(&SpecificCharacterSet)},
    {0x0008, 0x0008, TVr::CS, From(&ImageType)},
    {0x0008, 0x0012, TVr::DA, From(&InstanceCreationDate)},
    {0x0008, 0x0013, TVr::TM, From(&InstanceCreationTime)},
    {0x0008, 0x0016, TVr::UI, From(&SopClassUid)},
    {0x0008, 0x0018, TVr::UI, From(&SopInstanceUid)},
    {0x0008, 0x0020, TVr::DA, From(&StudyDate), Kept},
    {0x0008, 0x0021, TVr::DA, From(&SeriesDate)},
    {0x0008, 0x0022, TVr::DA, From(&ImageDate)},
    {0x0008, 0x0023, TVr::DA, From(&ImageDate)},
    {0x0008, 0x002A, TVr::DT, From(&AcquisitionDateTime)},
    {0x0008, 0x0030, TVr::TM, From(&StudyTime), Kept},
    {0x0008, 0x0031, TVr::TM, From(&SeriesTime)},
    {0x0008, 0x0032, TVr::TM, From(&ImageTime)},
    {0x0008, 0x0033, TVr::TM, From(&ImageTime)},
    {0x0008, 0x0050, TVr::SH, From(&AccessionNumber), Kept},
    {0x0008, 0x0060, TVr::CS, Fixed(OphthalmicModality)},
    {0x0008, 0x0070, TVr::LO, From(&Manufacturer)},
    {0x0008, 0x0080, TVr::LO, From(&InstitutionName)},
    {0x0008, 0x0090, TVr::PN, From(&ReferringPhysicianName), Kept},
    {0x0008, 0x1030, TVr::LO, From(&StudyDescription)},
    {0x0008, 0x103E, TVr::LO, From(&SeriesDescription)},
    {0x0008, 0x1090, TVr::LO, From(&ManufacturerModelName)},
    {0x0008, 0x2218, TVr::SQ, ItemOf(&EyeRegion)},
    {0x0008, 0x9123, TVr::UI, From(&InstanceCreatorVersionUid)},

    {0x0010, 0x0000, TVr::UL, NoValue()},
    {0x0010, 0x0010, TVr::PN, From(&PatientName), Kept},
    {0x0010, 0x0020, TVr::LO, From(&PatientId), Kept},
    {0x0010, 0x0021, TVr::LO, From(&IssuerOfPatientId), Kept},
    {0x0010, 0x0030, TVr::DA, From(&PatientBirthDate), Kept},
    {0x0010, 0x0040, TVr::CS, From(&PatientSex), Kept},

    {0x0018, 0x0000, TVr::UL, NoValue()},
    {0x0018, 0x1020, TVr::LO, From(&SoftwareVersions)},
    {0x0018, 0x1063, TVr::DS, Fixed(StillFrameTime)},
    {0x0018, 0x106A, TVr::CS, Fixed(NoSynchronizationTrigger)},
    {0x0018, 0x1800, TVr::CS, Fixed(AcquisitionTimeNotSynchronized)},
    {0x0018, 0x7004, TVr::CS, NoValue(), Kept},  // Detector Type
    {0x0018, 0x9004, TVr::CS, Fixed(ProductData)},

    {0x0020, 0x0000, TVr::UL, NoValue()},
    {0x0020, 0x000D, TVr::UI, From(&StudyInstanceUid)},
    {0x0020, 0x000E, TVr::UI, From(&SeriesInstanceUid)},
    {0x0020, 0x0010, TVr::SH, From(&StudyId), Kept},
    {0x0020, 0x0011, TVr::IS, From(&SeriesNumber), Kept},
    {0x0020, 0x0012, TVr::IS, From(&AcquisitionNumber)},
    {0x0020, 0x0013, TVr::IS, From(&InstanceNumber)},
    {0x0020, 0x0020, TVr::CS, Fixed(LeftPosterior), Kept},
    // The series' Laterality may not stand beside an Image Laterality, which this object always has.
    {0x0020, 0x0062, TVr::CS, From(&ImageLaterality), Kept},
    {0x0020, 0x0200, TVr::UI, Fixed(UtcSynchronizationFrameOfReferenceUid)},

    // Of the acquisition and photographic parameters only the device is known.
    {0x0022, 0x0000, TVr::UL, NoValue()},
    {0x0022, 0x0005, TVr::CS, NoValue(), Kept},  // Patient Eye Movement Commanded
    {0x0022, 0x000A, TVr::FL, NoValue(), Kept},  // Emmetropic Magnification
    {0x0022, 0x000B, TVr::FL, NoValue(), Kept},  // Intra Ocular Pressure
    {0x0022, 0x000C, TVr::FL, NoValue(), Kept},  // Horizontal Field of View
    {0x0022, 0x000D, TVr::CS, NoValue(), Kept},  // Pupil Dilated
    {0x0022, 0x0015, TVr::SQ, ItemOf(&AcquisitionDevice)},
    {0x0022, 0x0016, TVr::SQ, NoValue()},  // Illumination Type Code Sequence
    {0x0022, 0x0017, TVr::SQ, NoValue()},  // Light Path Filter Type Stack Code Sequence
    {0x0022, 0x0018, TVr::SQ, NoValue()},  // Image Path Filter Type Stack Code Sequence
    {0x0022, 0x0019, TVr::SQ, NoValue()},  // Lenses Code Sequence
    {0x0022, 0x001B, TVr::SQ, NoValue()},  // Refractive State Sequence

    {0x0028, 0x0000, TVr::UL, NoValue()},
    {0x0028, 0x0002, TVr::US, From(&SamplesPerPixel)},
    {0x0028, 0x0004, TVr::CS, From(&PhotometricInterpretation)},
    {0x0028, 0x0006, TVr::US, From(&PlanarConfiguration)},
    {0x0028, 0x0008, TVr::IS, Fixed(SingleFrame)},
    {0x0028, 0x0009, TVr::AT, Fixed(FrameTimePointer)},
    {0x0028, 0x0010, TVr::US, From(&PixelRows)},
    {0x0028, 0x0011, TVr::US, From(&PixelColumns)},
    {0x0028, 0x0100, TVr::US, From(&BitsAllocated)},
    {0x0028, 0x0101, TVr::US, From(&BitsStored)},
    {0x0028, 0x0102, TVr::US, From(&HighBit)},
    {0x0028, 0x0103, TVr::US, Fixed("0")},
    {0x0028, 0x0301, TVr::CS, From(&BurnedInAnnotation), Kept},
    {0x0028, 0x2110, TVr::CS, From(&LossyCompression)},
    {0x0028, 0x2112, TVr::DS, From(&LossyCompressionRatio)},
    {0x0028, 0x2114, TVr::CS, From(&LossyCompressionMethod)},

    {0x0040, 0x0000, TVr::UL, NoValue()},
    {0x0040, 0x0555, TVr::SQ, NoValue()},  // Acquisition Context Sequence

    {0x2050, 0x0000, TVr::UL, From(&PresentationLutGroup)},
    {0x2050, 0x0020, TVr::CS, From(&PresentationLutShape)},

    {0x7FE0, 0x0000, TVr::UL, NoValue()},
    {0x7FE0, 0x0010, TVr::OB, NoValue()},
};

void LeavesTheRecord(TDcmConvertData&) {}

constexpr TDicomObject Object{"Ophthalmic Photography", &IsOphthalmicPhotographyRecord, &LeavesTheRecord, Rows};

}  // namespace

const TDicomObject& OphthalmicPhotographyObject() { return Object; }
