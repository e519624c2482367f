/*
 * Encodes single data elements as explicit VR little-endian bytes into a fixed header block.
 * WriteDicomElement decides between item tags, sequences, integers, 32-bit numbers and text, works
 * out the full size, and only then opens a TElementBytes, which checks the room once and advances
 * the caller's position with every byte. An element therefore either fits whole or raises an error
 * with the position unmoved. The number arguments use -1 for "not given".
 */
#include "dicom/element_encoder.h"

#include <algorithm>

#include "dicom/dcm_messages.h"

namespace {

constexpr std::uint16_t ItemGroup = 0xFFFE;
constexpr std::uint16_t ItemElement = 0xE000;
constexpr std::uint16_t ItemDelimitationElement = 0xE00D;
constexpr std::uint16_t SequenceDelimitationElement = 0xE0DD;
constexpr std::uint32_t UndefinedLength = 0xFFFFFFFF;
// Frame Time (0018,1063), the tag that Frame Increment Pointer names.
constexpr std::uint8_t FrameTimeTagBytes[4] = {0x18, 0x00, 0x63, 0x10};

// Little-endian writer over a region whose room was checked up front.
class TElementBytes {
 public:
  // The size passed in must cover all the bytes written afterwards, since the write methods do no
  // checks of their own.
  TElementBytes(THeaderBuffer& buffer, std::uint32_t& position, std::size_t size)
      : buffer_(buffer), position_(position) {
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (position > buffer.size() || size > buffer.size() - position) {
      throw EDcmInternalError(DcmMessages::HeaderBufferFull(buffer.size()));
    }
  }
  void U16(std::uint32_t value) {
    Byte(value);
    Byte(value >> 8);
  }
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Byte(std::uint32_t value) { buffer_[position_++] = static_cast<std::uint8_t>(value); }
  void Bytes(const void* data, std::size_t count) {
    std::copy_n(static_cast<const std::uint8_t*>(data), count, buffer_.begin() + position_);
    position_ += static_cast<std::uint32_t>(count);
  }
  void Text(std::string_view text) { Bytes(text.data(), text.size()); }

 private:
  THeaderBuffer& buffer_;
  // The caller's own variable, so consecutive elements follow each other without further
  // bookkeeping.
  std::uint32_t& position_;
};

}  // namespace

void WriteHeaderBytes(THeaderBuffer& headerBuffer, std::uint32_t& position, const std::uint8_t* bytes,
                      std::size_t count) {
  TElementBytes out(headerBuffer, position, count);
  out.Bytes(bytes, count);
}

