// The single door through which a picture file that is not JPEG becomes a bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;
class TRowsWatcher;

// What a load has to tell its caller beyond the bitmap.
struct TImageLoadReport {
  // Why the picture was not loaded: the reader's own message, with the number
  // or place it is about; empty when it loaded.
  std::string refusal;
  // What the reader filled in itself in a picture that loaded, because its data
  // ended early or broke.
  std::vector<std::string> warnings;
};

// Loads the picture stored in fileName into bitmap, unchanged (size, pixel format,
// palette, pixels), choosing the reader by the file's extension. Never raises;
// logs only the size ceiling: when the file is missing or cannot be loaded, bitmap
// keeps the state it had. A watcher, when given, hears of the rows as they load
// (from the readers that can tell) and of a load that fails. A report, when
// given, receives the reason of a failure or the warnings of a success.
void GetImageFromFile(const std::string& fileName, TBitmap& bitmap, TRowsWatcher* watcher = nullptr,
                      TImageLoadReport* report = nullptr);

// The low 32 bits of the file's size taken as a signed number; 0 when the file
// cannot be opened (missing, not a regular file, no permission). Never raises.
std::int32_t GetFileSizeByName(const std::string& fileName);
