// Lossless stills through the real binary: under DcmStillCompression=JpegLsLossless
// and =Uncompressed, pictures of every reader are stored with their own samples
// (grey as one sample, colour and palette as RGB), and three decoders not our own
// (pydicom with GDCM, dcmtk, GDCM's gdcmconv) give back exactly the pixels an
// independent reader of the source gives. The file claims no lossy compression.
#include <cstdlib>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct TLosslessCase {
  const char* source;       // made by the suite's generators
  const char* reference;    // an independent decode of it; empty: Pillow reads the source itself
  const char* compression;  // the setting's value
  const char* photometric;
  int samplesPerPixel;
  int bitsStored = 8;
};

constexpr const char* JpegLs = "JpegLsLossless";
constexpr const char* Native = "Uncompressed";

const TLosslessCase Cases[] = {
    // BMP
    {"rgb24.bmp", "rgb24.ref.png", JpegLs, "RGB", 3},
    {"rgb32.bmp", "rgb32.ref.png", Native, "RGB", 3},
    {"pal8.bmp", "pal8.ref.png", JpegLs, "RGB", 3},
    {"pal4.bmp", "pal4.ref.png", Native, "RGB", 3},
    {"rle8.bmp", "rle8.ref.png", JpegLs, "RGB", 3},
    {"mono1.bmp", "mono1.ref.png", JpegLs, "MONOCHROME2", 1},
    // PNG
    {"type0_depth8_plain.png", "type0_depth8_plain.ref.png", JpegLs, "MONOCHROME2", 1},
    {"type0_depth4_interlaced.png", "type0_depth4_interlaced.ref.png", Native, "MONOCHROME2", 1},
    {"type2_depth8_interlaced.png", "type2_depth8_interlaced.ref.png", JpegLs, "RGB", 3},
    {"type3_depth4_plain.png", "type3_depth4_plain.ref.png", JpegLs, "RGB", 3},
    {"type6_depth8_plain.png", "type6_depth8_plain.ref.png", Native, "RGB", 3},
    // TIFF
    {"rgb8_lzw_predictor_ii.tif", "", JpegLs, "RGB", 3},
    {"rgb8_planar_lzw_predictor.tif", "", Native, "RGB", 3},
    {"grey8_lzw_predictor.tif", "", JpegLs, "MONOCHROME2", 1},
    {"palette8_none_mm.tif", "", JpegLs, "RGB", 3},
    // Targa
    {"t2_d24_top.tga", "t2_d24_top.ref.png", JpegLs, "RGB", 3},
    {"t10_d32_bottom.tga", "t10_d32_bottom.ref.png", Native, "RGB", 3},
    {"t1_d8_map24_bottom.tga", "t1_d8_map24_bottom.ref.png", JpegLs, "RGB", 3},
    {"t3_d8_top.tga", "t3_d8_top.ref.png", JpegLs, "MONOCHROME2", 1},
    {"t2_d16_top.tga", "t2_d16_top.ref.png", JpegLs, "RGB", 3},
    // PCX
    {"p3b8_rle.pcx", "p3b8_rle.ref.png", JpegLs, "RGB", 3},
    {"p1b8_rle.pcx", "p1b8_rle.ref.png", Native, "RGB", 3},
    {"p1b8_grey_rle.pcx", "p1b8_grey_rle.ref.png", JpegLs, "MONOCHROME2", 1},
    {"p4b1_rle.pcx", "p4b1_rle.ref.png", JpegLs, "RGB", 3},
    // PSD
    {"rgb8_rle.psd", "", JpegLs, "RGB", 3},
    {"grey8_raw.psd", "", Native, "MONOCHROME2", 1},
    {"indexed8_rle.psd", "", JpegLs, "RGB", 3},
    // 16-bit samples kept: the reference is then ImageMagick's 16-bit decode.
    {"type0_depth16_plain.png", "", JpegLs, "MONOCHROME2", 1, 16},
    {"type0_depth16_interlaced.png", "", Native, "MONOCHROME2", 1, 16},
    {"type2_depth16_plain.png", "", JpegLs, "RGB", 3, 16},
    {"type2_depth16_interlaced.png", "", Native, "RGB", 3, 16},
    {"type6_depth16_plain.png", "", JpegLs, "RGB", 3, 16},
    {"grey16_lzw_ii.tif", "", JpegLs, "MONOCHROME2", 1, 16},
    {"grey16_none_mm.tif", "", Native, "MONOCHROME2", 1, 16},
    {"rgb16_lzw_predictor_ii.tif", "", JpegLs, "RGB", 3, 16},
    {"rgb16_lzw_predictor_mm.tif", "", Native, "RGB", 3, 16},
    {"rgb16_none_mm.tif", "", JpegLs, "RGB", 3, 16},
    {"rgba16_lzw_ii.tif", "", Native, "RGB", 3, 16},
    {"grey12_none_mm.tif", "", JpegLs, "MONOCHROME2", 1, 12},
    {"grey10_lzw_ii.tif", "", Native, "MONOCHROME2", 1, 10},
    {"rgb12_packbits.tif", "", JpegLs, "RGB", 3, 12},
    {"grey16_rle.psd", "", JpegLs, "MONOCHROME2", 1, 16},
    {"rgb16_raw.psd", "", Native, "RGB", 3, 16},
    {"rgb16_rle.psd", "", JpegLs, "RGB", 3, 16},
};

