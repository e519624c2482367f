// Stills written as Ophthalmic Photography images through the real binary: each
// file must pass dicom3tools' dciodvfy without an error, be read by dcmdump and
// pydicom, decode to the pixels of the Secondary Capture file of the same
// source, and be accepted by dcmtk's storescp over C-STORE. Without the setting,
// or for a picture whose laterality the object cannot state, the output is the
// Secondary Capture file byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

namespace {

// Level 10 lets the tests look for " | W | " lines in the log, present or absent. The text ends in
// a newline so that a test can append a further key, as SeriesLateralityAndAnotherModality does
// with DcmAcquisitionDevice.
const char* const OphthalmicSettings = "[Tavrune]\nLogLevel=10\nDcmStillObject=OphthalmicPhotography\n";

// The arguments go into the shell command as they are, so a caller wraps each path in Quoted first
// and puts redirections after the returned text.
std::string Python(const std::string& script, const std::string& arguments) {
  return "/usr/bin/python3 " + SourceFile("tests/e2e/" + script).string() + " " + arguments;
}

// Single quotes keep spaces and dollar signs in a path from the shell; the path must hold no
// single quote itself.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A first document that fixes every UID, date and time, so that two runs can
// only differ in the instance creation time.
std::string FixedFirstDocument(const std::vector<std::string>& imageAttributes) {
  std::vector<std::string> options{
      "--patient-id",  "OP-1",     "--patient-name", "Doe^Jane", "--study-uid",    "1.2.3",
      "--series-uid",  "1.2.3.4",  "--image-uid",    "1.2.3.4.5", "--study-date",  "20150310",
      "--study-time",  "101010",   "--series-date",  "20150311", "--series-time",  "111111",
      "--attr",        "Image.ImageDate=20150312",   "--attr",   "Image.ImageTime=121212"};
  // Each entry is one Name=value text and needs an --attr of its own before it. An empty list
  // leaves the picture without any laterality, which the NoLaterality cases rely on.
  for (const std::string& attribute : imageAttributes) {
    options.push_back("--attr");
    options.push_back(attribute);
  }
  return TavruneFolder::EncodeFirst(options);
}

// Runs the converter with whatever settings file the folder holds at that moment, so the order of
// Convert and WriteSettings in a test decides which run is the default one. The exit status is
// left to the caller to check.
testing_support::ProcessResult Convert(const TavruneFolder& folder, const std::string& firstDocument,
                                       const std::filesystem::path& source, const std::string& output) {
  return folder.Run({firstDocument, TavruneFolder::EncodeSecond({"--source", source.string(), "--output",
                                                                 (folder / output).string()})});
}

// The file with its instance creation time, a random number of seconds after the
// image time, blanked out.
std::vector<std::uint8_t> WithoutCreationTime(const std::filesystem::path& file) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  // Instance Creation Time (0008,0013) as explicit VR little endian stores it: group and element
  // with the low byte first, the VR "TM", then the length 6 in two bytes. Its value, HHMMSS,
  // follows directly.
  const std::uint8_t tag[] = {0x08, 0x00, 0x13, 0x00, 'T', 'M', 0x06, 0x00};
  // The search begins after the 128-byte preamble and the four bytes "DICM"; the minimum with the
  // size keeps the start inside a file shorter than that.
  auto at = std::search(bytes.begin() + std::min<std::size_t>(bytes.size(), 132), bytes.end(), std::begin(tag),
                        std::end(tag));
  // A missing tag fails the test without ending it, and the bytes then come back unchanged.
  EXPECT_NE(at, bytes.end()) << file;
  // The 14 bytes are the 8 of the header and the 6 of the value. A time such as 121305 becomes
  // XXXXXX, the same length, so that every later byte keeps its place in the comparison.
  if (at != bytes.end() && bytes.end() - at >= 14) std::fill_n(at + 8, 6, 'X');
  return bytes;
}

// The expected values are texts because the test pastes them into the JSON fields it looks for in
// the probe's report.
struct TStillCase {
  const char* name;
  const char* source;    // in the suite's sources folder
  const char* sopClass;  // the object the picture must become
  const char* bitsStored;
  const char* transferSyntax;
  const char* lossy;
};

