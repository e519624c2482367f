/*
 * Completes a conversion record and lays it out as rows of an element table, in the order they
 * will be encoded. ComposeDicomDataSet first settles the values that later steps read, then lets
 * the chosen object adjust the record, and only then turns row descriptions into table rows
 * through TTableBuilder. The character set is decided last, because it depends on the text already
 * in the table. Row order is file order, so additions must keep tags ascending within a data set.
 */
#include "dicom/dataset_composer.h"

#include <string_view>

#include "dicom/character_set_term.h"
#include "dicom/dcm_messages.h"
#include "dicom/dicom_objects.h"
#include "dicom/pixel_data.h"
#include "dicom/uid_generator.h"
#include "dicom/writer_settings.h"
#include "platform/code_page.h"
#include "util/define_types.h"

namespace {

// Appends to the parallel arrays of a table it only references, so the table must outlive the
// builder. One index across all arrays makes up a row, and RowCount is the next free index.
class TTableBuilder {
 public:
  explicit TTableBuilder(TDcmMetaData& table) : table_(table) {}

  // keepEmpty: a type 2 element of the object, written with zero length when the value is empty.
  void Add(std::int32_t group, std::int32_t element, TVr vr, std::string_view value = {},
           bool keepEmpty = false) {
    // RowCount is signed, so a negative value is caught before the cast would turn it into a huge
    // index.
    if (table_.RowCount < 0 || static_cast<std::size_t>(table_.RowCount) >= DcmMetaDataCapacity) {
      throw EDcmInternalError(DcmMessages::ElementTableFull(DcmMetaDataCapacity));
    }
    const auto row = static_cast<std::size_t>(table_.RowCount++);
    table_.Groups[row] = group;
    table_.Elements[row] = element;
    table_.VRs[row] = vr;
    table_.Values[row] = value;
    table_.KeepEmpty[row] = keepEmpty;
  }
  // A sequence of undefined length holding no items, or one coded concept.
  void AddSequence(std::int32_t group, std::int32_t element, const TCodedConcept* code) {
    Add(group, element, TVr::SQ);
    if (code != nullptr) {
      // The item and delimiter rows carry SQ only to fill the column: the encoder writes group
      // FFFE tags without a value representation.
      Add(0xFFFE, 0xE000, TVr::SQ);
      Add(0x0008, 0x0100, TVr::SH, code->value);
      Add(0x0008, 0x0102, TVr::SH, code->scheme);
      Add(0x0008, 0x0104, TVr::LO, code->meaning);
      Add(0xFFFE, 0xE00D, TVr::SQ);
    }
    // Closes the sequence in both cases; its length is written as undefined, so a reader finds the
    // end only by this delimiter.
    Add(0xFFFE, 0xE0DD, TVr::SQ);
  }
  // Places a row right after the first row of the given tag, moving the rest down.
  void InsertAfter(std::int32_t afterGroup, std::int32_t afterElement, std::int32_t group, std::int32_t element,
                   TVr vr, std::string_view value) {
    std::int32_t at = 0;
    while (at < table_.RowCount && !(table_.Groups[at] == afterGroup && table_.Elements[at] == afterElement)) ++at;
    // Checked before Add, so a missing anchor row leaves the table unchanged.
    if (at == table_.RowCount) throw EDcmInternalError(DcmMessages::MissingTableRow(afterGroup, afterElement));
    Add(group, element, vr, value);
    // The new row starts at the end and is swapped upwards until it stands at index at + 1. With
    // the anchor at 9 and 40 rows after Add, it moves from 39 to 10, and the rows between keep
    // their order.
    for (std::int32_t row = table_.RowCount - 1; row > at + 1; --row) {
      std::swap(table_.Groups[row], table_.Groups[row - 1]);
      std::swap(table_.Elements[row], table_.Elements[row - 1]);
      std::swap(table_.VRs[row], table_.VRs[row - 1]);
      std::swap(table_.Values[row], table_.Values[row - 1]);
      std::swap(table_.KeepEmpty[row], table_.KeepEmpty[row - 1]);
    }
  }
  // True when a data set row (not the file meta group) holds a byte above 0x7F.
  bool HoldsNonAsciiText() const {
    for (std::int32_t row = 0; row < table_.RowCount; ++row)
      if (table_.Groups[row] != 0x0002 && HoldsNonAsciiByte(table_.Values[row])) return true;
    return false;
  }