// The generated sources, made once for both suites and removed when the program ends.
class LosslessSources : public testing::Test {
 public:
  static void SetUpTestSuite() {
    if (sources_) return;
    sources_ = std::make_unique<testing_support::TempDir>();
    for (const std::string script : {"make_pictures.py", "make_pngs.py", "make_tiffs.py", "make_targa_pcx.py",
                                     "make_psds.py"}) {
      auto made = e2e::WritePictures(script, sources_->path(), 96, 64);
      ASSERT_EQ(made.exitStatus, 0) << script << made.output;
    }
  }

 protected:
  static std::unique_ptr<testing_support::TempDir> sources_;
};

std::unique_ptr<testing_support::TempDir> LosslessSources::sources_;

class LosslessStill : public LosslessSources, public testing::WithParamInterface<TLosslessCase> {};

// The Windows stage names a converter built without the JPEG-LS library, where
// the archive served no source of it; that converter refuses JPEG-LS outright.
bool ConverterLacks(const char* compression) {
  return std::string(compression) == JpegLs && std::getenv("TAVRUNE_E2E_WITHOUT_JPEG_LS") != nullptr;
}

std::string CaseName(const testing::TestParamInfo<TLosslessCase>& info) {
  std::string name = info.param.source;
  for (char& character : name)
    if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
  return name + "_" + info.param.compression;
}

