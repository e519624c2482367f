// Converts a whole manifest of pictures with Tavrune, several at a time, with
// progress, a report of every row, and resumption of an interrupted batch.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "caller/batch_html.h"
#include "caller/batch_runner.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/process_services.h"

namespace {

// Shown on standard output for --help and on standard error after a usage error. Options, defaults
// and exit statuses are spelled out by hand, so they have to be changed along with ParseArguments
// and main.
const char* const HelpText =
    "Usage: tavrune_batch MANIFEST.csv [--report REPORT.csv] [--jobs N] [--tavrune PATH] [--key K]\n"
    "                     [--html FOLDER [--html-only]]\n"
    "\n"
    "MANIFEST.csv has a header line. Columns: source (the picture or video),\n"
    "output (the DICOM file, or a folder: ending with / or an existing folder,\n"
    "where the file gets the source's name with .dcm), and any attribute of the\n"
    "first command document as Element.Attribute (EXEPIN, Patient, Study, Series,\n"
    "Image; for example Patient.PatientID, Image.Laterality) or of the second as\n"
    "EXESIN.Attribute.\n"
    "\n"
    "--report   the report CSV (default: MANIFEST with .report.csv), one line per\n"
    "           event of a row; the run's summary goes beside it (.summary.txt)\n"
    "--jobs     conversions at a time (default: the number of cores)\n"
    "--tavrune  the converter (default: Tavrune beside this program)\n"
    "--key      the parameter cipher's key (default: the converter's default)\n"
    "--html     also writes the migration report into FOLDER: index.html and pages\n"
    "           of thumbnails decoded from the DICOM files written\n"
    "--html-only  writes those pages from the report of an earlier run, converting\n"
    "           nothing\n"
    "\n"
    "Each output folder keeps a ledger of the pictures converted into it\n"
    "(.tavrune-ledger.sqlite): a row that any earlier run converted there is\n"
    "skipped, so running again resumes a batch, in any order or parts.\n"
    "\n"
    "Ctrl-C stops taking new rows and lets the conversions under way finish.\n"
    "Exit status: 0 every row converted, 1 some row failed or was refused,\n"
    "2 the manifest or report cannot be used, 130 interrupted.\n";

// Not derived from std::exception, so handlers for that type let it through to main, which prints
// the message with the help text and returns BatchUnusable.
struct TUsageError {
  std::string message;
};

// An empty folder means no pages are wanted.
struct THtmlOptions {
  std::string folder;
  bool only = false;
};

// Borrows this program's own extension, so tavrune_batch.exe looks for Tavrune.exe and a program
// without one for plain Tavrune.
std::string DefaultConverter() {
  const std::string self = ExecutableFilePath();
  return ExtractFilePath(self) + "Tavrune" + ExtractFileExt(ExtractFileName(self));
}

// std::stoi throws on text that is no number or too large, and stops quietly at the first odd
// character, which the comparison with used catches: "4x" is refused. Those cases, 0 and 257 end
// in the same message below.
int PositiveNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value > 0 && value <= 256) return value;
  } catch (const std::exception&) {
  }
  throw TUsageError{"--jobs needs a number from 1 to 256, got \"" + text + "\""};
}

TBatchOptions ParseArguments(int argc, char** argv, THtmlOptions& html) {
  TBatchOptions options;
  // hardware_concurrency may return 0 when the count is unknown, and at least one job is needed.
  options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    // Steps index past the value, so the loop does not take it for an argument of its own. The
    // value is not examined, so one starting with a dash is accepted.
    auto value = [&]() -> std::string {
      if (index + 1 >= argc) throw TUsageError{argument + " needs a value"};
      return argv[++index];
    };
    // Known options are compared before the general test for a leading dash, and a plain word is
    // the manifest. A manifest whose name starts with a dash therefore has to be given with a
    // folder, as in "./-a.csv".
    if (argument == "--report") options.reportPath = value();
    else if (argument == "--jobs") options.jobs = PositiveNumber(value());
    else if (argument == "--tavrune") options.converterPath = value();
    else if (argument == "--key") options.key = value();
    else if (argument == "--html") html.folder = value();
    else if (argument == "--html-only") html.only = true;
    else if (!argument.empty() && argument[0] == '-') throw TUsageError{"unknown option " + argument};
    else if (options.manifestPath.empty()) options.manifestPath = argument;
    else throw TUsageError{"one manifest only"};
  }
  // Checked after the loop because options may come in any order, before or after the manifest.
  if (options.manifestPath.empty()) throw TUsageError{"no manifest given"};
  if (html.only && html.folder.empty()) throw TUsageError{"--html-only needs --html FOLDER"};
  // "scans.csv" gets "scans.report.csv".
  if (options.reportPath.empty()) options.reportPath = ChangeFileExt(options.manifestPath, ".report.csv");
  if (options.converterPath.empty()) options.converterPath = DefaultConverter();
  return options;
}

// Reports a failure as false instead of letting the exception out, so that main can choose the
// exit status.
bool WriteHtml(const TBatchOptions& options, const THtmlOptions& html, double seconds) {
  try {
    WriteBatchHtml(options.reportPath, html.folder, ExtractFileName(options.manifestPath), seconds);
    std::cerr << "tavrune_batch: migration report in " << html.folder << "/index.html\n";
    return true;
  } catch (const std::exception& error) {
    std::cerr << "tavrune_batch: the migration report cannot be written: " << error.what() << "\n";
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The converters it starts read their documents in the locale's code page; so must the manifest's texts.
  AdoptProcessLocale();
  // Recognised as the first argument alone, and before parsing, so that help needs no manifest;
  // further on it is an unknown option.
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << HelpText;
    return 0;
  }
  try {
    THtmlOptions html;
    TBatchOptions options = ParseArguments(argc, argv, html);
    // Comes before the converter is looked for, since these pages are made from an existing
    // report. The -1 stands in for a duration, as no run was timed.
    if (html.only) return WriteHtml(options, html, -1) ? 0 : BatchUnusable;
    // Ends with one message here, before RunBatch is given a single row.
    if (!FileExists(options.converterPath)) {
      std::cerr << "tavrune_batch: no converter at " << options.converterPath << " (--tavrune names it)\n";
      return BatchUnusable;
    }
    // Asks about standard error because that is the stream progress is written to.
    options.terminal = StandardErrorIsTerminal();
    // The steady clock is not moved by changes of the system time, so the duration cannot come out
    // negative.
    const auto start = std::chrono::steady_clock::now();
    const int status = RunBatch(options, std::cerr, std::cerr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // BatchUnusable means nothing ran, so there is nothing to show; after failed rows or an
    // interruption the pages are still written.
    if (html.folder.empty() || status == BatchUnusable) return status;
    // Pages that cannot be written turn even a fully converted batch into status 2; otherwise the
    // run's own status is kept.
    return WriteHtml(options, html, seconds) ? status : BatchUnusable;
  } catch (const TUsageError& error) {
    std::cerr << "tavrune_batch: " << error.message << "\n" << HelpText;
    return BatchUnusable;
  }
}
