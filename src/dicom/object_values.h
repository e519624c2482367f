// Where the rows of the objects take their values: the conversion record, the
// writer's settings and the writer's own defaults. Each gives the text of one
// element, or none when the element is left out of the file.
#pragma once

#include <string_view>

#include "dicom/object_table.h"

namespace ObjectValues {

// Fixed texts every object of this writer states alike.
inline constexpr std::string_view DeviceManufacturer = "Lumtarra";
inline constexpr std::string_view DeviceModelName = "Vusk";
inline constexpr std::string_view DeviceSoftwareVersions = "1.0";
inline constexpr std::string_view SingleFrame = "1";
inline constexpr std::string_view ProductData = "PRODUCT";
inline constexpr std::string_view LeftPosterior = "L\\P";
// The serialiser writes the Frame Time tag itself; the text only gives the length 4.
inline constexpr std::string_view FrameTimePointer = "0000";
inline constexpr TWhenEmpty Kept = TWhenEmpty::Kept;

// File meta information and SOP common.
TRowText SopClassUid(const TObjectInput& input);
TRowText SopInstanceUid(const TObjectInput& input);
TRowText TransferSyntaxUid(const TObjectInput& input);
// The settings' character set when it is not blank.
TRowText SpecificCharacterSet(const TObjectInput& input);
TRowText InstanceCreationDate(const TObjectInput& input);
TRowText InstanceCreationTime(const TObjectInput& input);
// The record's creator version UID or the writer's; none for "#NULL#".
TRowText InstanceCreatorVersionUid(const TObjectInput& input);

// Study, series and equipment.
TRowText StudyDate(const TObjectInput& input);
TRowText SeriesDate(const TObjectInput& input);
TRowText ImageDate(const TObjectInput& input);
TRowText StudyTime(const TObjectInput& input);
TRowText SeriesTime(const TObjectInput& input);
TRowText ImageTime(const TObjectInput& input);
TRowText AccessionNumber(const TObjectInput& input);
TRowText StatedModality(const TObjectInput& input);
// The record's values, or the writer's defaults when blank.
TRowText Manufacturer(const TObjectInput& input);
TRowText InstitutionName(const TObjectInput& input);
TRowText ReferringPhysicianName(const TObjectInput& input);
TRowText StudyDescription(const TObjectInput& input);
// Written when the record has one or the settings ask for the study description's fallback.
TRowText SeriesDescription(const TObjectInput& input);
// Written only when the record has one.
TRowText ManufacturerModelName(const TObjectInput& input);
// The record's software versions or the writer's; none for "#NULL#".
TRowText SoftwareVersions(const TObjectInput& input);
TRowText StudyInstanceUid(const TObjectInput& input);
TRowText SeriesInstanceUid(const TObjectInput& input);
TRowText StudyId(const TObjectInput& input);
TRowText SeriesNumber(const TObjectInput& input);
TRowText AcquisitionNumber(const TObjectInput& input);
TRowText InstanceNumber(const TObjectInput& input);

// Patient.
TRowText PatientName(const TObjectInput& input);
TRowText PatientId(const TObjectInput& input);
// Written when the record has one or the settings ask for an empty one.
TRowText IssuerOfPatientId(const TObjectInput& input);
TRowText PatientBirthDate(const TObjectInput& input);
TRowText PatientSex(const TObjectInput& input);

// The document's own texts where the object leaves them free: none for
// "#NULL#", empty when blank.
TRowText StatedImageType(const TObjectInput& input);
TRowText StatedLaterality(const TObjectInput& input);
TRowText StatedImageLaterality(const TObjectInput& input);
TRowText StatedBurnedInAnnotation(const TObjectInput& input);

// Image pixel description of the record.
TRowText SamplesPerPixel(const TObjectInput& input);
TRowText PhotometricInterpretation(const TObjectInput& input);
// Zero (colour-by-pixel) for three samples in a colour model that has planes; none otherwise.
TRowText PlanarConfiguration(const TObjectInput& input);
TRowText PixelRows(const TObjectInput& input);
TRowText PixelColumns(const TObjectInput& input);
TRowText BitsAllocated(const TObjectInput& input);
// Bits Stored and High Bit of the record's unsigned, low-aligned samples.
TRowText BitsStored(const TObjectInput& input);
TRowText HighBit(const TObjectInput& input);

// Lossy Image Compression of a JPEG stream, its ratio and method
// (DescribeLossyCompression); ratio and method none for a lossless one.
TRowText LossyCompression(const TObjectInput& input);
TRowText LossyCompressionRatio(const TObjectInput& input);
TRowText LossyCompressionMethod(const TObjectInput& input);

// What a video stream's headers state (the record's texts), or what is assumed
// when they could not be read: 685 frames of 40 ms, 25 a second.
TRowText VideoNumberOfFrames(const TObjectInput& input);
TRowText VideoFrameTime(const TObjectInput& input);
TRowText VideoCineRate(const TObjectInput& input);
// The compression method of the wrapped stream's transfer syntax.
TRowText VideoCompressionMethod(const TObjectInput& input);
// The document's Image Type when it states one, ORIGINAL\PRIMARY otherwise: the element is required.
TRowText VideoImageType(const TObjectInput& input);

// The acquisition device of the settings, the fundus camera when they name none known.
const TCodedConcept& AcquisitionDevice(const TObjectInput& input);
const TCodedConcept& EyeRegion(const TObjectInput& input);

}  // namespace ObjectValues
