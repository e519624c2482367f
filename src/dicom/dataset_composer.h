// Turns the writer's copy of the conversion record into the ordered element table.
#pragma once

#include <string>

#include "command/convert_data.h"
#include "dicom/element_encoder.h"

// Completes the record copy in the writer's order: default SOP class, missing
// UIDs from root and dateText, the output path's placeholder, the picture
// attributes of a video, the series description fallback. Gives the table of
// the file, whose instance creation date and time are drawn here.
TDcmMetaData ComposeDicomDataSet(TDcmConvertData& record, std::string& outputPath, const std::string& uidRoot,
                                 const std::string& uidDateText);

struct TInstanceCreation {
  std::string date;  // "yyyyMMdd", or the record's ImageDate when it is no date
  std::string time;  // "hhnnss", or the record's ImageTime
};

// ImageDate and ImageTime plus 5 to 14 random seconds; the two texts unchanged
// when they do not make a date-time.
TInstanceCreation MakeInstanceCreation(const TDcmConvertData& record);

