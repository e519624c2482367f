/*
 * Carries one process from its command line to its exit status. Paths, defaults and settings are
 * put in place first, then the switches, then the two encoded documents that fill the shared
 * state, and last the conversion, which reads that state. Each stage notes its progress in an exit
 * code passed by reference; an exception replaces it with the exception code. The source is
 * deleted only on request and only after a conversion that succeeded.
 */
#include "run/entry.h"

#include <string>
#include <vector>

#include "command/caller_contract.h"
#include "command/convert_data.h"
#include "command/run_state.h"
#include "command/xml_p1_reader.h"
#include "command/xml_p2_reader.h"
#include "dicom/writer_settings.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "platform/process_services.h"
#include "run/driver.h"
#include "run/settings.h"
#include "util/define_types.h"

namespace {

// Parameters shorter than this are not decoded.
const std::size_t MinimumParameterLength = 30;

const char* const FirstParameterUndecodedText =
    "First parameter does not decode; the sample patient document is used";

// The diagnostic document names its source in the system's own path form.
std::string DiagnosticSecondDocument() {
  std::string delimiter(1, PathDelimiter());
  return "<XML><VAUN><EXESIN Type=\"0\" DeleteESFile=\"0\" ESFileType=\"1010\" OutputFile=\"OutDcmFile.dcm\" "
         "ESFileName=\"D:" + delimiter + "Documents" + delimiter + "Welvira" + delimiter + "Pictures" + delimiter +
         "img10.jpg\"/></VAUN></XML>";
}

// For /opt/app/tool.exe this gives the folder /opt/app/, the log name tool.log without a folder,
// and the settings file /opt/app/tool.ini. The folder ends in one delimiter, since other code
// appends file names to it directly.
void SetExecutablePaths() {
  std::string executable = ExecutableFilePath();
  ExePath = ExtractFilePath(executable);
  if (ExePath.empty() || ExePath.back() != PathDelimiter()) ExePath += PathDelimiter();
  ExeFileName = ExtractFileName(executable);
  LogFileName = ChangeFileExt(ExeFileName, ".log");
  IniFileName = ExePath + ChangeFileExt(ExeFileName, ".ini");
}

void TakeSwitches(const std::vector<std::string>& parameters) {
  // The first two parameters are the documents, so switches start at the third. Case is ignored
  // and unknown switches are passed over.
  for (std::size_t index = 2; index < parameters.size(); ++index) {
    std::string switchText = UpperCaseAscii(parameters[index]);
    if (switchText == "/DEBUGCONVERT" || switchText == "-DEBUGCONVERT") {
      DebugConvert = true;
      WriteLog(44, "I", "Application DebugConvert=True");
    } else if (switchText == "/DEBUGOUTPUT" || switchText == "-DEBUGOUTPUT") {
      DebugOutput = true;
      WriteLog(44, "I", "Application DebugOutput=True");
    }
  }
}

// The decoded text reaches the log and console only under DebugOutput, so the switches must be
// taken before the documents are read.
std::string DecodeAndEcho(const std::string& parameter) {
  std::string text = DecodeParam(parameter, "");
  if (DebugOutput) {
    WriteLog(44, "D", text);
    WriteConsoleLine(text);
  }
  return text;
}

void ReadFirstDocument(int& exitCode) {
  if (P1Param.size() < MinimumParameterLength) {
    InitXMLP1Info("");
    return;
  }
  std::string text = DecodeAndEcho(P1Param);
  // The reader falls back to its sample for an empty text; say so, or the made-up patient passes for the real one.
  if (text.empty()) WriteLog(10, "W", FirstParameterUndecodedText);
  InitXMLP1Info(text);
  exitCode = ExitFirstDocumentRead;
}

void ReadSecondDocument(int& exitCode) {
  // A parameter of 30 characters is decoded, one of 29 is not. Without DebugConvert a short one is
  // skipped, and the run state keeps its initial values.
  if (P2Param.size() >= MinimumParameterLength) {
    InitXMLP2Info(DecodeAndEcho(P2Param));
    exitCode = ExitSecondDocumentRead;
  } else if (DebugConvert) {
    // The diagnostic document goes through both directions of the cipher.
    P2Param = DiagnosticSecondDocument();
    WriteConsoleLine(P2Param);
    P2Param = EncodeParam(P2Param, "");
    InitXMLP2Info(DecodeParam(P2Param, ""));
  }
}

void DeleteSourceOnRequest() {
  // Only a regular file was ever a source; the output is on disk by now.
  if (DeleteESFile && IsRegularFile(ESFileName)) RemoveFileOrLink(ESFileName);
}

void Run(const std::vector<std::string>& parameters, int& exitCode) {
  InitializeComponentModel();
  AdoptProcessLocale();
  // A starting value; it is set before the settings file is read, so that file can have the last
  // word.
  LogLevel = 10;
  SetExecutablePaths();
  InitRunState();
  InitWriterSettings();
  exitCode = ExitInitialised;
  RandomizeFromClock();
  if (FileExists(IniFileName)) LoadSettings(IniFileName);
  WriteLog(44, "I", ".");
  WriteLog(44, "I", "Application started");
  WriteLog(44, "I", "Application ParamCount=" + std::to_string(parameters.size()));
  if (parameters.size() >= 2) {
    exitCode = ExitParametersTaken;
    P1Param = parameters[0];
    P2Param = parameters[1];
    TakeSwitches(parameters);
  }
  // The record is reset before the documents are read, so nothing a reader puts there is wiped.
  InitConvertData(ConvertData);
  ReadFirstDocument(exitCode);
  ReadSecondDocument(exitCode);
  exitCode = ExitConverting;
  if (ProcessImgRVX()) {
    exitCode = ExitConverted;
    DeleteSourceOnRequest();
  } else {
    exitCode = ExitConversionFailed;
  }
  UninitializeComponentModel();
  WriteLog(44, "I", "..");
}

}  // namespace

int TavruneMain(int argc, char** argv) {
  int exitCode = ExitStarted;
  SuppressErrorDialogs();
  IgnoreBrokenConsole();
  try {
    // The program's own name is left out, so index 0 is the first document.
    Run(std::vector<std::string>(argv + 1, argv + argc), exitCode);
  } catch (...) {
    exitCode = ExitException;
  }
  return ProcessExitStatus(exitCode);
}
