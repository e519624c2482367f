// How a row's file reaches the output folder without replacing anything there.
//
// Each conversion writes into a staging folder of its own beside the file it is
// for (".tavrune-batch-" and 16 hex digits), so the converter, which replaces
// what is at the path it is given, only ever meets a folder that nobody else
// writes into. The finished file is then put under its final name only when
// nothing is there, or under the first free "_<n>" suffix of that name: two
// batches, on one host or on several sharing the folder, never replace each
// other's files or any other. A staging folder that a killed run left behind is
// known by its name and is taken over or removed by the next run.
#pragma once

#include <string>

struct TStaging {
  std::string folder;  // the staging folder, without a trailing delimiter
  std::string output;  // what the converter is told to write: folder + the final name
};

// Whether the path's file lies in a staging folder.
bool IsStagedOutput(const std::string& path);

// Whether a final path is staged: one whose folder part holds the instance UID
// placeholder names a folder only the converter knows, and is written directly.
bool CanBeStaged(const std::string& finalPath);

// A staging for a final path, named but not yet made, so that the report can
// name it before it exists.
TStaging NameStaging(const std::string& finalPath);

// Makes the staging folder, the final path's folders first when missing; false
// with the reason when it cannot be had.
bool MakeStaging(const TStaging& staging, std::string& reason);

// The file the converter finished for a staged output (TStaging::output); empty
// when there is none.
std::string FinishedFile(const std::string& stagedOutput);

// The staging folder of a staged output.
std::string StagingFolderOf(const std::string& stagedOutput);

// The final path a staged output is for: the staging folder's parent and the
// staged file's name.
std::string FinalPathOf(const std::string& stagedOutput);

// Puts the finished file under finalFolder + name, or the first free suffix of
// it; gives the name used, or empty with the reason. The finished file keeps its
// staged name too where the file system has hard links, so until its staging is
// removed a later run can tell it was handed over (HandedOverAs).
std::string HandOver(const std::string& file, const std::string& finalPath, std::string& reason);

// The name a finished staged file was already handed over under (the final path
// or one of its suffixes, being the same file), or empty when it was not.
std::string HandedOverAs(const std::string& file, const std::string& finalPath);

// Removes a staging folder with what it still holds (a converter's temporary
// file, a file not handed over); gives the number of files removed.
int RemoveStaging(const std::string& folder);
