/*
 * Checks how an ini file turns into the program's global settings. Each test resets the globals
 * through InitRunState and InitWriterSettings, writes a Tavrune.ini into a temporary folder, calls
 * LoadSettings on it and compares the globals. Because the settings are shared by the whole
 * process, the reset has to come before the load, or values from an earlier test would show
 * through. The suites on still images also send the log to their folder and read it back, to see
 * whether a warning was written.
 */
#include "run/settings.h"

#include <gtest/gtest.h>

#include "command/run_state.h"
#include "dicom/writer_settings.h"
#include "support/test_support.h"
#include "util/define_types.h"

namespace {

// One ini text and the five globals it must lead to, including those the text does not mention.
struct SettingsCase {
  const char* body;
  int logLevel;
  // True just in the rows whose level comes out as 44, however it is spelled; 45 leaves it false.
  bool debugOutput;
  int videoWidth;
  int videoHeight;
  int writeYbrColor;
};

class LoadSettingsTest : public testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override {
    InitRunState();
    InitWriterSettings();
    // Starts from a level that no row expects, so a result of 0 shows that LoadSettings wrote it
    // and did not merely leave it alone.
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

// Levels are held within 0 to 100: -5 becomes 0 and 250 becomes 100. Hex works with 0x or $, 2C
// being 2 * 16 + 12 = 44. Text that is no number gives the default, which is 0 for the level and
// 720 x 480 for the video. The video size has no lower limit, as -7 is kept. Section and key names
// ignore case, blanks and quotes around a value are dropped, the first of two equal keys wins, and
// keys of another section do not count.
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

// Text and switch values: the blank after the equals sign and the single quotes are dropped, the
// dots of the UID prefix stay, and off reads as false.
TEST(LoadSettings, WriterOptionsAndCipherKey) {
  InitRunState();
  InitWriterSettings();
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

// A key with nothing after the equals sign counts as not given, here for a text setting as above
// for a switch.
TEST(LoadSettings, EmptyCipherKeyKeepsTheDefault) {
  InitRunState();
  InitWriterSettings();
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "Tavrune.ini", "[Tavrune]\nParamCipherKey=\n");
  LoadSettings((folder / "Tavrune.ini").string());
  EXPECT_EQ(ParamCipherKey, "TRUVEK");
}

// 3000 characters go in and the first 2047 are expected to remain; the load itself must still
// succeed.
TEST(LoadSettings, LongValuesAreCutTo2047Characters) {
  InitRunState();
  InitWriterSettings();
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "Tavrune.ini", "[Tavrune]\nDcmCharacterSet=" + std::string(3000, 'A') + "\n");
  LoadSettings((folder / "Tavrune.ini").string());
  EXPECT_EQ(DcmCharacterSet.size(), 2047u);
}

// One ini text with the object type and device it selects, and the warning if its value is not
// known.
struct TStillObjectCase {
  const char* name;
  const char* body;
  TDcmStillObject object;
  // The device is held as its code, even when the ini file names it by its meaning.
  const char* device;
  const char* logged;  // the warning's text, empty when none is expected
};

// Points the program's log at the temporary folder, so that a test reads the lines of its own load
// and no others. ExePath and LogFileName are globals used beyond this suite, hence the saved
// copies.
class StillObjectSettings : public testing::TestWithParam<TStillObjectCase> {
 protected:
  void SetUp() override {
    savedExePath_ = ExePath;
    savedLogFileName_ = LogFileName;
    InitRunState();
    // The writer's settings are globals of their own: a case must not start from the last one's.
    InitWriterSettings();
    // Set after the two resets, so that nothing they do can undo the redirection.
    ExePath = folder_.path().string() + "/";
    LogFileName = "settings_test.log";
  }
  // Puts the saved paths back last, after the resets. Google Test calls this even when the test
  // body fails, so later suites do not log into this folder.
  void TearDown() override {
    InitRunState();
    InitWriterSettings();
    ExePath = savedExePath_;
    LogFileName = savedLogFileName_;
    LogLevel = 10;
  }
  // Destroyed with the fixture, after TearDown has already turned the log away from it.
  testing_support::TempDir folder_;