TEST_P(LosslessStill, DecodersGiveTheSourcePixels) {
  const TLosslessCase& row = GetParam();
  if (ConverterLacks(row.compression)) GTEST_SKIP() << "the converter is built without JPEG-LS";
  TavruneFolder folder;
  folder.WriteSettings(std::string("[Tavrune]\nLogLevel=10\nDcmStillCompression=") + row.compression + "\n");
  const auto source = sources_->path() / row.source;
  const auto converted = e2e::ConvertToOutput(folder, source, "LS-1");
  ASSERT_EQ(converted.exitStatus, StatusConverted) << converted.output << folder.LogText();

  const auto reference = *row.reference ? sources_->path() / row.reference : source;
  const auto checked = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/check_lossless_dicom.py").string() + " " +
                                Quoted(folder / "out.dcm") + " " + Quoted(reference) + " " +
                                Quoted(folder / "decoded"));
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  const std::string& report = checked.output;
  const std::string syntax = row.compression == JpegLs ? "1.2.840.10008.1.2.4.80" : "1.2.840.10008.1.2.1";
  EXPECT_NE(report.find("\"TransferSyntaxUID\": \"" + syntax + "\""), std::string::npos) << report;
  EXPECT_NE(report.find(std::string("\"PhotometricInterpretation\": \"") + row.photometric + "\""),
            std::string::npos) << report;
  EXPECT_NE(report.find("\"SamplesPerPixel\": " + std::to_string(row.samplesPerPixel)), std::string::npos) << report;
  const std::string bits = std::to_string(row.bitsStored);
  EXPECT_NE(report.find("\"BitsAllocated\": " + std::string(row.bitsStored > 8 ? "16" : "8")), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"BitsStored\": " + bits), std::string::npos) << report;
  EXPECT_NE(report.find("\"LossyImageCompression\": \"00\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"LossyImageCompressionRatio\": false"), std::string::npos) << report;
  EXPECT_NE(report.find("\"LossyImageCompressionMethod\": false"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(LosslessReaders, LosslessStill, testing::ValuesIn(Cases), CaseName);

struct TObjectCase {
  const char* source;
  const char* compression;
  const char* stillObject;  // the value of DcmStillObject
  const char* iod;          // as dciodvfy names the object
  const char* sopClass;
};

class LosslessObject : public LosslessSources, public testing::WithParamInterface<TObjectCase> {
 protected:
  // Converts the case's source with the given compression into name, and returns
  // dciodvfy's error lines for it.
  std::set<std::string> ConvertAndVerify(const TavruneFolder& folder, const std::string& compression,
                                         const std::string& name, const std::string& iod) {
    const TObjectCase& row = GetParam();
    folder.WriteSettings(std::string("[Tavrune]\nLogLevel=10\nDcmStillObject=") + row.stillObject +
                         "\nDcmStillCompression=" + compression + "\n");
    const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "LS-2", "--attr", "Image.ImageLaterality=L"});
    const auto run = folder.Run({first, TavruneFolder::EncodeSecond({"--source", (sources_->path() / row.source).string(),
                                                                     "--output", (folder / name).string()})});
    EXPECT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
    const auto verified = RunShell("dciodvfy " + Quoted(folder / name) + " 2>&1");
    EXPECT_NE(verified.output.find(iod), std::string::npos) << verified.output;
    std::set<std::string> errors;
    std::istringstream lines(verified.output);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("Error")) errors.insert(line);
    return errors;
  }
};

// Every object and layout a lossless still can take passes dciodvfy with no
// error beyond those of the same picture's default output, and dcmdump reads
// it without complaint.
TEST_P(LosslessObject, ValidatorFindsNoNewError) {
  const TObjectCase& row = GetParam();
  if (ConverterLacks(row.compression)) GTEST_SKIP() << "the converter is built without JPEG-LS";
  TavruneFolder folder;
  // The default output of a deep picture is 8 bits, so its object may be the 8 Bit one.
  const std::set<std::string> baseline = ConvertAndVerify(folder, "JpegBaseline", "baseline.dcm", "");
  const std::set<std::string> lossless = ConvertAndVerify(folder, row.compression, "out.dcm", row.iod);
  EXPECT_EQ(folder.LogText().find(" | W | "), std::string::npos) << folder.LogText();
  for (const std::string& error : lossless) EXPECT_TRUE(baseline.contains(error)) << error;
  const auto dumped = RunShell("dcmdump " + Quoted(folder / "out.dcm") + " 2>&1");
  EXPECT_EQ(dumped.exitStatus, 0) << dumped.output;
  EXPECT_EQ(dumped.output.find("E: "), std::string::npos) << dumped.output;
  EXPECT_NE(dumped.output.find(std::string("(0008,0016) UI =") + row.sopClass), std::string::npos) << dumped.output;
}

