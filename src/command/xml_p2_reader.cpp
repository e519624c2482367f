/*
 * Parses the command text as XML and copies attributes of its single EXESIN element into global
 * run variables. InitXMLP2Info logs, widens and parses the text, then hands the document to
 * ReadDocument, which returns a reason when something required is missing and nothing on success.
 * An absent attribute leaves its variable as it was, so earlier values survive.
 */
#include "command/xml_p2_reader.h"

#include <exception>
#include <optional>

#include "command/attribute_text.h"
#include "command/run_state.h"
#include "platform/code_page.h"
#include "platform/xml_dom.h"
#include "util/define_types.h"

namespace {

const char* const ErrorPrefix = "Load P2 XML string with error : ";

bool IsDeleteRequest(const std::string& trimmedValue) {
  std::string upper = UpperCaseAscii(trimmedValue);
  return upper == "1" || upper == "ON" || upper == "TRUE" || upper == "YES";
}

// Reads the document; gives the reason when it lacks what the command needs.
std::optional<std::string> ReadDocument(const TXmlDocument& document) {
  std::optional<TXmlNode> command = document.SelectSingleNode("/XML/VAUN/EXESIN");
  if (!command) return "no element /XML/VAUN/EXESIN";
  std::optional<std::string> type = ReadTrimmedAttribute(*command, "Type");
  if (!type) return "element EXESIN has no attribute Type";
  // Any other Type counts as success but stores nothing, so callers cannot tell from the result
  // whether the variables were touched.
  if (*type != "0") return std::nullopt;

  if (std::optional<std::string> value = ReadTrimmedAttribute(*command, "OutputFile")) OutputFile = *value;
  if (std::optional<std::string> value = ReadTrimmedAttribute(*command, "ESFileName")) ESFileName = *value;
  if (std::optional<std::string> value = ReadTrimmedAttribute(*command, "ESFileType")) ESFileType = *value;
  // Only a request switches deletion on; no value switches it back off.
  if (std::optional<std::string> value = ReadTrimmedAttribute(*command, "DeleteESFile"))
    if (IsDeleteRequest(*value)) DeleteESFile = true;
  return std::nullopt;
}

}  // namespace

bool InitXMLP2Info(const std::string& text) {
  WriteLog(44, "I", "InitXMLP2Info " + std::to_string(text.size()) + " bytes");
  if (text.empty()) return false;
  if (DebugOutput) WriteLog(44, "D", text);
  try {
    TXmlDocument document;
    if (!document.LoadXML(WidenFromAnsi(text))) {
      WriteLog(0, "E", "Load P2 XML string Failed");
      return false;
    }
    // A filled optional means failure here: its text ends up in the warning.
    if (std::optional<std::string> missing = ReadDocument(document)) {
      WriteLog(0, "W", ErrorPrefix + *missing);
      return false;
    }
    WriteLog(44, "I", "InitXMLP2Info done");
    return true;
  } catch (const std::exception& error) {
    // Attributes stored before the exception keep their new values; nothing is rolled back.
    WriteLog(0, "W", ErrorPrefix + std::string(error.what()));
  } catch (...) {
    WriteLog(0, "W", ErrorPrefix + std::string("unknown error"));
  }
  return false;
}
