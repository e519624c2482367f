// Options of the DICOM writer, filled from the settings file.
#pragma once

#include <string>

extern std::string DcmCharacterSet;       // Specific Character Set text, when not blank
extern std::string DcmUIDPreFix;          // root of generated UIDs
extern bool DcmWriteNullPIID;             // write an empty Issuer of Patient ID
extern bool DcmWriteSeriesDescription;    // fall back to the study description