// The first given value wins: integerValue from 0 up is written as 16 bits, else lengthOrNumber
// from 0 up as 32 bits, else the text. An empty text writes nothing unless keepEmpty is set.
void WriteDicomElement(THeaderBuffer& headerBuffer, std::int32_t integerValue, std::int32_t lengthOrNumber,
                       std::uint32_t& position, std::int32_t group, std::int32_t element, TVr vr,
                       std::string_view value, bool keepEmpty) {
  const std::uint16_t tagGroup = static_cast<std::uint16_t>(group);
  const std::uint16_t tagElement = static_cast<std::uint16_t>(element);

  if (tagGroup == ItemGroup && (tagElement == ItemElement || tagElement == ItemDelimitationElement ||
                                tagElement == SequenceDelimitationElement)) {
    // Item tags have no value representation: 4 bytes of tag and 4 of length.
    TElementBytes out(headerBuffer, position, 8);
    out.U16(tagGroup);
    out.U16(tagElement);
    out.U32(lengthOrNumber == -1 ? UndefinedLength : lengthOrNumber < 0 ? 0 : lengthOrNumber);
    return;
  }

  const TVrFacts& representation = FactsOf(vr);
  const bool isPixelData = tagGroup == 0x7FE0 && tagElement == 0x0010;

  // Sequences always get undefined length; their items follow as rows of their own.
  if (vr == TVr::SQ) {
    TElementBytes out(headerBuffer, position, 12);
    out.U16(tagGroup);
    out.U16(tagElement);
    out.Text(representation.name);
    out.U16(0);
    out.U32(UndefinedLength);
    return;
  }

  enum class TValueKind { Integer, Number, Text } kind;
  std::size_t valueLength;
  bool padded = false;
  if (integerValue >= 0) {
    kind = TValueKind::Integer;
    // Zero is a real value here and still gets its 2 bytes; only a negative number means there is
    // none.
    valueLength = 2;
  } else if (lengthOrNumber >= 0 || isPixelData) {
    // Pixel Data takes this branch even with -1, which would otherwise select the text.
    kind = TValueKind::Number;
    valueLength = 4;
  } else {
    kind = TValueKind::Text;
    valueLength = value.size();
    // DICOM values have even length, so a text of 5 characters is stated and written as 6, the
    // last being the padding byte of its representation.
    if (valueLength % 2 != 0) {
      padded = true;
      ++valueLength;
    }
  }

  if (valueLength == 0 && !keepEmpty) return;

  const bool isFrameIncrementPointer = tagGroup == 0x0028 && tagElement == 0x0009;
  // The row's text only reserves the 4 bytes of a tag; its characters are replaced below.
  if (isFrameIncrementPointer && valueLength != 4) throw EDcmInternalError(DcmMessages::BadFrameIncrementPointer());

  // Pixel Data's 4-byte length field is its value: the stream follows outside the block.
  const bool lengthIsValue = isPixelData && representation.lengthForm == TLengthForm::Long;
  std::size_t size;
  if (lengthIsValue) {
    // Tag 4, representation 2, reserved 2 and the length field 4, which is filled later as the
    // Number value.
    size = 12;
  } else if (representation.lengthForm == TLengthForm::Long) {
    size = 12 + valueLength;
  } else {
    // The short form has a 2-byte length and no reserved bytes, so a 6-byte text takes 14 bytes in
    // all.
    size = 8 + valueLength;
  }
  // A value too long for the block is refused before its length could wrap.
  if (valueLength > HeaderBufferSize) throw EDcmInternalError(DcmMessages::HeaderBufferFull(HeaderBufferSize));

  TElementBytes out(headerBuffer, position, size);
  out.U16(tagGroup);
  out.U16(tagElement);
  out.Text(representation.name);
  if (representation.lengthForm == TLengthForm::Long) {
    // Two reserved bytes, which only the long form has.
    out.U16(0);
    if (!lengthIsValue) out.U32(static_cast<std::uint32_t>(valueLength));
  } else {
    out.U16(static_cast<std::uint32_t>(valueLength));
  }
  // Reached with keepEmpty: the element stands with length 0 and no value.
  if (valueLength == 0) return;

  if (isFrameIncrementPointer) {
    out.Bytes(FrameTimeTagBytes, sizeof FrameTimeTagBytes);
  } else if (kind == TValueKind::Integer) {
    out.U16(static_cast<std::uint32_t>(integerValue) & 0xFFFF);
  } else if (kind == TValueKind::Number) {
    // For Pixel Data this fills the length field, where -1 becomes FFFFFFFF, the undefined length
    // of encapsulated data.
    out.U32(static_cast<std::uint32_t>(lengthOrNumber));
  } else {
    out.Text(value);
    if (padded) out.Byte(representation.padding);
  }
}

// Resolves the name to its TVr and forwards to the overload above; an unknown name raises an error
// before any byte is written.
void WriteDicomElement(THeaderBuffer& headerBuffer, std::int32_t integerValue, std::int32_t lengthOrNumber,
                       std::uint32_t& position, std::int32_t group, std::int32_t element, std::string_view vrName,
                       std::string_view value, bool keepEmpty) {
  const std::optional<TVr> vr = VrNamed(vrName);
  if (!vr) throw EDcmInternalError(DcmMessages::UnknownValueRepresentation(vrName));
  WriteDicomElement(headerBuffer, integerValue, lengthOrNumber, position, group, element, *vr, value, keepEmpty);
}