 private:
  TDcmMetaData& table_;
};

bool IsBlank(std::string_view value) { return TrimBlanks(std::string(value)).empty(); }

// Evaluates each row description against the input. A text source that gives no value drops the
// row altogether, while an empty text still makes a row, which the encoder writes with zero length
// if marked Kept and skips otherwise.
void AddRows(TTableBuilder& rows, std::span<const TObjectRow> objectRows, const TObjectInput& input) {
  for (const TObjectRow& row : objectRows) {
    if (row.vr == TVr::SQ) {
      rows.AddSequence(row.group, row.element, row.source.code != nullptr ? &row.source.code(input) : nullptr);
      continue;
    }
    const TRowText value = row.source.text != nullptr ? row.source.text(input) : TRowText(row.source.fixed);
    if (value) rows.Add(row.group, row.element, row.vr, *value, row.whenEmpty == TWhenEmpty::Kept);
  }
}

// Text above ASCII means nothing to a reader without a declared character set:
// when the settings name none, the process code page's defined term is written.
void DeclareCodePageWhenNeeded(TTableBuilder& rows) {
  // A character set named in the settings wins, and pure ASCII text needs no declaration.
  if (!IsBlank(DcmCharacterSet) || !rows.HoldsNonAsciiText()) return;
  const std::string term = CharacterSetTermForCodePage(AnsiCodePageName());
  // Placed directly behind the group length of group 0008 to keep the tags ascending. A code page
  // without a defined term leaves the set undeclared.
  if (!term.empty()) rows.InsertAfter(0x0008, 0x0000, 0x0008, 0x0005, TVr::CS, term);
}

}  // namespace

TInstanceCreation MakeInstanceCreation(const TDcmConvertData& record) {
  const double imageDateTime = TextToDateTime(record.ImageDate.str(), record.ImageTime.str());
  if (imageDateTime < 1.0) return {record.ImageDate.str(), record.ImageTime.str()};
  // Date and time come from the same sum, so a shift past midnight also moves the date: 23:59:55
  // plus 10 seconds gives 00:00:05 on the next day.
  const TLocalTime created = DecodeDateTime(DateTimeAddSeconds(imageDateTime, 5 + RandomInt(10)));
  return {FormatLocalTime("yyyyMMdd", created), FormatLocalTime("hhnnss", created)};
}

TDcmMetaData ComposeDicomDataSet(TDcmConvertData& record, std::string& outputPath, const std::string& uidRoot,
                                 const std::string& uidDateText) {
  // Must come first, since the object is chosen by SOP class further down.
  if (record.SOPClassUID.empty()) record.SOPClassUID = SecondaryCaptureSopClassUid;

  GenerateMissingUids(record, uidRoot, uidDateText);
  // Needs the final SOP instance UID, hence after the UIDs are generated.
  outputPath = ReplaceImageInstanceUidPlaceholder(outputPath, record.SOPInstanceUID.view());

  const TDicomObject& object = DicomObjectFor(record);
  object.prepare(record);

  // Drawn once and shared through the input, so all rows that use it agree on the same random
  // offset.
  const TInstanceCreation creation = MakeInstanceCreation(record);

  if (IsBlank(record.SeriesDescription.view()) && DcmWriteSeriesDescription) {
    record.SeriesDescription = record.StudyDescription.view();
  }

  TDcmMetaData table;
  TTableBuilder rows(table);
  // The transfer syntax is chosen after prepare, which may have changed the record.
  const TObjectInput input{record, creation, ChooseTransferSyntax(record)};
  AddRows(rows, FileMetaInformationRows(), input);
  AddRows(rows, object.rows, input);
  // Scans the finished rows, so it has to follow both AddRows calls.
  DeclareCodePageWhenNeeded(rows);
  return table;
}
