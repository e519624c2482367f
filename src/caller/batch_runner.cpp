#include "caller/batch_runner.h"

#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "caller/batch_handover.h"
#include "caller/batch_ledger.h"
#include "caller/batch_outputs.h"
#include "caller/batch_progress.h"
#include "caller/batch_report.h"
#include "caller/command_documents.h"
#include "caller/log_tail.h"
#include "caller/manifest.h"
#include "caller/row_identity.h"
#include "command/caller_contract.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/process_services.h"
#include "util/param_cipher.h"

namespace {

constexpr std::size_t MaxManifestBytes = 1024u * 1024 * 1024;

// A row on its way: the output file it is meant to get and the ledger that keeps it.
struct TPlannedRow {
  const TManifestRow* row;
  std::string finalPath;
  TRowIdentity identity;
  std::string ledgerFolder;
  // Run again on its own: it failed beside other conversions and none of the
  // converter's lines named it, so its reason can only be told apart alone.
  bool alone = false;
  int firstExit = -1;
};

struct TRunningRow {
  TPlannedRow planned;
  std::string output;  // what the converter writes: a staged output, or finalPath itself
  std::vector<std::string> messages;
  bool besideOthers = false;  // another conversion ran at some time beside it
};

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return !file.bad() && text.size() <= MaxManifestBytes;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// An output with the instance UID placeholder names a file only the converter knows.
bool NamesKnownFile(const std::string& output) { return !HasImageInstanceUidPlaceholder(output); }

bool Mentions(const std::string& line, const std::string& path) {
  return !path.empty() && line.find(path) != std::string::npos;
}

// The converter's lines name the staged output; the report names the file the row is for.
std::string Unstaged(std::string text, const std::string& staged, const std::string& finalPath) {
  if (staged == finalPath) return text;
  for (std::size_t at = text.find(staged); at != std::string::npos; at = text.find(staged, at + finalPath.size()))
    text.replace(at, staged.size(), finalPath);
  return text;
}

std::string NoReason(int exitStatus) {
  return "the converter ended with exit status " + std::to_string(exitStatus) + " and logged no reason";
}

class TBatch {
 public:
  TBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors)
      : options_(options), errors_(errors), progress_(progress, options.terminal), log_(options.converterPath) {}

  int Run();

 private:
  bool OpenReport();
  void Write(const TReportLine& line);
  void Plan(const TManifest& manifest);
  void PlanRow(const TManifestRow& row);
  bool TakeOverStaged(const TPlannedRow& planned, TBatchLedger& ledger, const std::string& stagedOutput);
  void SweepLeftovers();
  void Start(const TPlannedRow& planned);
  bool RecordStart(const TPlannedRow& planned, const std::string& output, std::string& problem);
  std::string HandOverFinished(const TRunningRow& running, bool ranThrough, std::string& reason);
  void Finish(const TChildExit& exit);
  void CollectLogLines(std::int64_t endingChild);
  void LoseRunningRows();
  void Fail(const TPlannedRow& planned, int exitCode, const std::string& reason);
  void WriteSummary();

  const TBatchOptions& options_;
  std::ostream& errors_;
  TBatchProgress progress_;
  TLogTail log_;
  std::ofstream report_;
  TBatchLedgers ledgers_;
  TBatchOutputs outputs_;
  std::deque<TPlannedRow> queue_;
  std::map<std::int64_t, TRunningRow> running_;
  std::vector<std::string> leftovers_;  // staging folders killed runs left
  std::map<std::pair<std::string, std::string>, int> planned_;  // the row each identity queued first
  TBatchCounts counts_;
  int sweptFiles_ = 0;
};

// The report is appended to; of what is there only its last byte matters, so
// a report grown over many runs is not read again.
bool TBatch::OpenReport() {
  const std::uint64_t size = FileExists(options_.reportPath) ? RegularFileSize(options_.reportPath) : 0;
  char last = '\n';
  if (size > 0) {
    std::ifstream earlier(options_.reportPath, std::ios::binary);
    if (!earlier.seekg(static_cast<std::streamoff>(size - 1)) || !earlier.get(last)) {
      errors_ << "tavrune_batch: cannot read the report " << options_.reportPath << "\n";
      return false;
    }
  }
  report_.open(options_.reportPath, std::ios::binary | std::ios::app);
  if (!report_) {
    errors_ << "tavrune_batch: cannot write the report " << options_.reportPath << "\n";
    return false;
  }
  if (size == 0) report_ << CsvRecord(ReportHeader()) << "\n" << std::flush;
  else if (last != '\n') report_ << "\n" << std::flush;  // after a line cut short
  return true;
}

