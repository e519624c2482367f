#include "run/settings.h"

#include <gtest/gtest.h>

#include "command/run_state.h"
#include "dicom/writer_settings.h"
#include "run/run_state.h"
#include "support/test_support.h"
#include "util/define_types.h"

namespace {

struct SettingsCase {
  const char* body;
  int logLevel;
  bool debugOutput;
  int videoWidth;
  int videoHeight;
  int writeYbrColor;
};

class LoadSettingsTest : public testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override {
    InitRunState();
    LogLevel = 10;
  }
  testing_support::TempDir folder_;
};

TEST_P(LoadSettingsTest, ReadsTheTavruneSection) {
  const SettingsCase& settings = GetParam();
  testing_support::WriteFileText(folder_ / "Tavrune.ini", settings.body);
  LoadSettings((folder_ / "Tavrune.ini").string());
  EXPECT_EQ(LogLevel, settings.logLevel);
  EXPECT_EQ(DebugOutput, settings.debugOutput);
  EXPECT_EQ(VideoWidth, settings.videoWidth);
  EXPECT_EQ(VideoHeight, settings.videoHeight);
  EXPECT_EQ(WriteYBRColor, settings.writeYbrColor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    testing::Values(SettingsCase{"[Tavrune]\nLogLevel=44\n", 44, true, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=45\n", 45, false, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=-5\n", 0, false, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=250\n", 100, false, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=0x2C\n", 44, true, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=$2c\n", 44, true, 720, 480, 1},
                    SettingsCase{"[Tavrune]\nLogLevel=abc\n", 0, false, 720, 480, 1},
                    SettingsCase{"[Tavrune]\n", 0, false, 720, 480, 1},
                    SettingsCase{"", 0, false, 720, 480, 1},
                    SettingsCase{"[TAVRUNE]\r\nVIDEOWIDTH = \"1024\"\r\nvideoheight=  -7  \r\nLogLevel=12\r\n", 12, false, 1024, -7, 1},
                    SettingsCase{"[Tavrune]\nVideoWidth=abc\nVideoHeight=\nWriteYBRColor=2\n", 0, false, 720, 480, 2},
                    SettingsCase{"[Other]\nLogLevel=44\nVideoWidth=5\n[Tavrune]\nWriteYBRColor=0\n", 0, false, 720, 480, 0},
                    SettingsCase{"[Tavrune]\nLogLevel=20\nLogLevel=30\n", 20, false, 720, 480, 1}));

TEST(LoadSettings, WriterOptionsAndCipherKey) {
  InitRunState();
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "Tavrune.ini",
                                 "[Tavrune]\nDcmCharacterSet= ISO_IR 192\nDcmUIDPreFix=1.2.3.\n"
                                 "DcmWriteNullPIID=off\nDcmWriteSeriesDescription=\nParamCipherKey='ABC'\n");
  LoadSettings((folder / "Tavrune.ini").string());
  EXPECT_EQ(DcmCharacterSet, "ISO_IR 192");
  EXPECT_EQ(DcmUIDPreFix, "1.2.3.");
  EXPECT_FALSE(DcmWriteNullPIID);
  EXPECT_TRUE(DcmWriteSeriesDescription);  // an empty value keeps the default
  EXPECT_EQ(ParamCipherKey, "ABC");
}

TEST(LoadSettings, EmptyCipherKeyKeepsTheDefault) {
  InitRunState();
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "Tavrune.ini", "[Tavrune]\nParamCipherKey=\n");
  LoadSettings((folder / "Tavrune.ini").string());
  EXPECT_EQ(ParamCipherKey, "TRUVEK");
}

TEST(LoadSettings, LongValuesAreCutTo2047Characters) {
  InitRunState();
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "Tavrune.ini", "[Tavrune]\nDcmCharacterSet=" + std::string(3000, 'A') + "\n");
  LoadSettings((folder / "Tavrune.ini").string());
  EXPECT_EQ(DcmCharacterSet.size(), 2047u);
}

}  // namespace
