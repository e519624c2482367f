// Turns the writer's copy of the conversion record into the ordered element table.
#pragma once

#include <string>

#include "command/convert_data.h"
#include "dicom/element_encoder.h"
#include "dicom/object_table.h"

// Completes the record copy in the writer's order: default SOP class, missing
// UIDs from root and dateText, the output path's placeholder, the picture
// attributes the object fixes, the series description fallback. Gives the
// element table of the file: the file meta rows, then the rows of the object
// the record's SOP class names (dicom_objects.h). The instance creation date
// and time are drawn here.
TDcmMetaData ComposeDicomDataSet(TDcmConvertData& record, std::string& outputPath, const std::string& uidRoot,
                                 const std::string& uidDateText);

// ImageDate and ImageTime plus 5 to 14 random seconds; the two texts unchanged
// when they do not make a date-time.
TInstanceCreation MakeInstanceCreation(const TDcmConvertData& record);

