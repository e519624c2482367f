#include "caller/batch_runner.h"

#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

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
  std::string output;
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

class TBatch {
 public:
  TBatch(const TBatchOptions& options, std::ostream& progress, std::ostream& errors)
      : options_(options), errors_(errors), progress_(progress, options.terminal), log_(options.converterPath) {}

  int Run();

 private:
  bool OpenReport();
  void Write(const TReportLine& line);
  void Plan(const TManifest& manifest);
  void Start(const TManifestRow& row, const std::string& output);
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
  for (const auto& [number, line] : earlier_)
    if (!line.output.empty()) outputs_.Reserve(line.output);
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
  counts_.toRun = static_cast<int>(queue_.size());
}

void TBatch::Start(const TManifestRow& row, const std::string& output) {
  TSecondDocumentFields second;
  second.source = row.source;
  second.outputFile = output;
  second.extra = row.secondDocument;
  const std::vector<std::string> arguments = {EncodeParam(FirstDocument(row.firstDocument), options_.key),
                                              EncodeParam(SecondDocument(second), options_.key)};
  Write({row.number, row.source, TRowStatus::Started, -1, output, ""});
  const std::int64_t child = StartChild(options_.converterPath, arguments);
  if (child < 0) {
    Write({row.number, row.source, TRowStatus::Failed, -1, output, "the converter could not be started"});
    ++counts_.failed;
    return;
  }
  running_[child] = {&row, output, {}};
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
  const bool converted = exit.status == ProcessExitStatus(ExitConverted) &&
                         (!NamesKnownFile(running.output) || FileExists(running.output));
  Write({running.row->number, running.row->source, converted ? TRowStatus::Converted : TRowStatus::Failed,
         exit.status, running.output, JoinLines(running.messages)});
  ++(converted ? counts_.converted : counts_.failed);
  running_.erase(found);
}

// The system knows none of the children any more: none can be reported converted.
void TBatch::LoseRunningRows() {
  for (const auto& [child, running] : running_) {
    Write({running.row->number, running.row->source, TRowStatus::Failed, -1, running.output,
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