// Converts one source twice, as Secondary Capture and as Ophthalmic Photography, and compares the
// two files. The sources are generated once for the suite; each case copies its own out of them
// and works in a folder of its own.
class OphthalmicPhotographyFile : public testing::TestWithParam<TStillCase> {
 public:
  static void SetUpTestSuite() {
    sources_ = std::make_unique<testing_support::TempDir>();
    for (const std::string script : {"make_jpegs.py", "make_pictures.py", "make_pngs.py"}) {
      // Of the three scripts, make_pngs.py alone is given a picture size here, 96 by 64.
      auto made = RunShell(Python(script, Quoted(sources_->path())) + (script == "make_pngs.py" ? " 96 64" : ""));
      ASSERT_EQ(made.exitStatus, 0) << script << made.output;
    }
  }
  static void TearDownTestSuite() { sources_.reset(); }

 protected:
  static std::filesystem::path Source(const std::string& name) { return sources_->path() / name; }

 private:
  static std::unique_ptr<testing_support::TempDir> sources_;
};

// Null until SetUpTestSuite has run. The parameter list is built before that, which is why a case
// holds a bare file name and the test body calls Source to get the path.
std::unique_ptr<testing_support::TempDir> OphthalmicPhotographyFile::sources_;

TEST_P(OphthalmicPhotographyFile, ValidReadableSameSamplesAndAcceptedByAnArchive) {
  const TStillCase& still = GetParam();
  TavruneFolder folder;
  const std::filesystem::path source = folder / still.source;
  std::filesystem::copy_file(Source(still.source), source);
  // The object is written for a laterality of R, L or B; without one the second run would give a
  // Secondary Capture too.
  const std::string first = FixedFirstDocument({"Image.ImageLaterality=L"});

  // This run must come before WriteSettings: with no settings file the converter writes the
  // Secondary Capture that the rest of the test compares against.
  auto secondary = Convert(folder, first, source, "sc.dcm");
  ASSERT_EQ(secondary.exitStatus, StatusConverted) << folder.LogText();
  folder.WriteSettings(OphthalmicSettings);
  auto ophthalmic = Convert(folder, first, source, "op.dcm");
  ASSERT_EQ(ophthalmic.exitStatus, StatusConverted) << folder.LogText();
  // A picture that falls back to Secondary Capture logs a warning, as the
  // SecondaryCaptureUnchanged cases show, so a log without one is part of the proof.
  EXPECT_EQ(folder.LogText().find(" | W | "), std::string::npos) << folder.LogText();

  // dciodvfy names the object it checked and finds nothing wrong with it.
  auto verified = RunShell("dciodvfy " + Quoted(folder / "op.dcm") + " 2>&1");
  // The UID ending in .5.2 is the 16 Bit object and the one ending in .5.1 the 8 Bit one. The name
  // serves twice: dciodvfy prints it as it is, dcmdump with "Storage" after it.
  const std::string iod = std::string(still.sopClass) == "1.2.840.10008.5.1.4.1.1.77.1.5.2"
                              ? "OphthalmicPhotography16BitImage"
                              : "OphthalmicPhotography8BitImage";
  EXPECT_NE(verified.output.find(iod), std::string::npos) << verified.output;
  EXPECT_EQ(verified.output.find("Error"), std::string::npos) << verified.output;

  auto dumped = RunShell("dcmdump " + Quoted(folder / "op.dcm") + " 2>&1");
  EXPECT_EQ(dumped.exitStatus, 0) << dumped.output;
  // dcmtk's tools put "E: " before an error message; 2>&1 brings those messages into the output
  // searched here.
  EXPECT_EQ(dumped.output.find("E: "), std::string::npos) << dumped.output;
  EXPECT_NE(dumped.output.find("(0008,0016) UI =" + iod + "Storage"), std::string::npos) << dumped.output;

  const std::string probe = e2e::ProbeDicom(folder / "op.dcm", folder / "op_fragment.bin");
  // Called for the fragment file it leaves behind; the report itself is not needed.
  e2e::ProbeDicom(folder / "sc.dcm", folder / "sc_fragment.bin");
  // The fields are matched as literal JSON text, spacing included. The laterality must stand in
  // Image Laterality, with the series' Laterality absent (null).
  for (const std::string& field : std::vector<std::string>{
           "\"SOPClassUID\": \"" + std::string(still.sopClass) + "\"", "\"Modality\": \"OP\"",
        "\"ImageLaterality\": \"L\"", "\"Laterality\": null", "\"BitsStored\": " + std::string(still.bitsStored),
        "\"TransferSyntaxUID\": \"" + std::string(still.transferSyntax) + "\"",
        "\"LossyImageCompression\": \"" + std::string(still.lossy) + "\""}) {
    EXPECT_NE(probe.find(field), std::string::npos) << field << "\n" << probe;
  }
  // Only the header differs: the compressed picture is the same stream.
  EXPECT_EQ(ReadFileBytes(folder / "op_fragment.bin"), ReadFileBytes(folder / "sc_fragment.bin"));

  // Equal fragments do not show that the headers lead to the same picture, so both files are also
  // decoded and their pixels compared.
  auto compared = RunShell(Python("compare_dicom_pixels.py", Quoted(folder / "sc.dcm") + " " +
                                                                 Quoted(folder / "op.dcm") + " " +
                                                                 Quoted(folder / "decoded")) +
                           " 2>/dev/null");
  EXPECT_EQ(compared.exitStatus, 0) << compared.output;

  auto stored = RunShell(Python("store_to_scp.py", Quoted(folder / "received") + " " + Quoted(folder / "op.dcm")) +
                         " 2>&1");
  EXPECT_EQ(stored.exitStatus, 0) << stored.output;
}

