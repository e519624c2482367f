#include "dicom/writer_settings.h"

#include <gtest/gtest.h>

namespace {

// Every option away from its start value, then back: an option InitWriterSettings
// forgets keeps what the previous settings file left.
TEST(InitWriterSettings, RestoresEveryStartValue) {
  DcmCharacterSet = "ISO_IR 192";
  DcmUIDPreFix = "1.2.3";
  DcmWriteNullPIID = false;
  DcmWriteSeriesDescription = false;
  DcmStillObject = TDcmStillObject::OphthalmicPhotography;
  DcmAcquisitionDevice = "R-1021A";

  InitWriterSettings();

  EXPECT_EQ(DcmCharacterSet, "");
  EXPECT_EQ(DcmUIDPreFix, "1.2.999.0.61.3.6.50");
  EXPECT_TRUE(DcmWriteNullPIID);
  EXPECT_TRUE(DcmWriteSeriesDescription);
  EXPECT_EQ(DcmStillObject, TDcmStillObject::SecondaryCapture);
  EXPECT_EQ(DcmAcquisitionDevice, DefaultAcquisitionDeviceCode);
}

}  // namespace
