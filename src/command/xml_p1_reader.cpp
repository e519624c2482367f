/*
 * Parses the first command document and copies its attributes into the global ConvertData,
 * switching on DebugConvert if asked. InitXMLP1Info widens the text, loads it and passes the
 * document to ReadDocument, which visits the elements one by one through ReadText and ReadInteger.
 * Absent elements and attributes leave their fields as they were, so the record and the run state
 * must have their start values before the call.
 */
#include "command/xml_p1_reader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "command/attribute_text.h"
#include "command/convert_data.h"
#include "command/run_state.h"
#include "command/sample_p1_document.h"
#include "platform/code_page.h"
#include "platform/xml_dom.h"
#include "util/define_types.h"

namespace {

// A present but empty attribute overwrites the field with an empty text. A value longer than the
// field is cut to its capacity without a log entry, counted in bytes and not in letters.
template <std::size_t Capacity>
void ReadText(const TXmlNode& element, std::string_view name, TFixedText<Capacity>& field) {
  if (std::optional<std::string> value = ReadTrimmedAttribute(element, name)) {
    field = *value;
    // Only warns: the value has already been stored.
    if (HoldsUnreadableLetters(element, name)) {
      WriteLog(10, "W", "Attribute [" + std::string(name) + "] holds bytes the code page " + AnsiCodePageName() +
                            " cannot read : they are written as replacement characters");
    }
  }
}

// Integers are read untrimmed, so a trailing blank makes the value unreadable.
void ReadInteger(const TXmlNode& element, std::string_view name, std::int32_t unreadableValue, std::int32_t& field) {
  std::optional<std::string> value = ReadRawAttribute(element, name);
  if (!value) return;
  std::int32_t number = 0;
  // Three outcomes: an absent attribute leaves the field alone, a readable number is stored, and
  // anything else stores unreadableValue. So InstanceNumber="abc" gives 1 and DICOMType="abc"
  // gives 0.
  field = TryParseInt32(*value, number) ? number : unreadableValue;
}

// Each element is looked up by its full path and may be missing without stopping the rest. Some
// attribute names differ from their fields, such as PatientIssuerID, PatientDOB and ModelName, so
// the pairs cannot be derived from one another.
void ReadDocument(const TXmlDocument& document) {
  TDcmConvertData& data = ConvertData;
  if (std::optional<TXmlNode> command = document.SelectSingleNode("/XML/VAUN/EXEPIN")) {
    ReadInteger(*command, "DICOMType", 0, data.DICOMType);
    // Only the exact text "1" switches the flag on; nothing here switches it off.
    if (ReadRawAttribute(*command, "DebugConvert") == "1") DebugConvert = true;
  }
  if (std::optional<TXmlNode> patient = document.SelectSingleNode("/XML/VAUN/EXEPIN/Patient")) {
    ReadText(*patient, "PatientID", data.PatientID);
    ReadText(*patient, "PatientIssuerID", data.IssuerOfPatientID);
    ReadText(*patient, "PatientName", data.PatientName);
    ReadText(*patient, "PatientDOB", data.PatientBirthDate);
    ReadText(*patient, "PatientSex", data.PatientSex);
  }
  if (std::optional<TXmlNode> study = document.SelectSingleNode("/XML/VAUN/EXEPIN/Study")) {
    ReadText(*study, "AccessionNumber", data.AccessionNumber);
    ReadText(*study, "StudyInstanceUID", data.StudyInstanceUID);
    ReadText(*study, "StudyID", data.StudyID);
    ReadText(*study, "StudyDate", data.StudyDate);
    ReadText(*study, "StudyTime", data.StudyTime);
    ReadText(*study, "StudyDescription", data.StudyDescription);
    ReadText(*study, "ReferringPhysicianName", data.ReferringPhysicianName);
  }
  if (std::optional<TXmlNode> series = document.SelectSingleNode("/XML/VAUN/EXEPIN/Series")) {
    ReadText(*series, "SeriesInstanceUID", data.SeriesInstanceUID);
    ReadText(*series, "Modality", data.Modality);
    ReadText(*series, "SeriesNumber", data.SeriesNumber);
    ReadText(*series, "SeriesDate", data.SeriesDate);
    ReadText(*series, "SeriesTime", data.SeriesTime);
    ReadText(*series, "SeriesDescription", data.SeriesDescription);
    ReadText(*series, "InstitutionName", data.InstitutionName);
    ReadText(*series, "Manufacturer", data.Manufacturer);
    ReadText(*series, "ModelName", data.ManufacturerModelName);
    ReadText(*series, "SoftwareVersions", data.SoftwareVersions);
    ReadText(*series, "CreatorVersionUID", data.CreatorVersionUID);
  }
  if (std::optional<TXmlNode> image = document.SelectSingleNode("/XML/VAUN/EXEPIN/Image")) {
    ReadText(*image, "SOPInstanceUID", data.SOPInstanceUID);
    ReadText(*image, "ImageDate", data.ImageDate);
    ReadText(*image, "ImageTime", data.ImageTime);
    ReadText(*image, "ImageType", data.ImageType);
    ReadInteger(*image, "InstanceNumber", 1, data.InstanceNumber);
    ReadText(*image, "Laterality", data.Laterality);
    ReadText(*image, "ImageLaterality", data.ImageLaterality);
    ReadText(*image, "PdfDocTitle", data.PdfDocTitle);
    ReadText(*image, "BurnedInAnnotation", data.BurnedInAnnotation);
  }
  // Stands outside the Image block so that it also works for a document without an Image element,
  // and after the Series block because it needs those values. With SeriesDate "20240131" and a
  // blank or absent ImageDate, the image date becomes "20240131". Date and time fall back
  // independently.
  if (TrimBlanks(data.ImageDate.str()).empty()) data.ImageDate = data.SeriesDate.view();
  if (TrimBlanks(data.ImageTime.str()).empty()) data.ImageTime = data.SeriesTime.view();
}

}  // namespace

// Returns true once the document has been read, including the sample that stands in for an empty
// text. False means that it did not parse or that an exception was caught; in the second case
// fields stored before the exception keep their new values.
bool InitXMLP1Info(const std::string& text) {
  WriteLog(44, "I", "InitXMLP1Info " + std::to_string(text.size()) + " bytes");
  try {
    std::string documentText = text.empty() ? BuildSampleP1Xml() : text;
    // Logged before parsing, so a document that fails to load can still be seen in the log.
    if (DebugOutput) WriteLog(44, "D", documentText);
    TXmlDocument document;
    // The DOM takes UTF-16, so the 8-bit text is widened first. On failure ConvertData is left
    // untouched.
    if (!document.LoadXML(WidenFromAnsiOrWindows1252(documentText))) {
      WriteLog(0, "E", "Load P1 XML string Failed");
      WriteLog(10, "W", "P1 XML document does not parse; an empty patient is used");
      return false;
    }
    ReadDocument(document);
    WriteLog(44, "I", "InitXMLP1Info done");
    return true;
  } catch (const std::exception& error) {
    // Exceptions are logged and reported as false, so the caller has one failure result to handle.
    WriteLog(0, "W", std::string("Load P1 XML string with error : ") + error.what());
  } catch (...) {
    WriteLog(0, "W", "Load P1 XML string with error : unknown error");
  }
  return false;
}
