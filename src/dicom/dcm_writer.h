// The DICOM writer as the conversion driver sees it: one call that composes the
// data set from the conversion record and writes the DICOM file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/convert_data.h"
#include "dicom/element_encoder.h"

// Writes the record as a DICOM file at path, in which every "%ImageInstanceUID%"
// (any letter case) becomes the SOP instance UID. Works on its own copy of the
// record; generated UIDs take a date text claimed host-wide (uid_claim.h). Refuses,
// with a level-10 line, a path that is the source file ESFileName, names no regular
// file, or whose UID would leave the file name (output_target.h). Logs its start,
// failures and end; true when the complete file is durably at its path.
bool SaveDicomFile(const std::string& path, TDcmConvertData record);

// Writes the header composed from the table, then the record's pixel stream.
// The file appears at path only complete and flushed to disk (output_file.h).
// Logs "Write DICOM file error : " + message and gives false on any failure,
// after which nothing of the new file remains.
bool WriteDicomFile(const std::string& path, const TDcmMetaData& table, const TDcmConvertData& record);

// Everything in front of the pixel stream: preamble, "DICM", the encoded rows
// with patched group lengths, the pixel data header and its first items.
// Raises EDcmWriteError for a record whose stream cannot be written and
// EDcmInternalError when the header does not fit its block.
std::vector<std::uint8_t> EncodeDicomHeader(const TDcmMetaData& table, const TDcmConvertData& record);
