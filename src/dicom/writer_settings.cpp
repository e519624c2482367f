#include "dicom/writer_settings.h"

std::string DcmCharacterSet;
std::string DcmUIDPreFix = "1.2.999.0.61.3.6.50";
bool DcmWriteNullPIID = true;
bool DcmWriteSeriesDescription = true;
TDcmStillObject DcmStillObject = TDcmStillObject::SecondaryCapture;
std::string DcmAcquisitionDevice{DefaultAcquisitionDeviceCode};
