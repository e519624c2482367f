#include "command/run_state.h"

#include <gtest/gtest.h>

#include "util/param_cipher.h"

namespace {

// Every value away from its start value, then back: a value InitRunState forgets
// keeps what the previous run left.
TEST(InitRunState, RestoresEveryStartValue) {
  P1Param = "p1";
  P2Param = "p2";
  DebugConvert = true;
  DebugOutput = true;
  ESFileName = "source.tif";
  ESFileType = "1010";
  OutputFile = "out.dcm";
  DeleteESFile = true;
  VideoWidth = 1;
  VideoHeight = 2;
  WriteYBRColor = 0;
  ParamCipherKey = "OTHER";

  InitRunState();

  EXPECT_EQ(P1Param, "");
  EXPECT_EQ(P2Param, "");
  EXPECT_FALSE(DebugConvert);
  EXPECT_FALSE(DebugOutput);
  EXPECT_EQ(ESFileName, "");
  EXPECT_EQ(ESFileType, "");
  EXPECT_EQ(OutputFile, "");
  EXPECT_FALSE(DeleteESFile);
  EXPECT_EQ(VideoWidth, 720);
  EXPECT_EQ(VideoHeight, 480);
  EXPECT_EQ(WriteYBRColor, 1);
  EXPECT_EQ(ParamCipherKey, "TRUVEK");
}

}  // namespace