const TObjectCase ObjectCases[] = {
    {"rgb24.bmp", JpegLs, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"type0_depth8_plain.png", JpegLs, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"rgb24.bmp", Native, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"type0_depth4_interlaced.png", Native, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"rgb24.bmp", JpegLs, "OphthalmicPhotography", "OphthalmicPhotography8BitImage",
     "OphthalmicPhotography8BitImageStorage"},
    {"type0_depth8_plain.png", Native, "OphthalmicPhotography", "OphthalmicPhotography8BitImage",
     "OphthalmicPhotography8BitImageStorage"},
    {"rgb16_none_mm.tif", Native, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"type0_depth16_plain.png", JpegLs, "SecondaryCapture", "SCImage", "SecondaryCaptureImageStorage"},
    {"type0_depth16_plain.png", JpegLs, "OphthalmicPhotography", "OphthalmicPhotography16BitImage",
     "OphthalmicPhotography16BitImageStorage"},
    {"rgb16_lzw_predictor_ii.tif", Native, "OphthalmicPhotography", "OphthalmicPhotography16BitImage",
     "OphthalmicPhotography16BitImageStorage"},
};

INSTANTIATE_TEST_SUITE_P(LosslessLayouts, LosslessObject, testing::ValuesIn(ObjectCases));

struct TOwnStreamCase {
  const char* source;       // in the sources folder, or the tests' data folder for the clips
  const char* compression;  // the setting's value
  const char* transferSyntax;
  const char* logLine;      // a line the log must hold; empty for none
};

class StreamKept : public LosslessSources, public testing::WithParamInterface<TOwnStreamCase> {
 public:
  static void SetUpTestSuite() {
    LosslessSources::SetUpTestSuite();
    const auto made = RunShell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).save(sys.argv[2], quality=90)\" " +
                               Quoted(sources_->path() / "rgb24.bmp") + " " + Quoted(sources_->path() / "rgb24.jpg"));
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
};

// A JPEG source and a video keep their own stream under every value, and an
// unknown value keeps the default, baseline JPEG, saying so at level 10: the
// fragment is then the very stream the default gives.
TEST_P(StreamKept, FragmentIsTheDefaultStream) {
  const TOwnStreamCase& row = GetParam();
  const std::string name = row.source;
  const auto source = name.starts_with("sample.") ? SourceFile("tests/data/" + name) : sources_->path() / name;
  TavruneFolder folder;
  folder.WriteSettings("[Tavrune]\nLogLevel=10\n");
  ASSERT_EQ(e2e::ConvertToOutput(folder, source, "LS-3").exitStatus, StatusConverted) << folder.LogText();
  e2e::ProbeDicom(folder / "out.dcm", folder / "default.bin");
  folder.WriteSettings(std::string("[Tavrune]\nLogLevel=10\nDcmStillCompression=") + row.compression + "\n");
  ASSERT_EQ(e2e::ConvertToOutput(folder, source, "LS-3").exitStatus, StatusConverted) << folder.LogText();
  const std::string probe = e2e::ProbeDicom(folder / "out.dcm", folder / "set.bin");
  EXPECT_NE(probe.find(std::string("\"TransferSyntaxUID\": \"") + row.transferSyntax + "\""), std::string::npos)
      << probe;
  const auto kept = testing_support::ReadFileBytes(folder / "set.bin");
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(kept, testing_support::ReadFileBytes(folder / "default.bin"));
  if (*row.logLine) {
    EXPECT_NE(folder.LogText().find(row.logLine), std::string::npos) << folder.LogText();
  }
}

const TOwnStreamCase OwnStreamCases[] = {
    {"rgb24.jpg", JpegLs, "1.2.840.10008.1.2.4.50", ""},
    {"rgb24.jpg", Native, "1.2.840.10008.1.2.4.50", ""},
    {"sample.mpg", JpegLs, "1.2.840.10008.1.2.4.100", ""},
    {"sample.mp4", Native, "1.2.840.10008.1.2.4.102", ""},
    {"rgb24.bmp", "JpegBaseline", "1.2.840.10008.1.2.4.50", ""},
    {"rgb24.bmp", "JpegLs", "1.2.840.10008.1.2.4.50",
     " | W | Settings : DcmStillCompression=[JpegLs] is unknown; JpegBaseline is used"},
};

INSTANTIATE_TEST_SUITE_P(LosslessSettings, StreamKept, testing::ValuesIn(OwnStreamCases));

}  // namespace
