// Helpers of the DICOM writer tests: an independent walker over explicit VR
// little endian files, a fixture that captures the log and restores the writer
// settings, and records shaped as the conversion driver hands them over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command/convert_data.h"
#include "support/test_support.h"

namespace dicom_test {

using Bytes = std::vector<std::uint8_t>;

struct TParsedElement {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  std::string vr;                // empty for items and delimiters
  std::uint32_t length = 0;      // as written; 0xFFFFFFFF for undefined
  Bytes value;                   // empty for sequences and items of undefined length
  std::size_t offset = 0;        // of the tag
  std::size_t valueOffset = 0;   // first byte after the length field
  int depth = 0;                 // 0 in the data set, 1 inside the items of a sequence
  std::vector<Bytes> fragments;  // Pixel Data: offset table first, then each fragment

  std::string Text() const { return {value.begin(), value.end()}; }
  std::uint16_t U16() const;
  std::uint32_t U32() const;
};

// Walks a whole DICOM file: preamble, "DICM", then every element up to the
// end, following sequences of undefined length and the encapsulated pixel data.
// Raises std::runtime_error on anything that does not parse.
std::vector<TParsedElement> ParseDicomFile(const Bytes& file);

// The element of the data set (depth 0) with that tag, or none.
const TParsedElement* FindElement(const std::vector<TParsedElement>& elements, std::uint16_t group,
                                  std::uint16_t element, int depth = 0);

// Checks every group length against the bytes up to the next group length
// element (or the end of the file for the last group); gives the failures.
std::vector<std::string> CheckGroupLengths(const std::vector<TParsedElement>& elements, std::size_t fileSize);

Bytes AsBytes(const std::string& text);
std::string HexOf(const Bytes& bytes);

// A record as the driver completes it for a JPEG picture with nothing else given.
TDcmConvertData MakeStillRecord(const Bytes& stream, std::int32_t columns = 64, std::int32_t rows = 48);
// A record as the driver completes it for an MPEG-2 video.
TDcmConvertData MakeVideoRecord(const Bytes& stream);

// Captures the log of the writer in a temporary folder and restores the
// writer settings after each test.
class TDicomWriterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Letter and text of every log line written so far.
  std::vector<std::pair<std::string, std::string>> LogLines() const;
  std::filesystem::path OutputPath(const std::string& name) const { return folder_ / name; }
  // Writes the record with SaveDicomFile and parses the result; fails the test on errors.
  std::vector<TParsedElement> SaveAndParse(const TDcmConvertData& record, Bytes* fileBytes = nullptr);

  testing_support::TempDir temp_;
  std::filesystem::path folder_;

 private:
  std::string savedCharacterSet_;
  std::string savedPrefix_;
  bool savedNullIssuer_ = true;
  bool savedSeriesDescription_ = true;
  std::string savedAcquisitionDevice_;
  std::string savedExePath_;
  std::string savedLogFileName_;
  std::int32_t savedLogLevel_ = 10;
};

}  // namespace dicom_test
