/*
 * Parses written DICOM files back into a flat list of elements and supplies the records and the
 * fixture the writer tests share. SaveAndParse ties it together: it saves a record, reads the
 * bytes back, walks them and reports each group length that does not fit. The walker raises
 * std::runtime_error on malformed input, while the group length check collects messages, so one
 * run can show several failures. The fixture redirects the log to a temporary folder and sets the
 * global writer settings to fixed values, which TearDown puts back.
 */
#include "dicom_test_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dicom/dcm_writer.h"
#include "dicom/writer_settings.h"
#include "platform/process_services.h"
#include "util/define_types.h"

namespace dicom_test {

namespace {

// These VRs are followed by two reserved bytes and a 32-bit length, 12 header bytes in all; others
// have a 16-bit length and 8 header bytes. The list is kept apart from the writer's own table, so
// an error there is not repeated here. A VR missing here would be read as short form.
bool IsLongForm(const std::string& vr) {
  return vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN" || vr == "OD" ||
         vr == "OL" || vr == "OV" || vr == "UC" || vr == "UR" || vr == "SV" || vr == "UV";
}

// Reads forward with a single position that each Read method leaves just behind what it consumed.
// It refers to the caller's bytes without copying them, so they must outlive it, and Walk can be
// used once because it moves the result out.
class TWalker {
 public:
  explicit TWalker(const Bytes& file) : file_(file) {}

  std::vector<TParsedElement> Walk() {
    if (file_.size() < 132) throw std::runtime_error("file shorter than preamble and prefix");
    for (std::size_t index = 0; index < 128; ++index) {
      if (file_[index] != 0) throw std::runtime_error("preamble not zero");
    }
    if (std::string(file_.begin() + 128, file_.begin() + 132) != "DICM") throw std::runtime_error("no DICM prefix");
    position_ = 132;
    while (position_ < file_.size()) ReadElement(0);
    return std::move(elements_);
  }

 private:
  std::uint16_t U16At(std::size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>(file_[at] | file_[at + 1] << 8);
  }
  std::uint32_t U32At(std::size_t at) const {
    return static_cast<std::uint32_t>(U16At(at)) | static_cast<std::uint32_t>(U16At(at + 2)) << 16;
  }
  // Testing the start first keeps the subtraction from wrapping, and subtracting avoids an
  // overflowing sum. With 10 bytes, a start of 8 and a count of 4, 4 exceeds the 2 left and it
  // raises.
  void Need(std::size_t at, std::size_t count) const {
    if (at > file_.size() || count > file_.size() - at) {
      throw std::runtime_error("element runs past the end of the file at offset " + std::to_string(at));
    }
  }

  void ReadElement(int depth) {
    TParsedElement parsed;
    parsed.offset = position_;
    parsed.depth = depth;
    parsed.group = U16At(position_);
    parsed.element = U16At(position_ + 2);
    // Items and delimiters have no VR: the 32-bit length follows the tag directly. Only these 8
    // bytes are consumed, and the contents of an item are left to ReadSequenceItems.
    if (parsed.group == 0xFFFE) {
      parsed.length = U32At(position_ + 4);
      position_ += 8;
      parsed.valueOffset = position_;
      elements_.push_back(parsed);
      return;
    }
    Need(position_ + 4, 2);
    parsed.vr.assign(file_.begin() + position_ + 4, file_.begin() + position_ + 6);
    if (IsLongForm(parsed.vr)) {
      if (U16At(position_ + 6) != 0) throw std::runtime_error("reserved bytes not zero");
      parsed.length = U32At(position_ + 8);
      position_ += 12;
    } else {
      parsed.length = U16At(position_ + 6);
      position_ += 8;
    }
    parsed.valueOffset = position_;
    // Undefined length is accepted only for sequences and Pixel Data. A sequence is stored before
    // its items, which keeps the list in file order; Pixel Data is stored after its fragments are
    // read, because the list receives a copy.
    if (parsed.length == 0xFFFFFFFF) {
      if (parsed.vr == "SQ") {
        elements_.push_back(parsed);
        ReadSequenceItems(depth);
      } else if (parsed.group == 0x7FE0 && parsed.element == 0x0010) {
        ReadFragments(parsed);
        elements_.push_back(parsed);
      } else {
        throw std::runtime_error("undefined length on a " + parsed.vr + " element");
      }
      return;
    }
    // A sequence of defined length also ends up here and is kept as raw bytes, without its items
    // being parsed.
    Need(position_, parsed.length);
    parsed.value.assign(file_.begin() + position_, file_.begin() + position_ + parsed.length);
    position_ += parsed.length;
    elements_.push_back(parsed);
  }

