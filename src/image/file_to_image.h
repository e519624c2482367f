// The single door through which a picture file that is not JPEG becomes a bitmap.
#pragma once

#include <cstdint>
#include <string>

class TBitmap;
class TRowsWatcher;

// Loads the picture stored in fileName into bitmap, unchanged (size, pixel format,
// palette, pixels), choosing the reader by the file's extension. Never raises and
// never logs: when the file is missing or cannot be loaded, bitmap keeps the
// state it had. A watcher, when given, hears of the rows as they load (from the
// readers that can tell) and of a load that fails.
void GetImageFromFile(const std::string& fileName, TBitmap& bitmap, TRowsWatcher* watcher = nullptr);

// The low 32 bits of the file's size taken as a signed number; 0 when the file
// cannot be opened (missing, not a regular file, no permission). Never raises.
std::int32_t GetFileSizeByName(const std::string& fileName);
