/*
 * Defines the run-state variables and resets them together. The start constants serve both the
 * definitions and InitRunState, so the two cannot drift apart; a variable added here needs its own
 * line in InitRunState.
 */
#include "command/run_state.h"

#include "util/param_cipher.h"

namespace {

constexpr std::int32_t StartVideoWidth = 720;
constexpr std::int32_t StartVideoHeight = 480;
constexpr std::int32_t StartWriteYBRColor = 1;

}  // namespace

std::string P1Param;
std::string P2Param;
bool DebugConvert = false;
bool DebugOutput = false;
std::string ESFileName;
std::string ESFileType;
std::string OutputFile;
bool DeleteESFile = false;
std::int32_t VideoWidth = StartVideoWidth;
std::int32_t VideoHeight = StartVideoHeight;
std::int32_t WriteYBRColor = StartWriteYBRColor;

void InitRunState() {
  P1Param.clear();
  P2Param.clear();
  DebugConvert = false;
  DebugOutput = false;
  ESFileName.clear();
  ESFileType.clear();
  OutputFile.clear();
  DeleteESFile = false;
  VideoWidth = StartVideoWidth;
  VideoHeight = StartVideoHeight;
  WriteYBRColor = StartWriteYBRColor;
  // This key is defined outside this file. A key chosen for the run must be set after this call,
  // which would otherwise overwrite it.
  ParamCipherKey = DefaultParamCipherKey;
}
