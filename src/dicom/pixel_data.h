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

// Pixel Data with undefined length, the Basic Offset Table item and the header
// of the one fragment item.
void WritePixelDataHeader(THeaderBuffer& headerBuffer, std::uint32_t& position, std::int32_t pixelDataSize,
                          bool video);

// The stream straight from the record's memory, its padding byte and the
// sequence delimitation item; a file without its delimiter is no DICOM file, so
// a failure of any of them raises.
void WritePixelStream(TOutputFile& file, const TDcmConvertData& record);
