// The operating system's calls under TOutputFile. output_file.cpp holds the
// portable steps once (temporary names, refusals, the order of a commit);
// posix/ and win32/ each implement these calls. Nothing but TOutputFile uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TMappedFileRange;

namespace output_file_system {

// An error number of the system: errno on POSIX, GetLastError() on Windows.
using TError = unsigned long;
inline constexpr TError NoError = 0;

// The system's text for an error.
std::string ErrorText(TError error);
// The error of a call on a file that is not open.
TError NotOpenError();
// Why a folder, or a path that ends in a delimiter, is not replaced by a file.
std::string FolderRefusalText();

enum class TPathKind { Missing, RegularFile, Link, Folder, Other };
// What is at the path itself, a symbolic link or reparse point not followed;
// false with the error when the system cannot tell.
bool InspectPath(const std::string& path, TPathKind& kind, TError& error);

// A number for a temporary name that differs between processes and calls; an
// exclusive create guards against the rest.
std::uint64_t RandomNumber();

enum class TCreateResult { Created, NameTaken, Failed };
// Creates a new file at path for writing, exclusively: nothing already there (a
// symbolic link included) is opened or followed.
TCreateResult CreateNewFile(const std::string& path, int& descriptor, TError& error);
// Writes up to count bytes and gives how many, at least one; 0 with the error
// when nothing could be written (a file that accepts nothing has no room left).
std::size_t WriteSome(int descriptor, const void* data, std::size_t count, TError& error);
// Copies up to count bytes of a mapped file to the file inside the kernel, from
// the range's offset on; gives how many it copied, 0 where the system cannot.
std::size_t CopyFromMappedFile(int descriptor, const TMappedFileRange& source, std::size_t count);
// Drops the whole pages inside [begin, end) of a read-only file mapping from the
// process and gives the address up to which pages were covered.
std::uintptr_t ReleaseWholePages(std::uintptr_t begin, std::uintptr_t end);
// Puts the file's data on the disk.
TError FlushFile(int descriptor);
// Closes the file; an error only where the data may not have reached the file.
TError CloseFile(int descriptor);
// Renames from over to in one step, replacing a file or link at to without
// following it; false with the error.
bool MoveOver(const std::string& from, const std::string& to, TError& error);
// Makes a rename in the folder ("" for the working folder) durable where the
// system needs a call of its own for that; best effort, reports nothing.
void FlushFolder(const std::string& folder);

}  // namespace output_file_system