// One line, written and flushed at once, so an interruption cuts at most it.
void TBatch::Write(const TReportLine& line) { report_ << ReportLineText(line) << std::flush; }

// Sorts the rows: refused at once, skipped when the ledger of their output
// folder knows them converted, queued otherwise with the output file each will get.
void TBatch::Plan(const TManifest& manifest) {
  for (const TManifestRow& row : manifest.rows)
    if (row.problem.empty() && !NamesFolder(row.output)) outputs_.Reserve(row.output);
  for (int line : manifest.blankLines) {
    Write({0, line, "", TRowStatus::Skipped, -1, "", "a blank line: nothing to convert"});
    ++counts_.skipped;
  }
  for (const TManifestRow& row : manifest.rows) PlanRow(row);
  ledgers_.EndReading();
  counts_.toRun = static_cast<int>(queue_.size()) + counts_.refused;
  SweepLeftovers();
}

void TBatch::PlanRow(const TManifestRow& row) {
  if (!row.problem.empty() || row.output.empty()) {
    Write({row.number, row.line, row.source, TRowStatus::Refused, -1, "",
           row.problem.empty() ? "no output" : row.problem});
    ++counts_.refused;
    return;
  }
  TPlannedRow planned{&row, "", IdentityOf(row), LedgerFolderOf(row.output)};
  std::string problem;
  TBatchLedger* ledger = ledgers_.For(planned.ledgerFolder, false, problem);
  if (!problem.empty()) errors_ << "tavrune_batch: " << problem << "\n";
  if (ledger != nullptr) ledger->BeginReading();
  const TLedgerEntry earlier = ledger != nullptr ? ledger->Find(planned.identity) : TLedgerEntry{};
  // A row is known by what it converts: the same picture into the same folder is never made twice.
  if (earlier.state == TLedgerEntry::State::Converted && FileExists(earlier.output)) {
    outputs_.Reserve(earlier.output);
    if (IsStagedOutput(earlier.staged)) leftovers_.push_back(StagingFolderOf(earlier.staged));
    Write({row.number, row.line, row.source, TRowStatus::Skipped, -1, earlier.output, "converted by an earlier run"});
    ++counts_.skipped;
    return;
  }
  if (earlier.state == TLedgerEntry::State::Started && IsStagedOutput(earlier.output)) {
    if (TakeOverStaged(planned, *ledger, earlier.output)) {
      ++counts_.skipped;
      return;
    }
    leftovers_.push_back(StagingFolderOf(earlier.output));
  } else if (earlier.state == TLedgerEntry::State::Started && NamesKnownFile(earlier.output) &&
             FileExists(earlier.output)) {
    // Written directly, it ended after the ledger last heard of it.
    if (ledger->RecordConverted(planned.identity, earlier.output, "", problem)) {
      outputs_.Reserve(earlier.output);
      Write({row.number, row.line, row.source, TRowStatus::Converted, -1, earlier.output,
             "converted when an earlier run was interrupted"});
      ++counts_.skipped;
      return;
    }
  }
  // A manifest that holds the same row twice (parts merged that overlap) converts it once.
  const auto [same, first] = planned_.try_emplace({planned.identity.source, planned.identity.detail}, row.number);
  if (!first) {
    Write({row.number, row.line, row.source, TRowStatus::Skipped, -1, "",
           "the same picture, output and attributes as row " + std::to_string(same->second)});
    ++counts_.skipped;
    return;
  }
  planned.finalPath = outputs_.Choose(row.number, row.source, row.output);
  queue_.push_back(planned);
}

// A conversion whose batch was killed may have finished its file, and the batch
// may even have handed it over before it could say so: either way it is the
// row's file, taken as if that batch had seen the conversion end.
bool TBatch::TakeOverStaged(const TPlannedRow& planned, TBatchLedger& ledger, const std::string& stagedOutput) {
  const std::string finished = FinishedFile(stagedOutput);
  if (finished.empty()) return false;
  const std::string finalPath = FinalPathOf(stagedOutput);
  std::string reason;
  std::string placed = HandedOverAs(finished, finalPath);
  if (placed.empty()) placed = HandOver(finished, finalPath, reason);
  if (placed.empty() || !ledger.RecordConverted(planned.identity, placed, stagedOutput, reason)) return false;
  outputs_.Reserve(placed);
  const TManifestRow& row = *planned.row;
  Write({row.number, row.line, row.source, TRowStatus::Converted, -1, placed,
         "converted when an earlier run was interrupted"});
  RemoveStaging(StagingFolderOf(stagedOutput));
  return true;
}