 private:
  std::string savedExePath_;
  std::string savedLogFileName_;
};

TEST_P(StillObjectSettings, KnownValuesOrTheDefaultWithAWarning) {
  const TStillObjectCase& row = GetParam();
  testing_support::WriteFileText(folder_ / "Tavrune.ini", row.body);
  LoadSettings((folder_ / "Tavrune.ini").string());
  EXPECT_EQ(DcmStillObject, row.object);
  EXPECT_EQ(DcmAcquisitionDevice, row.device);
  const std::string log = testing_support::ReadLogs(folder_.path());
  // Without an expected text, no warning at all may be in the log; otherwise the text must follow
  // the W mark directly.
  if (std::string(row.logged).empty()) {
    EXPECT_EQ(log.find(" | W | "), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(" | W | " + std::string(row.logged)), std::string::npos) << log;
  }
}

// Rows set LogLevel=10 because a missing level loads as 0, and at 0 a warning would go unseen.
// Names match in any case but as a whole: Ophthalmic alone is unknown and falls back to the
// default. A device can be given by code or by meaning, and slit lamp biomicroscope ends up as
// 397247004. A code outside the known devices keeps 409898007 and is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillObjectSettings,
    testing::Values(
        TStillObjectCase{"Missing", "[Tavrune]\nLogLevel=10\n", TDcmStillObject::SecondaryCapture, "409898007", ""},
        TStillObjectCase{"Ophthalmic", "[Tavrune]\nLogLevel=10\nDcmStillObject=OphthalmicPhotography\n",
                         TDcmStillObject::OphthalmicPhotography, "409898007", ""},
        TStillObjectCase{"AnyCase", "[Tavrune]\nLogLevel=10\nDcmStillObject= ophthalmicPHOTOGRAPHY\n",
                         TDcmStillObject::OphthalmicPhotography, "409898007", ""},
        TStillObjectCase{"Secondary", "[Tavrune]\nLogLevel=10\nDcmStillObject=SecondaryCapture\n",
                         TDcmStillObject::SecondaryCapture, "409898007", ""},
        TStillObjectCase{"Unknown", "[Tavrune]\nLogLevel=10\nDcmStillObject=Ophthalmic\n",
                         TDcmStillObject::SecondaryCapture, "409898007",
                         "Settings : DcmStillObject=[Ophthalmic] is unknown; SecondaryCapture is used"},
        // Without a level the warning stays out of the log, as every level-10 line does.
        TStillObjectCase{"UnknownAtLevelZero", "[Tavrune]\nDcmStillObject=OP\n", TDcmStillObject::SecondaryCapture,
                         "409898007", ""},
        TStillObjectCase{"DeviceByCode", "[Tavrune]\nLogLevel=10\nDcmAcquisitionDevice=392001008\n",
                         TDcmStillObject::SecondaryCapture, "392001008", ""},
        TStillObjectCase{"DeviceByMeaning", "[Tavrune]\nLogLevel=10\nDcmAcquisitionDevice=slit lamp biomicroscope\n",
                         TDcmStillObject::SecondaryCapture, "397247004", ""},
        TStillObjectCase{"DeviceUnknown", "[Tavrune]\nLogLevel=10\nDcmAcquisitionDevice=81745001\n",
                         TDcmStillObject::SecondaryCapture, "409898007",
                         "Settings : DcmAcquisitionDevice=[81745001] is no ophthalmic photography device; Fundus "
                         "Camera is used"}),
    [](const testing::TestParamInfo<TStillObjectCase>& info) { return std::string(info.param.name); });

}  // namespace

// From here on the types stand outside the unnamed namespace, so their names must stay unique
// among all test files linked into the same program.
struct TStillCompressionCase {
  const char* name;
  const char* body;
  TDcmStillCompression compression;
  const char* logged;  // the warning's text, empty when none is expected
};

// Captures the log in a temporary folder as StillObjectSettings does, for the compression setting.
class StillCompressionCases : public testing::TestWithParam<TStillCompressionCase> {
 protected:
  void SetUp() override {
    InitRunState();
    InitWriterSettings();
    savedExePath_ = ExePath;
    savedLogFileName_ = LogFileName;
    // The redirection must be in place before LoadSettings runs, as a warning is written during
    // the load.
    ExePath = folder_.path().string() + "/";
    LogFileName = "settings_test.log";
  }
  void TearDown() override {
    InitRunState();
    InitWriterSettings();
    ExePath = savedExePath_;
    LogFileName = savedLogFileName_;
    LogLevel = 10;
  }
  testing_support::TempDir folder_;

 private:
  std::string savedExePath_;
  std::string savedLogFileName_;
};

// Looks at both effects of a load: the chosen compression and the log. An unknown value has to
// yield the default together with a warning that quotes it.
TEST_P(StillCompressionCases, KnownValuesOrTheDefaultWithAWarning) {
  const TStillCompressionCase& row = GetParam();
  testing_support::WriteFileText(folder_ / "Tavrune.ini", row.body);
  LoadSettings((folder_ / "Tavrune.ini").string());
  EXPECT_EQ(DcmStillCompression, row.compression);
  const std::string log = testing_support::ReadLogs(folder_.path());
  if (std::string(row.logged).empty()) {
    EXPECT_EQ(log.find(" | W | "), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(" | W | " + std::string(row.logged)), std::string::npos) << log;
  }
}

// The value is trimmed and compared without regard to case, so a leading blank and jpeglsLOSSLESS
// still select JpegLsLossless. Lossless alone is just part of a name; it gives JpegBaseline, the
// same result as a missing key, but with a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillCompressionCases,
    testing::Values(
        TStillCompressionCase{"Missing", "[Tavrune]\nLogLevel=10\n", TDcmStillCompression::JpegBaseline, ""},
        TStillCompressionCase{"Baseline", "[Tavrune]\nLogLevel=10\nDcmStillCompression=JpegBaseline\n",
                              TDcmStillCompression::JpegBaseline, ""},
        TStillCompressionCase{"JpegLs", "[Tavrune]\nLogLevel=10\nDcmStillCompression= jpeglsLOSSLESS\n",
                              TDcmStillCompression::JpegLsLossless, ""},
        TStillCompressionCase{"Native", "[Tavrune]\nLogLevel=10\nDcmStillCompression=Uncompressed\n",
                              TDcmStillCompression::Uncompressed, ""},
        TStillCompressionCase{"Unknown", "[Tavrune]\nLogLevel=10\nDcmStillCompression=Lossless\n",
                              TDcmStillCompression::JpegBaseline,
                              "Settings : DcmStillCompression=[Lossless] is unknown; JpegBaseline is used"}),
    [](const auto& info) { return std::string(info.param.name); });
