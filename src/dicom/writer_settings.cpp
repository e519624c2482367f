#include "dicom/writer_settings.h"

std::string DcmCharacterSet;
std::string DcmUIDPreFix{StartUidPrefix};
bool DcmWriteNullPIID = true;
bool DcmWriteSeriesDescription = true;
TDcmStillObject DcmStillObject = TDcmStillObject::SecondaryCapture;
std::string DcmAcquisitionDevice{DefaultAcquisitionDeviceCode};

void InitWriterSettings() {
  DcmCharacterSet.clear();
  DcmUIDPreFix = StartUidPrefix;
  DcmWriteNullPIID = true;
  DcmWriteSeriesDescription = true;
  DcmStillObject = TDcmStillObject::SecondaryCapture;
  DcmAcquisitionDevice = DefaultAcquisitionDeviceCode;
}