// The staging folders killed runs left: of rows started and never ended, or
// ended and on record before their staging was gone. Their converters ended with
// that run, so what is left in them is nobody's (a finished file was taken over above).
void TBatch::SweepLeftovers() {
  for (const std::string& folder : leftovers_)
    if (IsFolder(folder)) sweptFiles_ += RemoveStaging(folder);
  if (sweptFiles_ > 0)
    errors_ << "tavrune_batch: removed " << sweptFiles_ << " file(s) an interrupted run left in its staging folders\n";
}

// The ledger names the staging before it exists, so a killed run leaves none it does not name.
bool TBatch::RecordStart(const TPlannedRow& planned, const std::string& output, std::string& problem) {
  const std::string& folder = planned.ledgerFolder;
  if (!folder.empty() && !IsFolder(folder) && !ForceFolders(folder.substr(0, folder.size() - 1))) {
    problem = "the output folder " + folder + " cannot be made";
    return false;
  }
  TBatchLedger* ledger = ledgers_.For(folder, true, problem);
  return ledger != nullptr && ledger->RecordStarted(planned.identity, output, problem);
}

void TBatch::Fail(const TPlannedRow& planned, int exitCode, const std::string& reason) {
  const TManifestRow& row = *planned.row;
  std::string problem;
  TBatchLedger* ledger = ledgers_.For(planned.ledgerFolder, false, problem);
  if (ledger != nullptr) ledger->Forget(planned.identity, problem);
  const std::string messages = problem.empty() ? reason : (reason.empty() ? problem : reason + "\n" + problem);
  Write({row.number, row.line, row.source, TRowStatus::Failed, exitCode, planned.finalPath, messages});
  ++counts_.failed;
}

void TBatch::Start(const TPlannedRow& planned) {
  const TManifestRow& row = *planned.row;
  const bool staged = CanBeStaged(planned.finalPath);
  const TStaging staging = staged ? NameStaging(planned.finalPath) : TStaging{"", planned.finalPath};
  const std::string& output = staging.output;
  TSecondDocumentFields second;
  second.source = row.source;
  second.outputFile = output;
  second.extra = row.secondDocument;
  const std::vector<std::string> arguments = {EncodeParam(FirstDocument(row.firstDocument), options_.key),
                                              EncodeParam(SecondDocument(second), options_.key)};
  Write({row.number, row.line, row.source, TRowStatus::Started, -1, output, ""});
  std::string reason;
  if (!RecordStart(planned, output, reason) || (staged && !MakeStaging(staging, reason))) {
    Fail(planned, -1, reason);
    return;
  }
  const std::int64_t child = StartChild(options_.converterPath, arguments);
  if (child < 0) {
    if (staged) RemoveStaging(staging.folder);
    Fail(planned, -1, "the converter could not be started");
    return;
  }
  for (auto& [other, running] : running_) running.besideOthers = true;
  running_[child] = {planned, output, {}, !running_.empty()};
}

// The name the row's file got, or empty (with the reason when there is one).
std::string TBatch::HandOverFinished(const TRunningRow& running, bool ranThrough, std::string& reason) {
  const std::string& finalPath = running.planned.finalPath;
  if (running.output == finalPath)
    return ranThrough && (!NamesKnownFile(running.output) || FileExists(running.output)) ? running.output : "";
  if (!ranThrough) return "";
  const std::string finished = FinishedFile(running.output);
  if (finished.empty()) {
    reason = "the converter ended as converted, but its file is not there";
    return "";
  }
  // Another run over the same row may have handed this very file over already.
  const std::string placed = HandedOverAs(finished, finalPath);
  return placed.empty() ? HandOver(finished, finalPath, reason) : placed;
}

// Hands the log lines written since the last look to the rows they name; a
// line that names no row goes to the ending row when no other row ran beside it.
void TBatch::CollectLogLines(std::int64_t endingChild) {
  for (const std::string& line : log_.NewWarningsAndErrors()) {
    bool placed = false;
    for (auto& [child, running] : running_) {
      if (Mentions(line, running.planned.row->source) || Mentions(line, running.output)) {
        running.messages.push_back(line);
        placed = true;
      }
    }
    if (!placed && running_.size() == 1) running_[endingChild].messages.push_back(line);
  }
}

