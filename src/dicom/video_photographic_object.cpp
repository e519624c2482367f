// Video Photographic Image Storage: an MPEG stream wrapped whole, of the eye,
// with the document's own texts where the object leaves them free. Size, frames
// and timing are what the stream's headers state (the driver reads them); the
// type 2 elements of its modules are written empty when the documents give no value.
#include <string_view>

#include "dicom/dicom_objects.h"
#include "dicom/object_values.h"
#include "dicom/pixel_data.h"

namespace {

using namespace ObjectValues;

// Colour in YCbCr with the two chroma planes halved in width and height. DescribeMpegPixels puts
// this into the record, so it is the record that carries the value on to element (0028,0004).
constexpr std::string_view PhotometricOfMpeg = "YBR_PARTIAL_420";
// Lossy Image Compression (0028,2110) takes "01" when the picture has been through lossy
// compression, as MPEG video has.
constexpr std::string_view LossyCompressed = "01";

// Rows stand in ascending order of group and element, the order DICOM demands of a data set, so a
// new row goes in at its tag's place and not at the end. Each group opens with its element 0000,
// the group length: that number depends on the encoded size of the elements after it, so the table
// can give no value there. Pixel Data (7FE0,0010) has no value here either and comes last.
// ImageDate and ImageTime each fill two elements, acquisition and content, so these pairs cannot
// differ.
constexpr TObjectRow Rows[] = {
    {0x0008, 0x0000, TVr::UL, NoValue()},
    {0x0008, 0x0005, TVr::CS, From(&SpecificCharacterSet)},
    {0x0008, 0x0008, TVr::CS, From(&VideoImageType)},
    {0x0008, 0x0012, TVr::DA, From(&InstanceCreationDate)},
    {0x0008, 0x0013, TVr::TM, From(&InstanceCreationTime)},
    {0x0008, 0x0016, TVr::UI, From(&SopClassUid)},
    {0x0008, 0x0018, TVr::UI, From(&SopInstanceUid)},
    {0x0008, 0x0020, TVr::DA, From(&StudyDate), Kept},
    {0x0008, 0x0021, TVr::DA, From(&SeriesDate)},
    {0x0008, 0x0022, TVr::DA, From(&ImageDate)},
    {0x0008, 0x0023, TVr::DA, From(&ImageDate)},
    {0x0008, 0x0030, TVr::TM, From(&StudyTime), Kept},
    {0x0008, 0x0031, TVr::TM, From(&SeriesTime)},
    {0x0008, 0x0032, TVr::TM, From(&ImageTime)},
    {0x0008, 0x0033, TVr::TM, From(&ImageTime)},
    {0x0008, 0x0050, TVr::SH, From(&AccessionNumber), Kept},
    {0x0008, 0x0060, TVr::CS, From(&StatedModality)},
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
    {0x0018, 0x0040, TVr::IS, From(&VideoCineRate)},
    {0x0018, 0x1016, TVr::LO, Fixed(DeviceManufacturer)},
    {0x0018, 0x1018, TVr::LO, Fixed(DeviceModelName)},
    {0x0018, 0x1019, TVr::LO, Fixed(DeviceSoftwareVersions)},
    {0x0018, 0x1020, TVr::LO, From(&SoftwareVersions)},
    {0x0018, 0x1063, TVr::DS, From(&VideoFrameTime)},
    {0x0018, 0x9004, TVr::CS, Fixed(ProductData)},

    {0x0020, 0x0000, TVr::UL, NoValue()},
    {0x0020, 0x000D, TVr::UI, From(&StudyInstanceUid)},
    {0x0020, 0x000E, TVr::UI, From(&SeriesInstanceUid)},
    {0x0020, 0x0010, TVr::SH, From(&StudyId), Kept},
    {0x0020, 0x0011, TVr::IS, From(&SeriesNumber), Kept},
    {0x0020, 0x0012, TVr::IS, From(&AcquisitionNumber)},
    {0x0020, 0x0013, TVr::IS, From(&InstanceNumber)},
    {0x0020, 0x0020, TVr::CS, Fixed(LeftPosterior), Kept},
    {0x0020, 0x0060, TVr::CS, From(&StatedLaterality), Kept},
    {0x0020, 0x0062, TVr::CS, From(&StatedImageLaterality), Kept},

    {0x0028, 0x0000, TVr::UL, NoValue()},
    {0x0028, 0x0002, TVr::US, From(&SamplesPerPixel)},
    {0x0028, 0x0004, TVr::CS, From(&PhotometricInterpretation)},
    {0x0028, 0x0006, TVr::US, From(&PlanarConfiguration)},
    {0x0028, 0x0008, TVr::IS, From(&VideoNumberOfFrames)},
    {0x0028, 0x0009, TVr::AT, Fixed(FrameTimePointer)},
    {0x0028, 0x0010, TVr::US, From(&PixelRows)},
    {0x0028, 0x0011, TVr::US, From(&PixelColumns)},
    {0x0028, 0x0100, TVr::US, From(&BitsAllocated)},
    {0x0028, 0x0101, TVr::US, From(&BitsStored)},
    {0x0028, 0x0102, TVr::US, From(&HighBit)},
    {0x0028, 0x0103, TVr::US, Fixed("0")},
    {0x0028, 0x0301, TVr::CS, From(&StatedBurnedInAnnotation), Kept},
    {0x0028, 0x2110, TVr::CS, Fixed(LossyCompressed)},
    {0x0028, 0x2114, TVr::CS, From(&VideoCompressionMethod)},

    {0x0040, 0x0000, TVr::UL, NoValue()},
    {0x0040, 0x0555, TVr::SQ, NoValue()},  // Acquisition Context Sequence

    {0x7FE0, 0x0000, TVr::UL, NoValue()},
    {0x7FE0, 0x0010, TVr::OB, NoValue()},
};

// The wrapped stream is 8-bit 4:2:0 colour whatever the picture settings said.
void DescribeMpegPixels(TDcmConvertData& record) {
  // All five fields are overwritten without looking at what they held, so this has to run after
  // anything that fills them from picture settings and before the rows are read.
  record.Compressed = true;
  // One luma and two chroma samples make up a pixel, even though 4:2:0 stores chroma at a lower
  // resolution.
  record.SamplesPerPixel = 3;
  record.BitsAllocated = 8;
  // Bits are counted from 0, so the top bit of an 8-bit sample is number 7. It has to change
  // together with BitsAllocated.
  record.HighBit = 7;
  record.PhotometricInterpretation = PhotometricOfMpeg;
}

// Ties the rows to their label, to IsVideoRecord and to the function that adjusts the record.
// Being constexpr, it is ready before any dynamic initialisation runs, so other static objects may
// refer to it.
constexpr TDicomObject Object{"Video Photographic", &IsVideoRecord, &DescribeMpegPixels, Rows};

}  // namespace

// The one name here with external linkage. It hands out a reference to a constant that lasts for
// the whole run, so callers may keep the reference and must not free it.
const TDicomObject& VideoPhotographicObject() { return Object; }
