// What a still needs to be written as an Ophthalmic Photography image rather
// than a Secondary Capture: which of the two objects its samples call for, the
// eye it shows, and the values of the object's type 1 attributes that the
// conversion record does not carry.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command/convert_data.h"
#include "dicom/writer_settings.h"

struct TCodedConcept {
  std::string_view value;
  std::string_view scheme;
  std::string_view meaning;
};

// The eye, as the Anatomic Region Sequence of an ophthalmic picture or video codes it.
inline constexpr TCodedConcept EyeAnatomicRegion{"81745001", "SCT", "Eye"};

// The devices that may be named as the Acquisition Device Type of an ophthalmic
// photograph (DICOM context group 4202), the fundus camera first.
std::span<const TCodedConcept> OphthalmicPhotographyAcquisitionDevices();

// The device whose code value or code meaning (any letter case) is text; none
// when the group has no such code.
const TCodedConcept* FindAcquisitionDevice(std::string_view text);

// True when the record's SOP class, trimmed, is either Ophthalmic Photography class.
bool IsOphthalmicPhotographyRecord(const TDcmConvertData& record);

// The laterality the first document states for the picture: Image Laterality,
// or the series' Laterality when Image Laterality is blank or "#NULL#"; trimmed.
std::string StatedImageLaterality(const TDcmConvertData& record);

// "R", "L" or "B" (any letter case in the record) as the object writes it, or
// empty when the stated laterality is none of these.
std::string OphthalmicImageLaterality(const TDcmConvertData& record);

// Why the record cannot become an Ophthalmic Photography image (it stays a
// Secondary Capture then), or empty when it can.
std::string OphthalmicPhotographyRefusal(const TDcmConvertData& record);

// The 8 Bit class for samples of 8 bits, the 16 Bit class for samples of 16.
std::string_view OphthalmicPhotographySopClassUid(const TDcmConvertData& record);

// The record's Image Type when the object accepts it (ORIGINAL, PRIMARY, no
// third value), "ORIGINAL\PRIMARY" otherwise.
std::string OphthalmicImageType(const TDcmConvertData& record);

// The record's Burned In Annotation when it is YES or NO (any letter case),
// otherwise "YES": a picture of unknown content may show who the patient is.
std::string OphthalmicBurnedInAnnotation(const TDcmConvertData& record);

// Acquisition Date Time: the image date followed by the image time, each trimmed.
std::string OphthalmicAcquisitionDateTime(const TDcmConvertData& record);

// Lossy Image Compression and, for lossy data, its ratio and method.
struct TLossyCompression {
  std::string_view flag;  // "00" or "01"
  std::string ratio;      // uncompressed size over stream size, two decimals; empty for "00"
  std::string_view method;
};

// The lossless transfer syntaxes (JPEG lossless, JPEG-LS lossless, native) give
// "00"; every other JPEG stream "01"
// with method ISO_10918_1 and the ratio of the samples' size to the stream's.
TLossyCompression DescribeLossyCompression(const TDcmConvertData& record, std::string_view transferSyntaxUid);
