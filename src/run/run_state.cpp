/*
 * Defines a few run-wide globals and sets them, together with writer and command globals from the
 * included headers, to their start values.
 */
#include "run/run_state.h"

#include "command/run_state.h"
#include "dicom/ophthalmic_photography.h"
#include "dicom/writer_settings.h"
#include "util/param_cipher.h"

std::string P1Param;
std::string P2Param;
std::int32_t VideoWidth = 720;
std::int32_t VideoHeight = 480;
std::int32_t WriteYBRColor = 1;

// LoadSettings falls back on the values it finds, so this must run before it; run afterwards, it
// would overwrite what the settings file gave.
void InitRunState() {
  P1Param.clear();
  P2Param.clear();
  WriteYBRColor = 1;
  DcmCharacterSet.clear();
  ESFileName.clear();
  OutputFile.clear();
  ESFileType.clear();
  DcmUIDPreFix = "1.2.999.0.61.3.6.50";
  DcmWriteSeriesDescription = true;
  DcmWriteNullPIID = true;
  DcmStillObject = TDcmStillObject::SecondaryCapture;
  DcmAcquisitionDevice = DefaultAcquisitionDeviceCode;
  DeleteESFile = false;
  DebugOutput = false;
  DebugConvert = false;
  VideoHeight = 480;
  VideoWidth = 720;
  ParamCipherKey = "TRUVEK";
}
