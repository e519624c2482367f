/*
 * Serialises an element table into a DICOM header and writes it, followed by the pixel stream, to
 * disk. SaveDicomFile drives the run: it composes the table, checks the resulting path and calls
 * WriteDicomFile, which encodes the header in memory before it creates the file. Group lengths are
 * not known when their element is written, so EncodeDicomHeader leaves a placeholder and patches
 * it once the group ends. Failures travel as exceptions up to the two functions that return bool,
 * where they become log lines.
 */
#include "dicom/dcm_writer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "dicom/dataset_composer.h"
#include "dicom/dcm_messages.h"
#include "dicom/output_target.h"
#include "dicom/pixel_data.h"
#include "dicom/uid_claim.h"
#include "dicom/uid_generator.h"
#include "dicom/uid_install.h"
#include "dicom/writer_settings.h"
#include "command/run_state.h"
#include "platform/output_file.h"
#include "util/define_types.h"

namespace {

constexpr std::uint32_t PreambleSize = 128;
constexpr std::uint8_t Prefix[4] = {'D', 'I', 'C', 'M'};
// Tag 4 bytes, value representation 2, length 2 and UL value 4; a group length does not count this
// element itself.
constexpr std::uint32_t GroupLengthElementSize = 12;
// Written into an open group's length element until the next group closes it.
constexpr std::int32_t GroupLengthPlaceholder = 2;

// Rethrows the stored exception to recover its type, so both catch-all handlers can share one way
// of getting the text.
std::string ErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "unknown error";
  }
}

void PatchGroupLength(THeaderBuffer& headerBuffer, std::uint32_t groupStart, std::uint32_t position,
                      std::int32_t group) {
  // A copy, because the write advances the position it is given; the caller's end position must
  // stay put.
  std::uint32_t patchPosition = groupStart;
  // A group whose length element starts at 132 and which ends at 340 holds 340 - 132 - 12 = 196
  // bytes.
  const auto groupLength = static_cast<std::int32_t>(position - groupStart - GroupLengthElementSize);
  WriteDicomElement(headerBuffer, -1, groupLength, patchPosition, group, 0x0000, TVr::UL, {});
}

std::int32_t ParseUnsignedShortText(const std::string& text) {
  std::int32_t number = 0;
  if (!TryParseInt32(text, number)) throw EDcmInternalError(DcmMessages::BadIntegerText(text));
  // The element holds 16 bits; a value outside them keeps its low 16 bits.
  return number & 0xFFFF;
}

// A date text claimed host-wide when a UID is to be made up, so that no other
// conversion gets the same one; the plain clock reading otherwise.
std::string UidDateText(const TDcmConvertData& record) {
  // Like UidRoot, this runs before the record gets its missing UIDs, so it still sees which ones
  // are absent.
  return HasMissingUids(record) ? ClaimUidDateText(UidStateFileName(), FallbackUidStateFileName()) : MakeUidDateText();
}

// The root of the UIDs to make up; the install's number is looked up only when
// one is to be made.
std::string UidRoot(const TDcmConvertData& record) {
  if (!HasMissingUids(record)) return MakeUidRoot(DcmUIDPreFix);
  return GeneratedUidRoot(DcmUIDPreFix, [] { return KeptInstallNumber({InstallFileName(), UserInstallFileName()}); });
}

}  // namespace

