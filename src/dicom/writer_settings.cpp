#include "dicom/writer_settings.h"

namespace {

constexpr const char* StartUIDPreFix = "1.2.999.0.61.3.6.50";

}  // namespace

std::string DcmCharacterSet;
std::string DcmUIDPreFix = StartUIDPreFix;
bool DcmWriteNullPIID = true;
bool DcmWriteSeriesDescription = true;
TDcmStillObject DcmStillObject = TDcmStillObject::SecondaryCapture;
TDcmStillCompression DcmStillCompression = TDcmStillCompression::JpegBaseline;
std::string DcmAcquisitionDevice{DefaultAcquisitionDeviceCode};

void InitWriterSettings() {
  DcmCharacterSet.clear();
  DcmUIDPreFix = StartUIDPreFix;
  DcmWriteNullPIID = true;
  DcmWriteSeriesDescription = true;
  DcmStillObject = TDcmStillObject::SecondaryCapture;
  DcmStillCompression = TDcmStillCompression::JpegBaseline;
  DcmAcquisitionDevice = DefaultAcquisitionDeviceCode;
}