  // Item headers and delimiters are recorded at the depth of the sequence, the elements inside an
  // item one deeper. Nested sequences come back here through ReadElement. It returns after the
  // sequence delimiter (FFFE,E0DD).
  void ReadSequenceItems(int depth) {
    for (;;) {
      std::uint16_t group = U16At(position_);
      std::uint16_t element = U16At(position_ + 2);
      if (group != 0xFFFE) throw std::runtime_error("sequence holds something other than items");
      ReadElement(depth);
      if (element == 0xE0DD) return;
      if (element != 0xE000) throw std::runtime_error("unexpected delimiter in a sequence");
      if (elements_.back().length != 0xFFFFFFFF) throw std::runtime_error("item of defined length not expected");
      for (;;) {
        // Looks at the tag without moving, so that the item delimiter (FFFE,E00D) is read at the
        // outer depth and ends this item.
        if (U16At(position_) == 0xFFFE && U16At(position_ + 2) == 0xE00D) {
          ReadElement(depth);
          break;
        }
        ReadElement(depth + 1);
      }
    }
  }

  // Collects the contents of each item into the element itself; unlike sequence items, these get
  // no entries in the list. An empty offset table still yields an empty first fragment, so the
  // frames' data begins at index 1.
  void ReadFragments(TParsedElement& pixelData) {
    for (;;) {
      std::uint16_t group = U16At(position_);
      std::uint16_t element = U16At(position_ + 2);
      std::uint32_t length = U32At(position_ + 4);
      if (group != 0xFFFE) throw std::runtime_error("pixel data holds something other than items");
      position_ += 8;
      if (element == 0xE0DD) {
        if (length != 0) throw std::runtime_error("sequence delimiter with a length");
        return;
      }
      // Fragments must state their length, since encoded image data has no inner structure here by
      // which to find the end.
      if (element != 0xE000 || length == 0xFFFFFFFF) throw std::runtime_error("bad fragment item");
      Need(position_, length);
      pixelData.fragments.emplace_back(file_.begin() + position_, file_.begin() + position_ + length);
      position_ += length;
    }
  }

  const Bytes& file_;
  std::size_t position_ = 0;
  std::vector<TParsedElement> elements_;
};

}  // namespace

std::uint16_t TParsedElement::U16() const {
  if (value.size() != 2) throw std::runtime_error("not a 2-byte value");
  return static_cast<std::uint16_t>(value[0] | value[1] << 8);
}

std::uint32_t TParsedElement::U32() const {
  if (value.size() != 4) throw std::runtime_error("not a 4-byte value");
  // Each byte is widened to unsigned before the shift; otherwise a top byte of 0x80 or more would
  // be shifted into the sign bit of an int.
  return static_cast<std::uint32_t>(value[0]) | static_cast<std::uint32_t>(value[1]) << 8 |
         static_cast<std::uint32_t>(value[2]) << 16 | static_cast<std::uint32_t>(value[3]) << 24;
}

std::vector<TParsedElement> ParseDicomFile(const Bytes& file) { return TWalker(file).Walk(); }

// Returns the first match at exactly that depth, so a tag inside a sequence does not hide one in
// the data set. The pointer refers into the given vector and lasts only as long as its elements
// stay in place.
const TParsedElement* FindElement(const std::vector<TParsedElement>& elements, std::uint16_t group,
                                  std::uint16_t element, int depth) {
  for (const auto& parsed : elements) {
    if (parsed.group == group && parsed.element == element && parsed.depth == depth) return &parsed;
  }
  return nullptr;
}

std::vector<std::string> CheckGroupLengths(const std::vector<TParsedElement>& elements, std::size_t fileSize) {
  std::vector<std::string> failures;
  std::vector<const TParsedElement*> groupLengths;
  for (const auto& parsed : elements) {
    if (parsed.depth == 0 && parsed.element == 0x0000 && parsed.group != 0xFFFE) groupLengths.push_back(&parsed);
  }
  if (groupLengths.empty()) failures.push_back("no group length element");
  for (std::size_t index = 0; index < groupLengths.size(); ++index) {
    const TParsedElement& current = *groupLengths[index];
    // Counting starts behind the length element itself: 4 bytes of tag, 2 of VR, 2 of length and 4
    // of value. With one at offset 132 and the next at 332, the group must state 332 - 144 = 188
    // bytes.
    const std::size_t start = current.offset + 12;
    const std::size_t end = index + 1 < groupLengths.size() ? groupLengths[index + 1]->offset : fileSize;
    // Must come before U32(), which raises unless the value has 4 bytes.
    if (current.vr != "UL" || current.length != 4) {
      failures.push_back("group length of " + std::to_string(current.group) + " is not a UL of 4 bytes");
      continue;
    }
    if (current.U32() != end - start) {
      failures.push_back("group " + std::to_string(current.group) + " states " + std::to_string(current.U32()) +
                         " bytes, holds " + std::to_string(end - start));
    }
    // Every element between the two must belong to the group (items aside).
    for (const auto& parsed : elements) {
      // Elements inside sequences may belong to other groups, so only depth 0 is compared.
      if (parsed.offset >= start && parsed.offset < end && parsed.group != current.group && parsed.group != 0xFFFE &&
          parsed.depth == 0) {
        failures.push_back("element of group " + std::to_string(parsed.group) + " inside group " +
                           std::to_string(current.group));
      }
    }
  }
  return failures;
}

Bytes AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string HexOf(const Bytes& bytes) {
  std::string hex;
  // Two hex digits, a blank and the terminating zero fill this exactly.
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    hex += digits;
  }
  if (!hex.empty()) hex.pop_back();
  return hex;
}