std::vector<std::uint8_t> EncodeDicomHeader(const TDcmMetaData& table, const TDcmConvertData& record) {
  // Comes first so that a record with an unusable pixel stream is refused before any encoding.
  CheckPixelStream(record);
  const TPixelDataForm pixelForm = PixelDataFormOf(record);

  auto headerBuffer = std::make_unique<THeaderBuffer>();
  // The zeros also serve as the 128-byte preamble.
  headerBuffer->fill(0);
  std::copy(std::begin(Prefix), std::end(Prefix), headerBuffer->begin() + PreambleSize);
  std::uint32_t position = PreambleSize + sizeof Prefix;

  // Empty while no group waits for its length; otherwise the group whose placeholder sits at
  // openGroupStart.
  std::optional<std::int32_t> openGroup;
  std::uint32_t openGroupStart = 0;
  const auto rowCount = static_cast<std::size_t>(std::clamp<std::int32_t>(table.RowCount, 0, DcmMetaDataCapacity));
  for (std::size_t row = 0; row < rowCount; ++row) {
    const std::int32_t group = table.Groups[row];
    const std::int32_t element = table.Elements[row];
    const TVr vr = table.VRs[row];
    const std::string& value = table.Values[row];

    // A row with element 0000 starts a group and thereby ends the previous one, so each group to
    // be measured needs such a row in front.
    if ((element & 0xFFFF) == 0x0000) {
      if (openGroup) PatchGroupLength(*headerBuffer, openGroupStart, position, *openGroup);
      openGroupStart = position;
      if ((group & 0xFFFF) == 0x7FE0) {
        // The stream is not in the block, so this length is known in advance and final.
        WriteDicomElement(*headerBuffer, -1, PixelDataGroupLength(record.PixelDataSize, pixelForm), position, group,
                          element, vr, {});
        // Nothing is left open, so the final patch below cannot overwrite the precomputed length.
        openGroup.reset();
      } else {
        WriteDicomElement(*headerBuffer, -1, GroupLengthPlaceholder, position, group, element, vr, {});
        openGroup = group;
      }
    } else if ((group & 0xFFFF) == 0x0002 && (element & 0xFFFF) == 0x0001) {
      // The integer 256 comes out in little-endian order as the bytes 00 01, the file meta
      // version.
      WriteDicomElement(*headerBuffer, 256, -1, position, group, element, vr, {});
    } else if ((group & 0xFFFF) == 0xFFFE) {
      const bool isItem = (element & 0xFFFF) == 0xE000;
      // -1 requests undefined length for an item; both delimiters state length 0.
      WriteDicomElement(*headerBuffer, -1, isItem ? -1 : 0, position, group, element, vr, {});
    } else if ((group & 0xFFFF) == 0x7FE0 && (element & 0xFFFF) == 0x0010) {
      WritePixelDataHeader(*headerBuffer, position, record);
    } else if (vr == TVr::US) {
      WriteDicomElement(*headerBuffer, ParseUnsignedShortText(value), -1, position, group, element, vr, {});
    } else {
      // With both numbers at -1 the encoder falls back to the text value.
      WriteDicomElement(*headerBuffer, -1, -1, position, group, element, vr, value, table.KeepEmpty[row]);
    }
  }
  // The last group has no successor to close it.
  if (openGroup) PatchGroupLength(*headerBuffer, openGroupStart, position, *openGroup);

  return {headerBuffer->begin(), headerBuffer->begin() + position};
}

bool WriteDicomFile(const std::string& path, const TDcmMetaData& table, const TDcmConvertData& record) {
  try {
    // Encoding before Create means that a record refused here never touches the output path.
    const std::vector<std::uint8_t> header = EncodeDicomHeader(table, record);
    TOutputFile file;
    file.Create(path);
    file.Write(header.data(), header.size());
    WritePixelStream(file, record);
    // Only after header and stream are both written may the file appear at its path.
    file.Commit();
    return true;
  } catch (...) {
    WriteLog(0, "E", DcmMessages::WriteError(ErrorMessage(std::current_exception())));
    return false;
  }
}

bool SaveDicomFile(const std::string& path, TDcmConvertData record) {
  WriteLog(44, "I", DcmMessages::SavingStart(ReplaceImageInstanceUidPlaceholder(path, SopInstanceUidLogPlaceholder)));
  bool result = false;
  try {
    std::string outputPath = path;
    // Changes the record copy and outputPath as well as giving the table; the checks below depend
    // on both.
    const TDcmMetaData table = ComposeDicomDataSet(record, outputPath, UidRoot(record), UidDateText(record));
    // Takes the path still holding its placeholder, together with the final UID, to judge what the
    // UID would do to the name.
    std::string refusal = PlaceholderRefusal(path, std::string(record.SOPInstanceUID.view()));
    if (refusal.empty()) refusal = OutputPathRefusal(outputPath, ESFileName);
    if (refusal.empty())
      result = WriteDicomFile(outputPath, table, record);
    else
      WriteLog(10, "E", refusal);
  } catch (...) {
    WriteLog(0, "E", DcmMessages::SavingError(ErrorMessage(std::current_exception())));
    result = false;
  }
  // Written after failures too, so it marks the end of the attempt; the result tells whether it
  // succeeded.
  WriteLog(44, "I", DcmMessages::SavingDone);
  return result;
}
