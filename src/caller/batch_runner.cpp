#include "caller/batch_runner.h"

#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "caller/batch_handover.h"
#include "caller/batch_outputs.h"
#include "caller/batch_progress.h"
#include "caller/batch_report.h"
#include "caller/command_documents.h"
#include "caller/log_tail.h"
#include "caller/manifest.h"
#include "command/caller_contract.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/process_services.h"
#include "util/param_cipher.h"

namespace {

constexpr std::size_t MaxManifestBytes = 1024u * 1024 * 1024;

struct TRunningRow {
  const TManifestRow* row;
  std::string finalPath;  // the name the file is meant to get
  std::string output;     // what the converter writes: a staged output, or finalPath itself
  std::vector<std::string> messages;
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

class TBatch {
 public:
  TBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors)
      : options_(options), errors_(errors), progress_(progress, options.terminal), log_(options.converterPath) {}

  int Run();

 private:
  bool OpenReport();
  void Write(const TReportLine& line);
  void Plan(const TManifest& manifest);
  bool TakeOverStaged(const TManifestRow& row, const std::string& stagedOutput);
  void SweepLeftovers();
  void Start(const TManifestRow& row, const std::string& finalPath);
  std::string HandOverFinished(const TRunningRow& running, bool ranThrough, std::string& reason);
  void Finish(const TChildExit& exit);
  void CollectLogLines(std::int64_t endingChild);
  void LoseRunningRows();

