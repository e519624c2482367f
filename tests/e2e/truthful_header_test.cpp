// What a still's header declares, checked against what its pixel data and its
// documents hold, through the real binary: lossy streams are marked lossy, bits
// stored are the stream's own, the modules' type 2 elements are present, and
// document text in another code page keeps its letters. Each file is read by
// dcmdump, pydicom and dciodvfy.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

namespace {

// The single quotes keep spaces and shell characters in a path as they are. The path itself must
// hold no single quote, which would end the quoting early.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Asks for an Ophthalmic Photography object; the stills converted without these settings are
// expected as Secondary Capture.
const char* const OphthalmicSettings = "[Tavrune]\nLogLevel=10\nDcmStillObject=OphthalmicPhotography\n";

// The named attributes as pydicom reads them, "None" for an absent one.
std::map<std::string, std::string> ReadAttributes(const std::filesystem::path& file,
                                                  const std::vector<std::string>& keywords) {
  // Every keyword is followed by a comma, so that even one alone makes a Python tuple: ('Rows', )
  // yields Rows, while ('Rows') would be walked letter by letter.
  std::string list;
  for (const std::string& keyword : keywords) list += "'" + keyword + "', ";
  // repr marks the kind of a value, which the expectations rely on: a text comes back with its
  // quotes, as '01', an integer without, as 12.
  auto read = RunShell("/usr/bin/python3 -c \"import pydicom; d = pydicom.dcmread('" + file.string() +
                       "'); [print(k + '=' + repr(d.get(k))) for k in (" + list + ")]\"");
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  std::map<std::string, std::string> values;
  std::istringstream lines(read.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first equals sign splits, so a value may hold more of them. Lines without one are
    // passed over.
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Returns the dump and also fails the calling test when dcmdump ends non-zero or prints an "E: "
// line. Tests that drop the result call it for these checks alone.
std::string Dump(const std::filesystem::path& file) {
  auto dump = RunShell("dcmdump " + Quoted(file) + " 2>&1");
  EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  EXPECT_FALSE(Contains(dump.output, "E: ")) << dump.output;
  return dump.output;
}

// dciodvfy's errors, one per line.
std::vector<std::string> VerifierErrors(const std::filesystem::path& file) {
  auto verified = RunShell("dciodvfy " + Quoted(file) + " 2>&1");
  std::vector<std::string> errors;
  std::istringstream lines(verified.output);
  std::string line;
  // rfind with position 0 matches only at the start of the line, so warnings, and lines that
  // merely mention an error further on, are left out.
  while (std::getline(lines, line))
    if (line.rfind("Error", 0) == 0) errors.push_back(line);
  return errors;
}

// The series' empty Laterality is the one error the converter's default output keeps.
void ExpectOnlyTheLateralityError(const std::filesystem::path& file) {
  // A file without errors passes too; what fails is an error that does not name Laterality.
  for (const std::string& error : VerifierErrors(file)) EXPECT_TRUE(Contains(error, "<Laterality>")) << error;
}

// Takes the first document already encoded and builds the second from the source. The output is
// out.dcm in the test's folder, where the tests look for it afterwards.
testing_support::ProcessResult Convert(const TavruneFolder& folder, const std::string& first,
                                       const std::filesystem::path& source) {
  return folder.Run({first, TavruneFolder::EncodeSecond({"--source", source.string(), "--output",
                                                         (folder / "out.dcm").string()})});
}

struct TLossyCase {
  // Becomes the end of the test's name, so it may hold only letters and digits and must differ
  // from row to row.
  const char* name;
  const char* source;     // in the repository
  const char* fileName;   // as the converter sees it
  const char* settings;   // empty for none
  // The bare UID; the test adds the quotes that repr puts round a text.
  const char* sopClass;
  const char* lossy;      // "01" or "00"
};

class LossyMarking : public testing::TestWithParam<TLossyCase> {};

// The lossy mark is read twice, by pydicom and by dcmdump. The ratio and method are then checked
// as the mark demands, and last the verifier must have no complaint about them.
TEST_P(LossyMarking, EveryObjectSaysWhetherItsStreamLostSomething) {
  const TLossyCase& row = GetParam();
  TavruneFolder folder;
  if (*row.settings != '\0') folder.WriteSettings(row.settings);
  std::filesystem::copy_file(SourceFile(row.source), folder / row.fileName);
  // An Ophthalmic Photography object needs an Image Laterality. Every row gives one, so the same
  // first document serves both objects.
  const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "LOSSY-1", "--attr", "Image.ImageLaterality=L"});
  auto run = Convert(folder, first, folder / row.fileName);
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();

  const auto values = ReadAttributes(folder / "out.dcm", {"SOPClassUID", "LossyImageCompression",
                                                          "LossyImageCompressionRatio", "LossyImageCompressionMethod",
                                                          "Rows", "Columns", "SamplesPerPixel", "BitsAllocated"});
  EXPECT_EQ(values.at("SOPClassUID"), "'" + std::string(row.sopClass) + "'");
  EXPECT_EQ(values.at("LossyImageCompression"), "'" + std::string(row.lossy) + "'");
  const std::string dump = Dump(folder / "out.dcm");
  EXPECT_TRUE(Contains(dump, "(0028,2110) CS [" + std::string(row.lossy) + "]")) << dump;
  if (std::string(row.lossy) == "01") {
    // The DICOM term for lossy JPEG compression.
    EXPECT_EQ(values.at("LossyImageCompressionMethod"), "'ISO_10918_1'");
    // The ratio is the samples' size over the stream's.
    e2e::ProbeDicom(folder / "out.dcm", folder / "fragment.bin");
    // The size in bytes before compression. 12-bit samples are allocated 16 bits and so count two
    // bytes each. For example, 100 rows of 50 columns with 3 samples of 8 bits make 15000 bytes; a
    // stream of 1500 bytes then gives a ratio of 10.
    const double samples = std::stod(values.at("Rows")) * std::stod(values.at("Columns")) *
                           std::stod(values.at("SamplesPerPixel")) * (values.at("BitsAllocated") == "16" ? 2 : 1);
    const double stream = static_cast<double>(ReadFileBytes(folder / "fragment.bin").size());
    const std::string ratio = values.at("LossyImageCompressionRatio");
    // Ends the test here, as std::stod below would throw on "None".
    ASSERT_NE(ratio, "None");
    // Works with and without repr's quotes: for '12.5' the number starts behind the quote at 0,
    // and without a quote npos + 1 wraps to 0, the whole text. std::stod stops at the closing
    // quote. The tolerance is one percent plus 0.01 for rounding, so a computed ratio of 10
    // accepts 9.89 to 10.11.
    EXPECT_NEAR(std::stod(ratio.substr(ratio.find('\'') + 1)), samples / stream, 0.01 * samples / stream + 0.01);
  } else {
    EXPECT_EQ(values.at("LossyImageCompressionRatio"), "None");
    EXPECT_EQ(values.at("LossyImageCompressionMethod"), "None");
  }
  // Other errors, such as the one about Laterality, do not count here.
  for (const std::string& error : VerifierErrors(folder / "out.dcm"))
    EXPECT_FALSE(Contains(error, "Lossy")) << error;
}

// The BMP must be marked lossy under both objects. For the JPEG sources the mark follows the
// stream's own coding, so the lossless one expects "00".
INSTANTIATE_TEST_SUITE_P(
    Stills, LossyMarking,
    testing::Values(
        TLossyCase{"RecompressedBmp", "samples/sample.bmp", "a.bmp", "", "1.2.840.10008.5.1.4.1.1.7", "01"},
        TLossyCase{"RecompressedBmpAsOphthalmicPhotograph", "samples/sample.bmp", "a.bmp", OphthalmicSettings,
                   "1.2.840.10008.5.1.4.1.1.77.1.5.1", "01"},
        TLossyCase{"WrappedBaselineJpeg", "samples/sample.jpg", "a.jpg", "", "1.2.840.10008.5.1.4.1.1.7", "01"},
        TLossyCase{"WrappedTwelveBitJpeg", "fuzz/corpus/jpeg_frame_fuzzer/extended12.jpg", "a.jpg", "",
                   "1.2.840.10008.5.1.4.1.1.7", "01"},
        TLossyCase{"WrappedLosslessJpeg", "fuzz/corpus/jpeg_frame_fuzzer/lossless_rgb.jpg", "a.jpg", "",
                   "1.2.840.10008.5.1.4.1.1.7", "00"}),
    [](const testing::TestParamInfo<TLossyCase>& info) { return std::string(info.param.name); });

// A 12-bit stream cannot be an Ophthalmic Photography 16 Bit image, which stores
// 16 bits: it stays a Secondary Capture that declares its 12 bits.
TEST(TruthfulHeader, TwelveBitJpegKeepsItsBitsInASecondaryCapture) {
  TavruneFolder folder;
  // With Ophthalmic Photography asked for, a Secondary Capture in the output shows the fallback at
  // work and not the default.
  folder.WriteSettings(OphthalmicSettings);
  std::filesystem::copy_file(SourceFile("fuzz/corpus/jpeg_frame_fuzzer/extended12.jpg"), folder / "a.jpg");
  const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "BITS-1", "--attr", "Image.ImageLaterality=R"});
  auto run = Convert(folder, first, folder / "a.jpg");
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  // The change of object must be logged as a warning with its reason, though the conversion
  // succeeds.
  EXPECT_TRUE(Contains(folder.LogText(), " | W | Picture written as Secondary Capture, not as Ophthalmic Photography : "
                                         "its samples hold 12 bits, not the 16 bits the object stores"))
      << folder.LogText();
  const auto values = ReadAttributes(folder / "out.dcm", {"SOPClassUID", "BitsAllocated", "BitsStored", "HighBit"});
  EXPECT_EQ(values.at("SOPClassUID"), "'1.2.840.10008.5.1.4.1.1.7'");
  EXPECT_EQ(values.at("BitsAllocated"), "16");
  EXPECT_EQ(values.at("BitsStored"), "12");
  // High Bit is the number of the top stored bit counted from 0, so 12 stored bits give 11.
  EXPECT_EQ(values.at("HighBit"), "11");
  const std::string dump = Dump(folder / "out.dcm");
  EXPECT_TRUE(Contains(dump, "(0028,0101) US 12")) << dump;
  for (const std::string& error : VerifierErrors(folder / "out.dcm")) EXPECT_FALSE(Contains(error, "Bits")) << error;
}

