// How the writer labels the encoded stream and places it in the file as one
// fragment of encapsulated pixel data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "command/convert_data.h"
#include "dicom/dicom_uids.h"
#include "dicom/element_encoder.h"

class TOutputFile;


// A video is a record whose SOP class, trimmed, is Video Photographic Image Storage.
bool IsVideoRecord(const TDcmConvertData& record);

// How the pixel data lies in the file: an encapsulated still (one offset in the
// Basic Offset Table), an encapsulated video (empty table), or native samples
// with a defined length, as Explicit VR Little Endian holds them.
enum class TPixelDataForm { EncapsulatedStill, EncapsulatedVideo, Native };
TPixelDataForm PixelDataFormOf(const TDcmConvertData& record);

// The record's transfer syntax, trimmed (the driver states what a JPEG source's
// frame is); without one, JPEG Baseline for a still and MPEG-2 Main Profile for a
// video.
std::string ChooseTransferSyntax(const TDcmConvertData& record);

// Refuses (EDcmWriteError) a record whose stream cannot be written: no stream,
// a negative size, or a size whose group length would not fit the signed 32-bit
// lengths of the file.
void CheckPixelStream(const TDcmConvertData& record);

// The value of (7FE0,0000): padded stream length + 40 for a still (Basic Offset
// Table with one entry) or + 36 for a video (empty table). Raises EDcmWriteError
// when the size is negative or the sum exceeds the signed 32-bit range.
std::int32_t PixelDataGroupLength(std::int32_t pixelDataSize, bool video);
// The same for any form; native samples take + 12 (the Pixel Data header alone).
std::int32_t PixelDataGroupLength(std::int32_t pixelDataSize, TPixelDataForm form);

// Encapsulated: Pixel Data with undefined length, the Basic Offset Table item
// and the header of the one fragment item. Native: Pixel Data with the padded
// length, OW for samples of more than 8 bits and OB otherwise.
void WritePixelDataHeader(THeaderBuffer& headerBuffer, std::uint32_t& position, const TDcmConvertData& record);

// The stream straight from the record's memory, its padding byte and, when
// encapsulated, the sequence delimitation item; a file without its delimiter is no DICOM file, so
// a failure of any of them raises.
void WritePixelStream(TOutputFile& file, const TDcmConvertData& record);
