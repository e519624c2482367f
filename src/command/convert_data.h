// The conversion record: every attribute the DICOM file will carry plus the
// description of the encoded pixel data.
#pragma once

#include <cstdint>
#include <type_traits>

#include "command/fixed_text.h"

struct TDcmConvertData {
  bool Compressed;
  const std::uint8_t* ESFileData;
  std::int32_t ESFileSize;
  std::int32_t ESFileTypeCode;
  std::int32_t DICOMType;
  const std::uint8_t* PixelDataPtr;
  std::int32_t PixelDataSize;
  std::int32_t WindowCenter;
  std::int32_t WindowWidth;
  std::int32_t SamplesPerPixel;
  std::int32_t BitsAllocated;
  std::int32_t HighBit;
  std::int32_t Columns;
  std::int32_t Rows;
  std::int32_t InstanceNumber;
  TFixedText<64> PatientName;
  TFixedText<64> PatientID;
  TFixedText<64> PatientBirthDate;
  TFixedText<64> PatientSex;
  TFixedText<64> IssuerOfPatientID;
  TFixedText<64> ReferringPhysicianName;
  TFixedText<128> InstitutionName;
  TFixedText<128> Manufacturer;
  TFixedText<128> ManufacturerModelName;
  TFixedText<128> FrameOfReferenceUID;
  TFixedText<128> SOPClassUID;
  TFixedText<128> SOPInstanceUID;
  TFixedText<128> TransferSyntaxUID;
  TFixedText<128> SeriesInstanceUID;
  TFixedText<128> StudyInstanceUID;
  TFixedText<128> StudyDescription;
  TFixedText<128> SeriesDescription;
  TFixedText<128> ImageType;
  TFixedText<128> PdfDocTitle;
  TFixedText<32> StudyDate;
  TFixedText<32> SeriesDate;
  TFixedText<32> ImageDate;
  TFixedText<32> StudyTime;
  TFixedText<32> SeriesTime;
  TFixedText<32> ImageTime;
  TFixedText<32> SeriesNumber;
  TFixedText<32> AcquisitionNumber;
  TFixedText<32> PhotometricInterpretation;
  TFixedText<32> BurnedInAnnotation;
  TFixedText<32> Modality;
  TFixedText<32> StudyID;
  TFixedText<32> PixelSpacing;
  TFixedText<32> CompressionHint;
  TFixedText<64> AccessionNumber;
  TFixedText<64> Laterality;
  TFixedText<64> ImageLaterality;
  TFixedText<64> ImagePositionPatient;
  TFixedText<64> ImageOrientationPatient;
  TFixedText<64> CreatorVersionUID;
  TFixedText<64> SoftwareVersions;
  // What a video stream's headers state; empty when they could not be read.
  TFixedText<16> NumberOfFrames;
  TFixedText<16> FrameTime;
  TFixedText<16> CineRate;
};

static_assert(std::is_trivially_copyable_v<TDcmConvertData>);

// The record of the run, owned by the entry routine.
extern TDcmConvertData ConvertData;

// Sets every byte of the record to zero.
void InitConvertData(TDcmConvertData& data);
