/*
 * Derives what identifies a row and which folder its ledger belongs to. The digest depends on the
 * order of the Add calls and on the exact text FirstDocument gives, so a change to either makes a
 * detail stored earlier stop matching.
 */
#include "caller/row_identity.h"

#include <cstdint>
#include <cstdio>

#include "caller/batch_outputs.h"
#include "command/caller_contract.h"
#include "platform/ascii_text.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"

namespace {

// 64-bit FNV-1a over the fields, each closed by a zero byte so that no two
// splittings of one text meet, then mixed so that near texts spread apart.
class TDigest {
 public:
  void Add(const std::string& field) {
    for (unsigned char byte : field) Mix(byte);
    Mix(0);
  }
  std::string Hex() const {
    std::uint64_t value = state_;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    value ^= value >> 31;
    // 16 hex digits and the closing zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
  }

 private:
  void Mix(unsigned char byte) { state_ = (state_ ^ byte) * 0x100000001b3ull; }
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

}  // namespace

TRowIdentity IdentityOf(const TManifestRow& row) {
  const TFileStamp stamp = FileStampOf(row.source);
  TDigest digest;
  digest.Add(std::to_string(stamp.size));
  digest.Add(std::to_string(stamp.modified));
  digest.Add(row.output);
  digest.Add(FirstDocument(row.firstDocument));
  for (const auto& [name, value] : row.secondDocument) {
    digest.Add(name);
    digest.Add(value);
  }
  return {row.source, digest.Hex()};
}

std::string LedgerFolderOf(const std::string& output) {
  std::string folder = NamesFolder(output) ? output : ExtractFilePath(output);
  // Both sides are put in upper case so the placeholder is found however it is written; the
  // position still fits folder, as changing ASCII case keeps the length.
  const std::size_t placeholder =
      UpperCaseAscii(folder).find(UpperCaseAscii(std::string(ImageInstanceUidPlaceholder)));
  // Cuts back to the last whole folder: "out/a_" before the placeholder becomes "out/".
  if (placeholder != std::string::npos) folder = ExtractFilePath(folder.substr(0, placeholder));
  // An empty folder stays empty, since a lone delimiter would name the root instead of the current
  // folder.
  if (!folder.empty() && !IsPathDelimiter(folder.back())) folder += PathDelimiter();
  return folder;
}