struct TRequiredCase {
  const char* name;
  const char* source;
  const char* fileName;
};

class RequiredElements : public testing::TestWithParam<TRequiredCase> {};

// Documents that give no study ID, series number, study date or time still
// leave every type 2 element of the object in the file, empty.
TEST_P(RequiredElements, TypeTwoElementsArePresentEmpty) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile(GetParam().source), folder / GetParam().fileName);
  // Written out in full, so that the document holds a Patient ID and nothing else.
  const std::string first = TavruneFolder::Encode("<XML><VAUN><EXEPIN><Patient PatientID=\"REQ-1\"/></EXEPIN></VAUN></XML>");
  auto run = Convert(folder, first, folder / GetParam().fileName);
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  const std::string dump = Dump(folder / "out.dcm");
  // Study ID, Series Number, Patient's Name and Accession Number. dcmdump prints this text for an
  // element of zero length; an absent element has no line at all, so the search tells the two
  // apart.
  for (const char* empty : {"(0020,0010) SH (no value available)", "(0020,0011) IS (no value available)",
                            "(0010,0010) PN (no value available)", "(0008,0050) SH (no value available)"}) {
    EXPECT_TRUE(Contains(dump, empty)) << empty << "\n" << dump;
  }
  // pydicom reads the empty Study ID as an empty text (an empty IS it shows as None).
  const auto values = ReadAttributes(folder / "out.dcm", {"StudyID", "PatientName"});
  EXPECT_EQ(values.at("StudyID"), "''");
  EXPECT_EQ(values.at("PatientName"), "''");
  for (const std::string& error : VerifierErrors(folder / "out.dcm")) {
    // Either error is let through for every object, still or video; any other fails the row.
    EXPECT_TRUE(Contains(error, "<Laterality>") || Contains(error, "<OP> for value 1 of attribute <Modality>"))
        << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, RequiredElements,
                         testing::Values(TRequiredCase{"Still", "samples/sample.jpg", "a.jpg"},
                                         TRequiredCase{"Mpeg2Video", "tests/data/sample.mpg", "a.mpg"},
                                         TRequiredCase{"AvcVideo", "tests/data/sample.mp4", "a.mp4"}),
                         [](const testing::TestParamInfo<TRequiredCase>& info) { return std::string(info.param.name); });

