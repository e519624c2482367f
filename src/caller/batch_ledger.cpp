/*
 * Keeps what became of each row in an SQLite file, one TBatchLedger per folder, which
 * TBatchLedgers opens on demand and holds for reuse. Open must succeed before anything is stored;
 * it also prepares the one lookup statement that Find uses again and again. Lookups can be grouped
 * between BeginReading and EndReading, while Store and Forget end such a group first, so that
 * their change is committed at once. Failures come back as false with a text in problem, not as
 * exceptions.
 */
#include "caller/batch_ledger.h"

#include <sqlite3.h>

#include "platform/file_system.h"

namespace {

// A batch beside others waits its turn this long before a change counts as failed.
constexpr int BusyWaitMilliseconds = 60000;
// Few batches write into more folders than this; beyond it ledgers are closed and opened again.
constexpr std::size_t OpenLedgersAtMost = 64;

// One row per identity. The rollback journal, not the write-ahead log: the
// latter needs memory shared between the processes, which a folder on another
// host cannot give.
constexpr const char* Schema =
    "PRAGMA journal_mode=DELETE;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS conversions("
    " source TEXT NOT NULL, detail TEXT NOT NULL, state TEXT NOT NULL, output TEXT NOT NULL,"
    " staged TEXT NOT NULL, PRIMARY KEY(source, detail)) WITHOUT ROWID;";

std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the string may go before the statement runs.
void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// The order matters: sqlite3_close refuses a connection that still has an unfinalized statement.
// For a ledger that was never opened, each step does nothing.
TBatchLedger::~TBatchLedger() {
  EndReading();
  sqlite3_finalize(find_);
  sqlite3_close(database_);
}

bool TBatchLedger::Open(bool create, std::string& problem) {
  if (database_ != nullptr) return true;
  // A missing ledger is no failure here: problem stays untouched, which lets the caller tell it
  // from one that cannot be opened.
  if (!create && !FileExists(path_)) return false;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path_.c_str(), &database_, flags, nullptr) != SQLITE_OK) {
    problem = "the ledger " + path_ + " cannot be opened: " + sqlite3_errmsg(database_);
    // SQLite usually hands out a connection even when opening fails; it carries the error text and
    // must still be closed. The null pointer afterwards lets a later Open try again.
    sqlite3_close(database_);
    database_ = nullptr;
    return false;
  }
  // Set before the schema runs, since that already needs the file's locks.
  sqlite3_busy_timeout(database_, BusyWaitMilliseconds);
  if (!Execute(Schema, problem) ||
      sqlite3_prepare_v2(database_, "SELECT state, output, staged FROM conversions WHERE source=?1 AND detail=?2", -1,
                         &find_, nullptr) != SQLITE_OK) {
    if (problem.empty()) problem = "the ledger " + path_ + " cannot be read: " + sqlite3_errmsg(database_);
    sqlite3_close(database_);
    database_ = nullptr;
    return false;
  }
  return true;
}

bool TBatchLedger::Execute(const char* statement, std::string& problem) {
  char* message = nullptr;
  if (sqlite3_exec(database_, statement, nullptr, nullptr, &message) == SQLITE_OK) return true;
  problem = "the ledger " + path_ + " cannot be used: " + (message != nullptr ? message : "unknown error");
  sqlite3_free(message);
  return false;
}

TLedgerEntry TBatchLedger::Find(const TRowIdentity& identity) {
  TLedgerEntry entry;
  if (find_ == nullptr) return entry;
  // A statement that has been stepped takes no new values until it is reset.
  sqlite3_reset(find_);
  Bind(find_, 1, identity.source);
  Bind(find_, 2, identity.detail);
  if (sqlite3_step(find_) == SQLITE_ROW) {
    const std::string state = Text(find_, 0);
    entry.state = state == "converted" ? TLedgerEntry::State::Converted
                  : state == "started" ? TLedgerEntry::State::Started
                                       : TLedgerEntry::State::Unknown;
    entry.output = Text(find_, 1);
    entry.staged = Text(find_, 2);
  }
  // Ends the read, so that outside a BeginReading group no lock stays on the file. The texts were
  // copied before, because the column pointers do not outlive the reset.
  sqlite3_reset(find_);
  return entry;
}

