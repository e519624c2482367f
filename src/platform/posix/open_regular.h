// Opening a file that is to be read whole, on POSIX systems.
#pragma once

#include <cstdint>
#include <string>

// Opens a regular file read-only and gives its descriptor and size. A FIFO or
// device in the file's place never makes the open wait. Raises Exception
// "Cannot open file "<name>". <reason>" when the file cannot be opened or is no
// regular file.
int OpenRegularForReading(const std::string& fileName, std::uint64_t& size);