INSTANTIATE_TEST_SUITE_P(
    Stills, OphthalmicPhotographyFile,
    testing::Values(TStillCase{"Png", "type2_depth8_plain.png", "1.2.840.10008.5.1.4.1.1.77.1.5.1", "8",
                               "1.2.840.10008.1.2.4.50", "01"},
                    TStillCase{"Bmp", "rgb24.bmp", "1.2.840.10008.5.1.4.1.1.77.1.5.1", "8", "1.2.840.10008.1.2.4.50",
                               "01"},
                    TStillCase{"BaselineJpeg", "baseline.jpg", "1.2.840.10008.5.1.4.1.1.77.1.5.1", "8",
                               "1.2.840.10008.1.2.4.50", "01"},
                    TStillCase{"GreyJpeg", "grey.jpg", "1.2.840.10008.5.1.4.1.1.77.1.5.1", "8",
                               "1.2.840.10008.1.2.4.50", "01"},
                    TStillCase{"LosslessJpeg", "lossless16.jpg", "1.2.840.10008.5.1.4.1.1.77.1.5.2", "16",
                               "1.2.840.10008.1.2.4.70", "00"}),
    [](const testing::TestParamInfo<TStillCase>& info) { return std::string(info.param.name); });

// The image attributes go into both runs, so that the settings file is the one thing that differs
// between them.
struct TSameFileCase {
  const char* name;
  const char* settings;  // the settings file of the second run; the first has none
  std::vector<std::string> imageAttributes;
  const char* source;
  // Given without the " | W | " before it, which the test adds.
  const char* warning;  // the level-10 line the second run writes, empty for none
};

// Each case is a setting, or a picture under a setting, that must leave the default output as it
// was.
class SecondaryCaptureUnchanged : public testing::TestWithParam<TSameFileCase> {};

TEST_P(SecondaryCaptureUnchanged, SameBytesAsWithoutTheSetting) {
  const TSameFileCase& row = GetParam();
  TavruneFolder folder;
  // Drops the folders of the source: tests/data/sample.mpg is copied to sample.mpg in the test's
  // own folder.
  const std::filesystem::path source = folder / std::filesystem::path(row.source).filename();
  std::filesystem::copy_file(SourceFile(row.source), source);
  const std::string first = FixedFirstDocument(row.imageAttributes);

  auto plain = Convert(folder, first, source, "plain.dcm");
  ASSERT_EQ(plain.exitStatus, StatusConverted) << folder.LogText();
  folder.WriteSettings(row.settings);
  auto configured = Convert(folder, first, source, "configured.dcm");
  ASSERT_EQ(configured.exitStatus, StatusConverted) << folder.LogText();

  EXPECT_EQ(WithoutCreationTime(folder / "configured.dcm"), WithoutCreationTime(folder / "plain.dcm"));
  const std::string log = folder.LogText();
  // An empty warning is a demand too: the log may then hold no warning at all.
  if (std::string(row.warning).empty()) {
    EXPECT_EQ(log.find(" | W | "), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(" | W | " + std::string(row.warning)), std::string::npos) << log;
  }
}

// The brackets are empty because these cases give no laterality; the converter prints the value it
// found between them.
const char* const NoLaterality =
    "Picture written as Secondary Capture, not as Ophthalmic Photography : its image laterality [] is not R, L or B";