// The converter's default output: only the Laterality error the design asks for.
TEST(TruthfulHeader, DefaultStillOutputKeepsOnlyTheLateralityError) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.bmp"), folder / "a.bmp");
  auto run = Convert(folder, TavruneFolder::EncodeFirst({"--patient-id", "DEF-1"}), folder / "a.bmp");
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  Dump(folder / "out.dcm");
  ExpectOnlyTheLateralityError(folder / "out.dcm");
}

// Converts with the raw first document under the UTF-8 locale.
testing_support::ProcessResult ConvertUnderUtf8(const TavruneFolder& folder, const std::string& document) {
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "a.jpg");
  const std::string second =
      TavruneFolder::EncodeSecond({"--source", (folder / "a.jpg").string(), "--output", (folder / "out.dcm").string()});
  // Run through the shell to set the locale for this one process; LC_ALL outranks the other locale
  // variables. The folder is entered first because ./Tavrune is relative to it. The encoded
  // documents stand unquoted, so each must be a single shell word.
  return RunShell("cd " + Quoted(folder.path()) + " && LC_ALL=C.UTF-8 ./Tavrune " + TavruneFolder::Encode(document) +
                  " " + second);
}

// Windows-1252 bytes in a document read under UTF-8 keep their letters.
TEST(TruthfulHeader, WindowsTextUnderUtf8KeepsItsLetters) {
  TavruneFolder folder;
  // FC and EB are u and e with diaeresis in Windows-1252. They cannot be taken for UTF-8: FC never
  // occurs there, and EB would need two continuation bytes but is followed by the closing quote.
  auto run = ConvertUnderUtf8(
      folder, "<XML><VAUN><EXEPIN><Patient PatientID=\"CP-1\" PatientName=\"M\xfcller^Zo\xeb\"/></EXEPIN></VAUN></XML>");
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  // Text that was read in full must leave no warning of any kind.
  EXPECT_FALSE(Contains(folder.LogText(), " | W | ")) << folder.LogText();
  const auto values = ReadAttributes(folder / "out.dcm", {"SpecificCharacterSet", "PatientName"});
  // DICOM's name for UTF-8.
  EXPECT_EQ(values.at("SpecificCharacterSet"), "'ISO_IR 192'");
  // The same letters in UTF-8: U+00FC becomes C3 BC and U+00EB becomes C3 AB.
  EXPECT_EQ(values.at("PatientName"), "'M\xC3\xBCller^Zo\xC3\xAB'");
  const std::string dump = Dump(folder / "out.dcm");
  EXPECT_TRUE(Contains(dump, "(0010,0010) PN [M\xC3\xBCller^Zo\xC3\xAB]")) << dump;
  for (const std::string& error : VerifierErrors(folder / "out.dcm"))
    EXPECT_FALSE(Contains(error, "repertoire") || Contains(error, "character")) << error;
}

// Text that still cannot be read is never replaced silently: the attribute is named.
TEST(TruthfulHeader, UnreadableTextIsReportedByItsAttribute) {
  TavruneFolder folder;
  // The character reference is plain ASCII in the document and yields U+FFFD, the replacement
  // character, so the original letter cannot be recovered.
  auto run = ConvertUnderUtf8(
      folder, "<XML><VAUN><EXEPIN><Patient PatientID=\"CP-2\" PatientName=\"M&#xFFFD;ller\"/></EXEPIN></VAUN></XML>");
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  // The loss is a warning and not a failure: the file is still written, and dcmdump must be able
  // to read it.
  EXPECT_TRUE(Contains(folder.LogText(), " | W | Attribute [PatientName] holds bytes the code page UTF-8 cannot read"))
      << folder.LogText();
  Dump(folder / "out.dcm");
}

}  // namespace
