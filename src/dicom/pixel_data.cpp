/*
 * Works out how a record's pixel stream is framed and writes that frame around it. SOP class and
 * transfer syntax pick one of three forms, which the length check, the header and the trailer each
 * derive again, so the record must not change between the calls. WritePixelDataHeader fills the
 * header buffer; WritePixelStream then sends the bytes and closes what the header left open. The
 * latter tests neither pointer nor size, so CheckPixelStream has to pass first.
 */
#include "dicom/pixel_data.h"

#include <limits>

#include "dicom/dcm_messages.h"
#include "platform/output_file.h"
#include "util/define_types.h"

namespace {

constexpr std::int64_t StillPixelGroupOverhead = 40;  // 12 Pixel Data + 12 offset table + 8 item + 8 delimiter
constexpr std::int64_t VideoPixelGroupOverhead = 36;  // the offset table item holds no offset
constexpr std::int64_t NativePixelGroupOverhead = 12;  // the Pixel Data header alone
constexpr std::uint8_t SequenceDelimitationItem[8] = {0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint8_t SingleOffsetZero[4] = {0, 0, 0, 0};

// Widened before the addition, so 2147483647 becomes 2147483648 instead of overflowing.
std::int64_t PaddedLength(std::int32_t size) { return static_cast<std::int64_t>(size) + (size % 2 != 0 ? 1 : 0); }

}  // namespace

bool IsVideoRecord(const TDcmConvertData& record) {
  return TrimBlanks(record.SOPClassUID.str()) == VideoPhotographicSopClassUid;
}

TPixelDataForm PixelDataFormOf(const TDcmConvertData& record) {
  if (IsVideoRecord(record)) return TPixelDataForm::EncapsulatedVideo;
  // The video test comes first, so a video record stays encapsulated whatever syntax it names. A
  // still without a syntax gets JPEG Baseline from ChooseTransferSyntax and is therefore
  // encapsulated too.
  if (ChooseTransferSyntax(record) == ExplicitVrLittleEndianTransferSyntaxUid) return TPixelDataForm::Native;
  return TPixelDataForm::EncapsulatedStill;
}

std::string ChooseTransferSyntax(const TDcmConvertData& record) {
  std::string given = TrimBlanks(record.TransferSyntaxUID.str());
  if (!given.empty()) return given;
  return std::string(IsVideoRecord(record) ? Mpeg2MainTransferSyntaxUid : JpegBaselineTransferSyntaxUid);
}

std::int32_t PixelDataGroupLength(std::int32_t pixelDataSize, bool video) {
  return PixelDataGroupLength(pixelDataSize, video ? TPixelDataForm::EncapsulatedVideo : TPixelDataForm::EncapsulatedStill);
}

std::int32_t PixelDataGroupLength(std::int32_t pixelDataSize, TPixelDataForm form) {
  if (pixelDataSize < 0) throw EDcmWriteError(DcmMessages::PixelDataSizeNegative(pixelDataSize));
  const std::int64_t overhead = form == TPixelDataForm::EncapsulatedVideo ? VideoPixelGroupOverhead
                                : form == TPixelDataForm::Native          ? NativePixelGroupOverhead
                                                                          : StillPixelGroupOverhead;
  // A still of 1001 bytes pads to 1002 and gives 1042. The largest still that passes has
  // 2147483606 bytes; one more pads to 2147483608, and the sum is one over the limit.
  std::int64_t groupLength = PaddedLength(pixelDataSize) + overhead;
  // Signed so that every length also travels through the encoder's 32-bit arguments unchanged.
  if (groupLength > std::numeric_limits<std::int32_t>::max()) {
    throw EDcmWriteError(DcmMessages::PixelDataTooLarge(pixelDataSize));
  }
  return static_cast<std::int32_t>(groupLength);
}

void CheckPixelStream(const TDcmConvertData& record) {
  PixelDataGroupLength(record.PixelDataSize, PixelDataFormOf(record));
  if (record.PixelDataPtr == nullptr) throw EDcmWriteError(DcmMessages::NoPixelData);
}

void WritePixelDataHeader(THeaderBuffer& headerBuffer, std::uint32_t& position, const TDcmConvertData& record) {
  const std::int32_t pixelDataSize = record.PixelDataSize;
  const TPixelDataForm form = PixelDataFormOf(record);
  // Called only for its exceptions: once it returns, the padded length fits the 32-bit casts
  // below.
  PixelDataGroupLength(pixelDataSize, form);
  if (form == TPixelDataForm::Native) {
    const TVr vr = record.BitsAllocated > 8 ? TVr::OW : TVr::OB;
    WriteDicomElement(headerBuffer, -1, static_cast<std::int32_t>(PaddedLength(pixelDataSize)), position, 0x7FE0,
                      0x0010, vr, {});
    return;
  }
  const bool video = form == TPixelDataForm::EncapsulatedVideo;
  // The second -1 leaves the length undefined, so the element stays open until WritePixelStream
  // writes the delimitation item.
  WriteDicomElement(headerBuffer, -1, -1, position, 0x7FE0, 0x0010, TVr::OB, {});
  if (video) {
    WriteDicomElement(headerBuffer, -1, 0, position, 0xFFFE, 0xE000, TVr::SQ, {});
  } else {
    // The single fragment comes right after this table, so its offset is zero.
    WriteDicomElement(headerBuffer, -1, sizeof SingleOffsetZero, position, 0xFFFE, 0xE000, TVr::SQ, {});
    WriteHeaderBytes(headerBuffer, position, SingleOffsetZero, sizeof SingleOffsetZero);
  }
  // This length counts the padding byte that WritePixelStream adds; both must round odd sizes up
  // alike.
  WriteDicomElement(headerBuffer, -1, static_cast<std::int32_t>(PaddedLength(pixelDataSize)), position, 0xFFFE,
                    0xE000, TVr::SQ, {});
}

void WritePixelStream(TOutputFile& file, const TDcmConvertData& record) {
  const auto size = static_cast<std::size_t>(record.PixelDataSize);
  file.WriteStream(record.PixelDataPtr, size);
  if (size % 2 != 0) {
    const std::uint8_t padding = 0;
    file.Write(&padding, 1);
  }
  if (PixelDataFormOf(record) != TPixelDataForm::Native)
    file.Write(SequenceDelimitationItem, sizeof SequenceDelimitationItem);
}
