// Names taken without replacing anything: a folder made new, a file put under a
// name only when nothing is there yet. Several processes, on one host or on
// several sharing a folder, may race for the same name; exactly one gets it.
#pragma once

#include <string>
#include <vector>

// Makes a folder that was not there; false when anything is at the path already
// or it cannot be made.
bool CreateNewFolder(const std::string& path);

// Removes a folder that is empty; false otherwise. On Windows a file just deleted
// stays in its folder while another process still has it open, so there the
// removal is tried again for up to two seconds.
bool RemoveEmptyFolder(const std::string& path);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

enum class TPlaceResult { Placed, NameTaken, Failed };

// Gives the file at from (in the same file system) the name to in one step,
// never replacing what is at to (a file, a link, a folder): a hard link where
// the file system has them, so the file keeps its first name too and a caller
// killed right after can still see, by that name, that the file was placed;
// else a rename that refuses to replace, which leaves nothing at from.
// NameTaken when anything is at to.
TPlaceResult PlaceUnderNewName(const std::string& from, const std::string& to);