void TBatch::Finish(const TChildExit& exit) {
  auto found = running_.find(exit.id);
  if (found == running_.end()) return;
  CollectLogLines(exit.id);
  const TRunningRow& running = found->second;
  const TPlannedRow& planned = running.planned;
  std::string reason;
  const std::string placed = HandOverFinished(running, exit.status == ProcessExitStatus(ExitConverted), reason);
  std::vector<std::string> messages = running.messages;
  if (!reason.empty()) messages.push_back(reason);
  const std::string text = Unstaged(JoinLines(messages), running.output, planned.finalPath);
  const bool staged = running.output != planned.finalPath;
  if (placed.empty() && text.empty() && running.besideOthers && !planned.alone) {
    // Tried again on its own at the end, where the lines that name no file are its own.
    TPlannedRow again = planned;
    again.alone = true;
    again.firstExit = exit.status;
    queue_.push_back(again);
  } else if (placed.empty()) {
    Fail(planned, exit.status,
         text.empty() ? NoReason(exit.status) : text);
  } else {
    std::string problem;
    TBatchLedger* ledger = ledgers_.For(planned.ledgerFolder, true, problem);
    if (ledger != nullptr) ledger->RecordConverted(planned.identity, placed, staged ? running.output : "", problem);
    const TManifestRow& row = *planned.row;
    Write({row.number, row.line, row.source, TRowStatus::Converted, exit.status, placed,
           problem.empty() ? text : (text.empty() ? problem : text + "\n" + problem)});
    ++counts_.converted;
  }
  // Only now, with the row's end on record, does the staged name of its file go.
  if (staged) RemoveStaging(StagingFolderOf(running.output));
  running_.erase(found);
}

// The system knows none of the children any more: none can be reported converted.
void TBatch::LoseRunningRows() {
  for (const auto& [child, running] : running_) {
    if (running.output != running.planned.finalPath) RemoveStaging(StagingFolderOf(running.output));
    Fail(running.planned, -1, "the converter's end was not seen");
  }
  running_.clear();
}

// Beside the report, replaced by each run: what this run did with every line.
void TBatch::WriteSummary() {
  const std::string path = SummaryPathOf(options_.reportPath);
  std::ofstream summary(path, std::ios::binary | std::ios::trunc);
  summary << "manifest: " << options_.manifestPath << "\nreport: " << options_.reportPath << "\n"
          << progress_.SummaryText(counts_, Interrupted());
  if (!summary.flush()) errors_ << "tavrune_batch: cannot write the summary " << path << "\n";
  else errors_ << "tavrune_batch: summary in " << path << "\n";
}

int TBatch::Run() {
  std::string text;
  if (!ReadWholeFile(options_.manifestPath, text)) {
    errors_ << "tavrune_batch: cannot read the manifest " << options_.manifestPath << "\n";
    return BatchUnusable;
  }
  const TManifest manifest = ParseManifest(text);
  if (!manifest.problem.empty()) {
    errors_ << "tavrune_batch: " << options_.manifestPath << ": " << manifest.problem << "\n";
    return BatchUnusable;
  }
  if (!OpenReport()) return BatchUnusable;
  CatchInterrupt();
  Plan(manifest);
  progress_.Show(counts_, true);
  while (!running_.empty() || (!queue_.empty() && !Interrupted())) {
    while (!queue_.empty() && !Interrupted() && static_cast<int>(running_.size()) < options_.jobs &&
           (!queue_.front().alone || running_.empty())) {
      Start(queue_.front());
      queue_.pop_front();
    }
    counts_.running = static_cast<int>(running_.size());
    if (running_.empty()) continue;
    const TChildExit exit = WaitForChild();
    if (exit.id >= 0) Finish(exit);
    else if (!Interrupted()) LoseRunningRows();
    counts_.running = static_cast<int>(running_.size());
    progress_.Show(counts_);
  }
  // Rows waiting to be tried again alone have ended once already.
  for (const TPlannedRow& planned : queue_)
    if (planned.alone) Fail(planned, planned.firstExit, NoReason(planned.firstExit));
  progress_.Finish(counts_, Interrupted());
  WriteSummary();
  if (Interrupted()) return BatchInterrupted;
  return counts_.failed + counts_.refused == 0 ? BatchAllConverted : BatchSomeNotConverted;
}

}  // namespace

std::string SummaryPathOf(const std::string& reportPath) { return ChangeFileExt(reportPath, ".summary.txt"); }

int RunBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors) {
  TBatch batch(options, progress, errors);
  return batch.Run();
}
