// Files and folders by name, in the system's own path conventions. Every query
// answers false or 0 on any failure and never raises.
#pragma once

#include <cstdint>
#include <string>

// The delimiter the system writes between folders: "\" on Windows, "/" on POSIX.
char PathDelimiter();
// Whether a character ends a folder or drive part of a path ("\", "/" and ":" on
// Windows; "/" on POSIX).
bool IsPathDelimiter(char character);

// The name after the last delimiter; the folder up to and including it.
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);
// The name with its extension (from the last "." of the name on) replaced.
std::string ChangeFileExt(const std::string& path, const std::string& extension);
// The extension of the name: from its last "." on, the dot included, so "a.TIF"
// gives ".TIF" and ".tif" gives ".tif"; empty when the name holds no dot. Case
// is kept.
std::string ExtractFileExt(const std::string& path);

// Something exists under the name (file, folder or other).
bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);
// The size of a plain file; 0 for anything else.
std::uint64_t RegularFileSize(const std::string& path);
// Removes a file; false when it could not.
bool RemoveFile(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists then.
bool ForceFolders(const std::string& path);
