/*
 * Holds the writer's options as process-wide globals and puts them back to their defaults on
 * request. Each default stands in the initialiser and again in InitWriterSettings, so a change has
 * to be made in both.
 */
#include "dicom/writer_settings.h"

std::string DcmCharacterSet;
std::string DcmUIDPreFix{StartUidPrefix};
bool DcmWriteNullPIID = true;
bool DcmWriteSeriesDescription = true;
TDcmStillObject DcmStillObject = TDcmStillObject::SecondaryCapture;
TDcmStillCompression DcmStillCompression = TDcmStillCompression::JpegBaseline;
std::string DcmAcquisitionDevice{DefaultAcquisitionDeviceCode};

void InitWriterSettings() {
  DcmCharacterSet.clear();
  DcmUIDPreFix = StartUidPrefix;
  DcmWriteNullPIID = true;
  DcmWriteSeriesDescription = true;
  DcmStillObject = TDcmStillObject::SecondaryCapture;
  DcmStillCompression = TDcmStillCompression::JpegBaseline;
  DcmAcquisitionDevice = DefaultAcquisitionDeviceCode;
}