bool TBatchLedger::Store(const TRowIdentity& identity, const char* state, const std::string& output,
                         const std::string& staged, std::string& problem) {
  // Inside the open transaction the row would stay uncommitted until EndReading; without it, the
  // step below commits by itself.
  EndReading();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database_, "INSERT OR REPLACE INTO conversions VALUES(?1, ?2, ?3, ?4, ?5)", -1, &statement,
                         nullptr) != SQLITE_OK) {
    problem = "the ledger " + path_ + " cannot be written: " + sqlite3_errmsg(database_);
    return false;
  }
  Bind(statement, 1, identity.source);
  Bind(statement, 2, identity.detail);
  // Needs no copy, as both callers pass a string literal.
  sqlite3_bind_text(statement, 3, state, -1, SQLITE_STATIC);
  Bind(statement, 4, output);
  Bind(statement, 5, staged);
  const bool stored = sqlite3_step(statement) == SQLITE_DONE;
  // The error text is read before finalize, which may change the connection's last error.
  if (!stored) problem = "the ledger " + path_ + " cannot be written: " + sqlite3_errmsg(database_);
  sqlite3_finalize(statement);
  return stored;
}

// Until the conversion is recorded as done, the staged path stands in the output column too.
bool TBatchLedger::RecordStarted(const TRowIdentity& identity, const std::string& staged, std::string& problem) {
  return Store(identity, "started", staged, staged, problem);
}

bool TBatchLedger::RecordConverted(const TRowIdentity& identity, const std::string& output, const std::string& staged,
                                   std::string& problem) {
  return Store(identity, "converted", output, staged, problem);
}

// Forgetting an identity that has no row succeeds as well, because a DELETE that matches nothing
// still ends with SQLITE_DONE.
bool TBatchLedger::Forget(const TRowIdentity& identity, std::string& problem) {
  EndReading();
  sqlite3_stmt* statement = nullptr;
  bool done = sqlite3_prepare_v2(database_, "DELETE FROM conversions WHERE source=?1 AND detail=?2", -1, &statement,
                                 nullptr) == SQLITE_OK;
  if (done) {
    Bind(statement, 1, identity.source);
    Bind(statement, 2, identity.detail);
    done = sqlite3_step(statement) == SQLITE_DONE;
  }
  if (!done) problem = "the ledger " + path_ + " cannot be written: " + sqlite3_errmsg(database_);
  sqlite3_finalize(statement);
  return done;
}

void TBatchLedger::BeginReading() {
  if (database_ == nullptr || reading_) return;
  std::string ignored;
  // A plain BEGIN takes no lock until the first lookup; from then on the lookups share one lock
  // and one view of the data. If it fails, reading_ stays false and each lookup runs on its own.
  reading_ = Execute("BEGIN", ignored);
}

void TBatchLedger::EndReading() {
  if (!reading_) return;
  std::string ignored;
  Execute("COMMIT", ignored);
  reading_ = false;
}

TBatchLedger* TBatchLedgers::For(const std::string& folder, bool create, std::string& problem) {
  auto found = ledgers_.find(folder);
  if (found == ledgers_.end()) {
    // Opening a 65th folder destroys all the ledgers held so far, so a pointer from an earlier
    // call must not be kept across this one.
    if (ledgers_.size() >= OpenLedgersAtMost) ledgers_.clear();
    found = ledgers_.emplace(folder, std::make_unique<TBatchLedger>(folder)).first;
  }
  // A ledger that fails to open stays in the map, and the next call for its folder tries again.
  return found->second->Open(create, problem) ? found->second.get() : nullptr;
}

// Covers the ledgers open at this moment; one opened later reads without a group until the next
// call.
void TBatchLedgers::BeginReading() {
  for (auto& [folder, ledger] : ledgers_) ledger->BeginReading();
}

void TBatchLedgers::EndReading() {
  for (auto& [folder, ledger] : ledgers_) ledger->EndReading();
}