// NoLaterality is tried with a JPEG, which keeps its own stream, and with a BMP, which has to be
// encoded. In UnpairedLaterality the series' Laterality R does not replace an Image Laterality
// that is given but unusable; it stands in just for a missing one.
INSTANTIATE_TEST_SUITE_P(
    Settings, SecondaryCaptureUnchanged,
    testing::Values(
        TSameFileCase{"SecondaryCaptureNamed", "[Tavrune]\nLogLevel=10\nDcmStillObject=SecondaryCapture\n",
                      {"Image.ImageLaterality=R"}, "samples/sample.jpg", ""},
        TSameFileCase{"UnknownObject", "[Tavrune]\nLogLevel=10\nDcmStillObject=Fundus\n", {"Image.ImageLaterality=R"},
                      "samples/sample.jpg", "Settings : DcmStillObject=[Fundus] is unknown; SecondaryCapture is used"},
        TSameFileCase{"DeviceAloneChangesNothing", "[Tavrune]\nLogLevel=10\nDcmAcquisitionDevice=392001008\n",
                      {"Image.ImageLaterality=R"}, "samples/sample.bmp", ""},
        TSameFileCase{"NoLaterality", OphthalmicSettings, {}, "samples/sample.jpg", NoLaterality},
        TSameFileCase{"NoLateralityDecoded", OphthalmicSettings, {}, "samples/sample.bmp", NoLaterality},
        TSameFileCase{"UnpairedLaterality", OphthalmicSettings, {"Image.ImageLaterality=U", "Image.Laterality=R"},
                      "samples/sample.jpg",
                      "Picture written as Secondary Capture, not as Ophthalmic Photography : its image laterality [U] "
                      "is not R, L or B"},
        // The 16 Bit object stores 16 bits; a 12-bit stream keeps its true bits in a Secondary Capture.
        TSameFileCase{"TwelveBitJpeg", OphthalmicSettings, {"Image.ImageLaterality=R"},
                      "fuzz/corpus/jpeg_frame_fuzzer/extended12.jpg",
                      "Picture written as Secondary Capture, not as Ophthalmic Photography : its samples hold 12 bits, "
                      "not the 16 bits the object stores"},
        TSameFileCase{"VideoStaysVideo", OphthalmicSettings, {"Image.ImageLaterality=R"}, "tests/data/sample.mpg", ""}),
    [](const testing::TestParamInfo<TSameFileCase>& info) { return std::string(info.param.name); });

// The series' Laterality stands in for a missing Image Laterality, and a
// document's own modality gives way to the object's with a warning.
TEST(OphthalmicPhotographyConversion, SeriesLateralityAndAnotherModality) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  folder.WriteSettings(std::string(OphthalmicSettings) + "DcmAcquisitionDevice=Keratoscope\n");
  // The laterality is given in lower case and for the series alone; the file must state it as "R"
  // in Image Laterality.
  std::string first = TavruneFolder::EncodeFirst({"--patient-id", "OP-2", "--laterality", "r", "--modality", "XC"});
  auto run = folder.Run({first, TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string(), "--output",
                                                              (folder / "out.dcm").string()})});
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  const std::string probe = e2e::ProbeDicom(folder / "out.dcm");
  EXPECT_NE(probe.find("\"SOPClassUID\": \"1.2.840.10008.5.1.4.1.1.77.1.5.1\""), std::string::npos) << probe;
  EXPECT_NE(probe.find("\"Modality\": \"OP\""), std::string::npos) << probe;
  EXPECT_NE(probe.find("\"ImageLaterality\": \"R\""), std::string::npos) << probe;
  EXPECT_NE(folder.LogText().find(" | W | Modality [XC] written as OP"), std::string::npos) << folder.LogText();
  // Prints just the Acquisition Device Type Code Sequence and the Code Value and Code Meaning
  // elements. The device set by name, Keratoscope, must come out as a code with both its value and
  // its meaning.
  auto dumped = RunShell("dcmdump +P 0022,0015 +P 0008,0100 +P 0008,0104 " + Quoted(folder / "out.dcm"));
  EXPECT_NE(dumped.output.find("[397522002]"), std::string::npos) << dumped.output;
  EXPECT_NE(dumped.output.find("[Keratoscope]"), std::string::npos) << dumped.output;
  // Checked again here because this file carries the device code, which the files of the Stills
  // cases are not set to have.
  auto verified = RunShell("dciodvfy " + Quoted(folder / "out.dcm") + " 2>&1");
  EXPECT_EQ(verified.output.find("Error"), std::string::npos) << verified.output;
}

}  // namespace
