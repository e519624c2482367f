// Texts of the platform layer's failures, on every system.
//
// Contract:
// - A file that cannot be opened, mapped or created raises Exception with
//   CannotOpenFile, CannotMapFile or CannotCreateFile: the path, then the
//   system's own reason (strerror on POSIX, FormatMessage on Windows), or
//   NotRegularFile or FolderIsNotAFile where the system has no error of its own.
// - Data that ends where a reader needs more raises EReadError with
//   StreamReadErrorText; a stream that cannot take a write raises Exception with
//   StreamWriteErrorText.
// - A size that does not fit raises EOutOfMemory with OutOfMemoryText.
#pragma once

#include <string>
#include <string_view>

namespace PlatformMessages {

inline constexpr const char* OutOfMemoryText = "Out of memory";
inline constexpr const char* StreamReadErrorText = "Stream read error";
inline constexpr const char* StreamWriteErrorText = "Stream write error";

// Something at an output path that is neither a file nor a link (a FIFO, a device).
inline constexpr const char* NotRegularFile = "Not a regular file";
// A folder at an output path, on Windows: the words the C library uses on Linux.
inline constexpr const char* FolderIsNotAFile = "Is a directory";

// "Cannot open file "<path>". <reason>"
inline std::string CannotOpenFile(std::string_view path, std::string_view reason) {
  return "Cannot open file \"" + std::string(path) + "\". " + std::string(reason);
}
// "Cannot map file "<path>". <reason>"
inline std::string CannotMapFile(std::string_view path, std::string_view reason) {
  return "Cannot map file \"" + std::string(path) + "\". " + std::string(reason);
}
// "Cannot create file "<path>". <reason>"
inline std::string CannotCreateFile(std::string_view path, std::string_view reason) {
  return "Cannot create file \"" + std::string(path) + "\". " + std::string(reason);
}
// "System error <number>": an error code that the system has no text for.
inline std::string SystemErrorNumber(unsigned long errorCode) { return "System error " + std::to_string(errorCode); }

}  // namespace PlatformMessages