  const TBatchOptions& options_;
  std::ostream& errors_;
  TBatchProgress progress_;
  TLogTail log_;
  std::map<int, TReportLine> earlier_;
  std::ofstream report_;
  TBatchOutputs outputs_;
  std::deque<std::pair<const TManifestRow*, std::string>> queue_;
  std::map<std::int64_t, TRunningRow> running_;
  TBatchCounts counts_;
  int sweptFiles_ = 0;
};

bool TBatch::OpenReport() {
  std::string text;
  const bool exists = FileExists(options_.reportPath);
  if (exists && !ReadWholeFile(options_.reportPath, text)) {
    errors_ << "tavrune_batch: cannot read the report " << options_.reportPath << "\n";
    return false;
  }
  earlier_ = ReadReport(text);
  report_.open(options_.reportPath, std::ios::binary | std::ios::app);
  if (!report_) {
    errors_ << "tavrune_batch: cannot write the report " << options_.reportPath << "\n";
    return false;
  }
  if (text.empty()) report_ << CsvRecord(ReportHeader()) << "\n" << std::flush;
  else if (text.back() != '\n') report_ << "\n" << std::flush;  // after a line cut short
  return true;
}

// One line, written and flushed at once, so an interruption cuts at most it.
void TBatch::Write(const TReportLine& line) { report_ << ReportLineText(line) << std::flush; }

// Sorts the rows: refused at once, skipped when an earlier run converted them,
// queued otherwise with the output file each will get.
void TBatch::Plan(const TManifest& manifest) {
  // Files earlier runs made keep their names; a row that failed gets the same name when tried again.
  for (const auto& [number, line] : earlier_)
    if (line.status == TRowStatus::Converted && !line.output.empty()) outputs_.Reserve(line.output);
  for (const TManifestRow& row : manifest.rows)
    if (row.problem.empty() && !NamesFolder(row.output)) outputs_.Reserve(row.output);
  for (const TManifestRow& row : manifest.rows) {
    auto earlier = earlier_.find(row.number);
    const bool sameRow = earlier != earlier_.end() && earlier->second.source == row.source;
    if (!row.problem.empty() || row.output.empty()) {
      Write({row.number, row.source, TRowStatus::Refused, -1, "", row.problem.empty() ? "no output" : row.problem});
      ++counts_.refused;
    } else if (sameRow && earlier->second.status == TRowStatus::Converted) {
      ++counts_.skipped;
    } else if (sameRow && earlier->second.status == TRowStatus::Started && IsStagedOutput(earlier->second.output)) {
      if (TakeOverStaged(row, earlier->second.output)) ++counts_.skipped;
      else queue_.emplace_back(&row, outputs_.Choose(row.number, row.source, row.output));
    } else if (sameRow && earlier->second.status == TRowStatus::Started && FileExists(earlier->second.output)) {
      // The conversion ended after the report last heard of it.
      Write({row.number, row.source, TRowStatus::Converted, -1, earlier->second.output,
             "converted when an earlier run was interrupted"});
      ++counts_.skipped;
    } else if (sameRow && earlier->second.status == TRowStatus::Started) {
      queue_.emplace_back(&row, earlier->second.output);
    } else {
      queue_.emplace_back(&row, outputs_.Choose(row.number, row.source, row.output));
    }
  }
  counts_.toRun = static_cast<int>(queue_.size()) + counts_.refused;
  SweepLeftovers();
}

// A conversion whose batch was killed may have finished its file: it is handed
// over as if that batch had seen it end.
bool TBatch::TakeOverStaged(const TManifestRow& row, const std::string& stagedOutput) {
  const std::string finished = FinishedFile(stagedOutput);
  if (finished.empty()) return false;
  std::string reason;
  const std::string placed = HandOver(finished, outputs_.Choose(row.number, row.source, row.output), reason);
  if (placed.empty()) return false;
  Write({row.number, row.source, TRowStatus::Converted, -1, placed, "converted when an earlier run was interrupted"});
  return true;
}

// The staging folders of rows an earlier run started and never ended: their
// converters ended with that run, so what is left in them is nobody's.
void TBatch::SweepLeftovers() {
  for (const auto& [number, line] : earlier_)
    if (line.status == TRowStatus::Started && IsStagedOutput(line.output))
      sweptFiles_ += RemoveStaging(StagingFolderOf(line.output));
  if (sweptFiles_ > 0)
    errors_ << "tavrune_batch: removed " << sweptFiles_ << " file(s) an interrupted run left in its staging folders\n";
}

void TBatch::Start(const TManifestRow& row, const std::string& finalPath) {
  const bool staged = CanBeStaged(finalPath);
  const TStaging staging = staged ? NameStaging(finalPath) : TStaging{"", finalPath};
  const std::string& output = staging.output;
  TSecondDocumentFields second;
  second.source = row.source;
  second.outputFile = output;
  second.extra = row.secondDocument;
  const std::vector<std::string> arguments = {EncodeParam(FirstDocument(row.firstDocument), options_.key),
                                              EncodeParam(SecondDocument(second), options_.key)};
  // The report names the staging before it exists, so a killed run leaves none it does not name.
  Write({row.number, row.source, TRowStatus::Started, -1, output, ""});
  std::string reason;
  if (staged && !MakeStaging(staging, reason)) {
    Write({row.number, row.source, TRowStatus::Failed, -1, finalPath, reason});
    ++counts_.failed;
    return;
  }
  const std::int64_t child = StartChild(options_.converterPath, arguments);
  if (child < 0) {
    if (staged) RemoveStaging(staging.folder);
    Write({row.number, row.source, TRowStatus::Failed, -1, finalPath, "the converter could not be started"});
    ++counts_.failed;
    return;
  }
  running_[child] = {&row, finalPath, output, {}};
}

// The name the row's file got, or empty (with the reason when there is one).
std::string TBatch::HandOverFinished(const TRunningRow& running, bool ranThrough, std::string& reason) {
  if (running.output == running.finalPath)
    return ranThrough && (!NamesKnownFile(running.output) || FileExists(running.output)) ? running.output : "";
  std::string placed;
  if (ranThrough) {
    const std::string finished = FinishedFile(running.output);
    if (finished.empty()) reason = "the converter ended as converted, but its file is not there";
    else placed = HandOver(finished, running.finalPath, reason);
  }
  RemoveStaging(StagingFolderOf(running.output));
  return placed;
}

// Hands the log lines written since the last look to the rows they name; a
// line that names no row goes to the ending row when no other row ran beside it.
void TBatch::CollectLogLines(std::int64_t endingChild) {
  for (const std::string& line : log_.NewWarningsAndErrors()) {
    bool placed = false;
    for (auto& [child, running] : running_) {
      if (Mentions(line, running.row->source) || Mentions(line, running.output)) {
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
  std::string reason;
  const std::string placed = HandOverFinished(running, exit.status == ProcessExitStatus(ExitConverted), reason);
  const bool converted = !placed.empty();
  std::vector<std::string> messages = running.messages;
  if (!reason.empty()) messages.push_back(reason);
  Write({running.row->number, running.row->source, converted ? TRowStatus::Converted : TRowStatus::Failed,
         exit.status, converted ? placed : running.finalPath,
         Unstaged(JoinLines(messages), running.output, running.finalPath)});
  ++(converted ? counts_.converted : counts_.failed);
  running_.erase(found);
}

// The system knows none of the children any more: none can be reported converted.
void TBatch::LoseRunningRows() {
  for (const auto& [child, running] : running_) {
    if (running.output != running.finalPath) RemoveStaging(StagingFolderOf(running.output));
    Write({running.row->number, running.row->source, TRowStatus::Failed, -1, running.finalPath,
           "the converter's end was not seen"});
    ++counts_.failed;
  }
  running_.clear();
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
    while (!queue_.empty() && !Interrupted() && static_cast<int>(running_.size()) < options_.jobs) {
      Start(*queue_.front().first, queue_.front().second);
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
  progress_.Finish(counts_, Interrupted());
  if (Interrupted()) return BatchInterrupted;
  return counts_.failed + counts_.refused == 0 ? BatchAllConverted : BatchSomeNotConverted;
}

}  // namespace

int RunBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors) {
  TBatch batch(options, progress, errors);
  return batch.Run();
}
