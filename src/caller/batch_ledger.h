// The ledger of an output folder: what the batches that wrote into the folder
// converted, by row identity, in a SQLite file of the folder
// (".tavrune-ledger.sqlite"). Every manifest, part or run that writes into the
// folder shares it, so a row converted once is known as such whatever manifest
// it comes in again.
//
// A row is "started" with its staged output before its converter runs, and
// "converted" with the file it got once that is handed over; a row that failed
// is forgotten. Each change is one transaction of its own: a killed batch leaves
// the ledger as of its last change. Batches on one host share the file under
// SQLite's locking; see the status notes for folders shared over a network.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "caller/row_identity.h"

struct sqlite3;
struct sqlite3_stmt;

inline constexpr const char* LedgerFileName = ".tavrune-ledger.sqlite";

struct TLedgerEntry {
  enum class State { Unknown, Started, Converted } state = State::Unknown;
  std::string output;  // the staged output when started, the file when converted
  std::string staged;  // the staged output the file came from
};

class TBatchLedger {
 public:
  explicit TBatchLedger(std::string folder) : path_(folder + LedgerFileName) {}
  ~TBatchLedger();
  TBatchLedger(const TBatchLedger&) = delete;
  TBatchLedger& operator=(const TBatchLedger&) = delete;

  // Opens the ledger; create makes it when missing. False with the problem.
  bool Open(bool create, std::string& problem);
  TLedgerEntry Find(const TRowIdentity& identity);
  bool RecordStarted(const TRowIdentity& identity, const std::string& staged, std::string& problem);
  bool RecordConverted(const TRowIdentity& identity, const std::string& output, const std::string& staged,
                       std::string& problem);
  bool Forget(const TRowIdentity& identity, std::string& problem);
  // Many look-ups at once go faster in one read transaction.
  void BeginReading();
  void EndReading();
  const std::string& Path() const { return path_; }

 private:
  bool Execute(const char* statement, std::string& problem);
  bool Store(const TRowIdentity& identity, const char* state, const std::string& output, const std::string& staged,
             std::string& problem);

  std::string path_;
  sqlite3* database_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  bool reading_ = false;
};

// The ledgers of every output folder a batch writes into, each opened once.
class TBatchLedgers {
 public:
  // The ledger of a folder (LedgerFolderOf); when none is there and create is
  // false, nullptr. problem is set when one cannot be opened.
  TBatchLedger* For(const std::string& folder, bool create, std::string& problem);
  void BeginReading();
  void EndReading();

 private:
  std::map<std::string, std::unique_ptr<TBatchLedger>> ledgers_;
};
