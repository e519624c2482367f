// What a manifest row converts, independent of where the row stands in its
// manifest: the source file by its path, size and last change, the output as
// written and every attribute given. Two rows with one identity make the same
// file, so a batch that made it once never makes it again, whichever manifest,
// part or order the row comes in.
#pragma once

#include <string>

#include "caller/manifest.h"

struct TRowIdentity {
  std::string source;  // the source path as written
  std::string detail;  // a digest of the rest: 16 hex digits
};

TRowIdentity IdentityOf(const TManifestRow& row);

// The folder whose ledger knows the row: the folder its file goes into, as
// written (empty: the current folder). Up to the instance UID placeholder when
// the folder part holds one.
std::string LedgerFolderOf(const std::string& output);