// The record points into the stream instead of copying it, so the stream must outlive the record
// and must not be resized. InitConvertData comes first so that it cannot undo the fields set
// afterwards.
TDcmConvertData MakeStillRecord(const Bytes& stream, std::int32_t columns, std::int32_t rows) {
  TDcmConvertData record;
  InitConvertData(record);
  record.Compressed = true;
  record.PixelDataPtr = stream.data();
  record.PixelDataSize = static_cast<std::int32_t>(stream.size());
  record.SamplesPerPixel = 3;
  record.BitsAllocated = 8;
  record.HighBit = 7;
  record.Columns = columns;
  record.Rows = rows;
  record.InstanceNumber = 1;
  record.AcquisitionNumber = "1";
  record.PhotometricInterpretation = "YBR_FULL_422";
  return record;
}

TDcmConvertData MakeVideoRecord(const Bytes& stream) {
  TDcmConvertData record = MakeStillRecord(stream, 720, 480);
  // Video Photographic Image Storage, with MPEG-2 as the transfer syntax below.
  record.SOPClassUID = "1.2.840.10008.5.1.4.1.1.77.1.4.1";
  record.TransferSyntaxUID = "1.2.840.10008.1.2.4.100";
  return record;
}

// Saves all the globals before changing them. A setting added here needs its counterpart in
// TearDown, or its test value leaks into later tests.
void TDicomWriterTest::SetUp() {
  savedCharacterSet_ = DcmCharacterSet;
  savedPrefix_ = DcmUIDPreFix;
  savedNullIssuer_ = DcmWriteNullPIID;
  savedSeriesDescription_ = DcmWriteSeriesDescription;
  savedAcquisitionDevice_ = DcmAcquisitionDevice;
  savedExePath_ = ExePath;
  savedLogFileName_ = LogFileName;
  savedLogLevel_ = LogLevel;

  DcmCharacterSet.clear();
  DcmUIDPreFix = "1.2.999.0.61.3.6.50";
  DcmWriteNullPIID = true;
  DcmWriteSeriesDescription = true;
  DcmAcquisitionDevice = "409898007";

  folder_ = temp_ / "out";
  std::filesystem::create_directory(folder_);
  std::filesystem::create_directory(temp_ / "exe");
  // The slash at the end makes the path usable as a plain prefix. LogLines looks for a Logs folder
  // in this directory.
  ExePath = (temp_ / "exe").string() + "/";
  LogFileName = "test_dicom.log";
  LogLevel = 44;
}

void TDicomWriterTest::TearDown() {
  DcmCharacterSet = savedCharacterSet_;
  DcmUIDPreFix = savedPrefix_;
  DcmWriteNullPIID = savedNullIssuer_;
  DcmWriteSeriesDescription = savedSeriesDescription_;
  DcmAcquisitionDevice = savedAcquisitionDevice_;
  ExePath = savedExePath_;
  LogFileName = savedLogFileName_;
  LogLevel = savedLogLevel_;
}

// Gathers the lines of all files below Logs; no folder means nothing was logged and gives an empty
// list. Lines keep their order within a file, but the order of several files is that of the
// directory iterator.
std::vector<std::pair<std::string, std::string>> TDicomWriterTest::LogLines() const {
  std::vector<std::pair<std::string, std::string>> lines;
  const auto logs = temp_ / "exe" / "Logs";
  if (!std::filesystem::exists(logs)) return lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
    if (!entry.is_regular_file()) continue;
    std::istringstream text(testing_support::ReadFileText(entry.path()));
    std::string line;
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "YYYY-MM-DD hh:nn:ss | L | text"
      if (line.size() < 25 || line.compare(19, 3, " | ") != 0 || line.compare(23, 3, " | ") != 0) {
        lines.emplace_back("?", line);
        continue;
      }
      lines.emplace_back(line.substr(22, 1), line.substr(26));
    }
  }
  return lines;
}

std::vector<TParsedElement> TDicomWriterTest::SaveAndParse(const TDcmConvertData& record, Bytes* fileBytes) {
  const auto path = OutputPath("image.dcm");
  // A failed save is recorded but does not stop the function; reading and parsing go on.
  EXPECT_TRUE(SaveDicomFile(path.string(), record));
  Bytes bytes = testing_support::ReadFileBytes(path);
  auto elements = ParseDicomFile(bytes);
  for (const auto& failure : CheckGroupLengths(elements, bytes.size())) ADD_FAILURE() << failure;
  // Moved out only after the size was used above. The parsed elements own copies of their values
  // and are not affected.
  if (fileBytes != nullptr) *fileBytes = std::move(bytes);
  return elements;
}

}  // namespace dicom_test
