// A manifest as people save it: spreadsheets write "CSV UTF-8" (often with a
// byte order mark) whatever the system's code page, while the converter reads
// its documents in the process code page. The texts of a UTF-8 manifest are
// therefore put into the code page row by row; a manifest that is not UTF-8 is
// taken to be written in the code page already.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "caller/command_documents.h"

// A byte order mark, or UTF-8 throughout that holds at least one non-ASCII letter.
bool IsUtf8Manifest(const std::string& text);

// Puts every text of a row into the process code page: the paths by
// PathInCodePage, the attribute values exactly. Gives the reason the row must be
// refused (a text the code page cannot hold), or empty when all went in.
std::string AdoptUtf8Texts(std::string& source, std::string& output,
                           std::map<std::string, TAttributeList>& firstDocument,
                           std::vector<std::pair<std::string, std::string>>& secondDocument);
