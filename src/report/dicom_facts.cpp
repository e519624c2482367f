/*
 * Reads the header facts and pixel location of a DICOM file in one forward pass over its bytes.
 * ReadDicomFacts runs a TFactsReader, which takes the meta group first, because the transfer
 * syntax found there decides how the later element headers are laid out. Top-level elements go to
 * Keep, sequences are stepped over, and the pass ends at the pixel data. Errors travel as
 * EReadError and become a false result with a reason. The pixel spans point into the caller's
 * bytes, which must outlive the facts.
 */
#include "report/dicom_facts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "dicom/dicom_uids.h"
#include "dicom/value_representation.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "platform/exception.h"
#include "platform/platform_messages.h"

namespace {

constexpr std::uint32_t UndefinedLength = 0xFFFFFFFF;
constexpr std::uint32_t ItemTag = 0xFFFEE000;
constexpr std::uint32_t ItemEndTag = 0xFFFEE00D;
constexpr std::uint32_t SequenceEndTag = 0xFFFEE0DD;
constexpr std::uint32_t PixelDataTag = 0x7FE00010;
// Bounds the recursion between ReadElements and SkipSequence, so a crafted or damaged file cannot
// use up the stack.
constexpr int DeepestNesting = 16;

struct TElement {
  std::uint32_t tag = 0;
  // Stays zero when the header carries no VR: in implicit VR data and for item and delimiter tags.
  char vr[2] = {0, 0};
  std::uint32_t length = 0;
};

std::string_view VrName(const TElement& element) { return std::string_view(element.vr, 2); }

TElement ReadHeader(TByteReader& cursor, bool explicitVr) {
  TElement element;
  const std::uint32_t group = cursor.ReadU16LE();
  // Group and element are joined into one number: group 0028 and element 0010 give 0x00280010, the
  // form the tag constants and Keep use.
  element.tag = group << 16 | cursor.ReadU16LE();
  // Item and delimiter tags carry a length and no VR in every transfer syntax.
  if (group == 0xFFFE || !explicitVr) {
    element.length = cursor.ReadU32LE();
    return element;
  }
  const auto vr = cursor.ReadBytes(2);
  element.vr[0] = char(vr[0]);
  element.vr[1] = char(vr[1]);
  if (HasLongLengthForm(VrName(element))) {
    // The long form has two reserved bytes between the VR and a 32-bit length; the short form has
    // a 16-bit length directly after the VR.
    cursor.Skip(2);
    element.length = cursor.ReadU32LE();
  } else {
    element.length = cursor.ReadU16LE();
  }
  return element;
}

// Drops the padding that brings DICOM values to an even length, a space or a zero byte at the end,
// and leading spaces too.
std::string Text(std::span<const std::uint8_t> value) {
  std::string text(value.begin(), value.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

int Number(std::span<const std::uint8_t> value, bool binary) {
  // Little endian: the bytes 00 02 give 0 | 2 << 8 = 512. A value shorter than two bytes gives 0.
  if (binary) return value.size() >= 2 ? value[0] | value[1] << 8 : 0;
  const std::string text = Text(value);
  int number = 0;
  // Text that does not start with a number leaves 0.
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

double Decimal(std::span<const std::uint8_t> value) { return std::strtod(Text(value).c_str(), nullptr); }

// The iconv name of a DICOM character set term; the first of several values
// names the set of the text's first part, which is all the report needs.
std::string CodePageOfTerm(const std::string& terms) {
  // Without a backslash the whole text is the term. A value that starts with one has an empty
  // first term and ends at the Latin-1 default.
  const std::string term = terms.substr(0, terms.find('\\'));
  static const std::pair<const char*, const char*> Names[] = {
      {"ISO_IR 192", "UTF-8"},      {"ISO_IR 100", "ISO-8859-1"}, {"ISO_IR 101", "ISO-8859-2"},
      {"ISO_IR 109", "ISO-8859-3"}, {"ISO_IR 110", "ISO-8859-4"}, {"ISO_IR 144", "ISO-8859-5"},
      {"ISO_IR 127", "ISO-8859-6"}, {"ISO_IR 126", "ISO-8859-7"}, {"ISO_IR 138", "ISO-8859-8"},
      {"ISO_IR 148", "ISO-8859-9"}, {"ISO_IR 203", "ISO-8859-15"}, {"ISO_IR 166", "TIS-620"},
      {"GB18030", "GB18030"},       {"GBK", "GBK"},               {"ISO_IR 13", "SHIFT_JIS"}};
  for (const auto& [dicom, iconv] : Names)
    if (term == dicom) return iconv;
  // No term means the default repertoire; Latin-1 keeps stray letters readable.
  return "ISO-8859-1";
}

// Holds the reading position and what must wait until the end of the pass. The facts are filled as
// elements arrive, so after an exception they are partly filled.
class TFactsReader {
 public:
  TFactsReader(std::span<const std::uint8_t> bytes, TDicomFacts& facts) : cursor_(bytes), facts_(facts) {}

  std::size_t Position() const { return cursor_.Position(); }

  void Read() {
    cursor_.Skip(128);
    const auto magic = cursor_.ReadBytes(4);
    if (!std::equal(magic.begin(), magic.end(), "DICM")) throw EReadError("the file holds no DICM mark at byte 128");
    ReadMeta();
    explicitVr_ = facts_.transferSyntaxUid != ImplicitVrLittleEndianTransferSyntaxUid;
    ReadElements(0, std::size_t(-1));
    // The name is decoded only after the pass, when the character set is known wherever it stood
    // among the elements.
    facts_.patientName = Utf16ToUtf8(WidenFromCodePage(rawPatientName_, CodePageOfTerm(characterSet_)));
  }

 private:
  void ReadMeta() {
    while (!cursor_.AtEnd()) {
      // Reads the group number from a copy, so the first element after group 0002 is still unread
      // when the loop stops. The meta group is in explicit VR whatever the data set uses.
      TByteReader peek = cursor_;
      if (peek.ReadU16LE() != 0x0002) return;
      const TElement element = ReadHeader(cursor_, true);
      const auto value = cursor_.ReadBytes(element.length);
      if (element.tag == 0x00020010) facts_.transferSyntaxUid = Text(value);
    }
  }

  // Elements up to `end` (an item's or the file's) or a delimiter at `depth`.
  void ReadElements(int depth, std::size_t end) {
    while (!cursor_.AtEnd() && cursor_.Position() < end) {
      const TElement element = ReadHeader(cursor_, explicitVr_);
      if (element.tag == ItemEndTag || element.tag == SequenceEndTag) return;
      // Only the top level counts: an icon image inside a sequence can have pixel data of its own,
      // which must not be taken for the file's.
      if (depth == 0 && element.tag == PixelDataTag) {
        ReadPixelData(element);
        return;
      }
      const bool sequence = VrNamed(VrName(element)) == TVr::SQ || element.length == UndefinedLength;
      if (sequence) {
        SkipSequence(element, depth);
        continue;
      }
      const auto value = cursor_.ReadBytes(element.length);
      // Values inside sequence items are read past and dropped, so the UID of a referenced object
      // cannot replace the file's own.
      if (depth == 0) Keep(element, value);
    }
  }

  void SkipSequence(const TElement& element, int depth) {
    if (depth >= DeepestNesting) throw EReadError("sequences nest deeper than " + std::to_string(DeepestNesting));
    // With a known length the whole sequence is skipped in one step. Otherwise its items are
    // walked until the delimiter, since nothing else tells where it ends.
    if (element.length != UndefinedLength) {
      cursor_.Skip(element.length);
      return;
    }
    while (true) {
      const TElement item = ReadHeader(cursor_, explicitVr_);
      if (item.tag == SequenceEndTag) return;
      if (item.tag != ItemTag) throw EReadError("a sequence holds something other than items");
      if (item.length == UndefinedLength) {
        // An item of undefined length has to be parsed to find its end; ReadElements returns once
        // it has consumed the item's delimiter.
        ReadElements(depth + 1, std::size_t(-1));
      } else {
        cursor_.Skip(item.length);
      }
    }
  }

  void ReadPixelData(const TElement& element) {
    if (element.length != UndefinedLength) {
      facts_.nativePixels = cursor_.ReadBytes(element.length);
      return;
    }
    facts_.encapsulated = true;
    // Items in encapsulated data have no VR, so the headers are read as implicit. The first item
    // is the offset table, which may have length 0.
    const TElement table = ReadHeader(cursor_, false);
    if (table.tag != ItemTag) throw EReadError("the encapsulated pixel data starts without its offset table");
    cursor_.Skip(table.length);
    // The report shows the first frame: a single-frame object's fragments are all of it.
    while (true) {
      const TElement fragment = ReadHeader(cursor_, false);
      if (fragment.tag == SequenceEndTag) return;
      if (fragment.tag != ItemTag || fragment.length == UndefinedLength)
        throw EReadError("the encapsulated pixel data holds something other than fragments");
      const auto bytes = cursor_.ReadBytes(fragment.length);
      // With several frames only the first fragment is kept. `frames` is known by now because
      // elements come in ascending tag order, and the frame count precedes the pixel data.
      if (facts_.frames <= 1 || facts_.fragments.empty()) facts_.fragments.push_back(bytes);
    }
  }

  void Keep(const TElement& element, std::span<const std::uint8_t> value) {
    // Implicit VR names no type, so the numeric tags below are taken as binary. In explicit VR any
    // type other than US is read as decimal text.
    const bool binary = explicitVr_ ? VrNamed(VrName(element)) == TVr::US : true;
    switch (element.tag) {
      case 0x00080005: characterSet_ = Text(value); break;
      case 0x00080016: facts_.sopClassUid = Text(value); break;
      case 0x00080018: facts_.sopInstanceUid = Text(value); break;
      case 0x00080020: facts_.date = Text(value); break;
      case 0x00080023: if (facts_.date.empty()) facts_.date = Text(value); break;
      case 0x00100010: rawPatientName_ = Text(value); break;
      case 0x00100020: facts_.patientId = Text(value); break;
      // A cine rate of 25 frames a second gives 1000 / 25 = 40 ms. It only fills a gap, while
      // Frame Time below overwrites it, so Frame Time wins in either order.
      case 0x00180040: if (facts_.frameTimeMs == 0 && Decimal(value) > 0) facts_.frameTimeMs = 1000.0 / Decimal(value); break;
      case 0x00181063: if (Decimal(value) > 0) facts_.frameTimeMs = Decimal(value); break;
      case 0x0020000D: facts_.studyInstanceUid = Text(value); break;
      case 0x00200060: if (facts_.laterality.empty()) facts_.laterality = Text(value); break;
      case 0x00200062: if (!Text(value).empty()) facts_.laterality = Text(value); break;
      case 0x00280002: facts_.samplesPerPixel = Number(value, binary); break;
      case 0x00280004: facts_.photometric = Text(value); break;
      case 0x00280006: facts_.planarConfiguration = Number(value, binary); break;
      // The frame count is stored as text in both VR forms, hence the fixed false. A missing or
      // unreadable number counts as one frame.
      case 0x00280008: facts_.frames = std::max(1, Number(value, false)); break;
      case 0x00280010: facts_.rows = Number(value, binary); break;
      case 0x00280011: facts_.columns = Number(value, binary); break;
      case 0x00280100: facts_.bitsAllocated = Number(value, binary); break;
      case 0x00280101: facts_.bitsStored = Number(value, binary); break;
      case 0x00280103: facts_.pixelRepresentation = Number(value, binary); break;
      default: break;
    }
  }

  TByteReader cursor_;
  TDicomFacts& facts_;
  bool explicitVr_ = true;
  std::string characterSet_;
  std::string rawPatientName_;
};

}  // namespace

bool ReadDicomFacts(std::span<const std::uint8_t> bytes, TDicomFacts& facts, std::string& reason) {
  // Clears what an earlier call left, so facts of two files never mix.
  facts = TDicomFacts{};
  TFactsReader reader(bytes, facts);
  try {
    reader.Read();
    return true;
  } catch (const EReadError& error) {
    // The byte reader only says that the bytes ran out; where is worth saying.
    reason = error.what() == std::string_view(PlatformMessages::StreamReadErrorText)
                 ? "the file ends inside an element at byte " + std::to_string(reader.Position())
                 : error.what();
    return false;
  }
}
