#include "image/file_to_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/format_registry.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/picture.h"

namespace {

bool RegularFileExists(const std::string& fileName) {
  struct stat status {};
  return stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void GetImageFromFile(const std::string& fileName, TBitmap& bitmap) {
  try {
    if (!RegularFileExists(fileName)) return;
    EnsureFormatsRegistered();
    TPicture picture;
    picture.LoadFromFile(fileName);
    TGraphic* graphic = picture.Graphic();
    if (auto* loaded = dynamic_cast<TBitmap*>(graphic)) {
      // The container is dropped next, so its pixels move over instead of being copied.
      bitmap.Assign(std::move(*loaded));
    } else if (graphic != nullptr) {
      bitmap.SetPixelFormat(TPixelFormat::pf24bit);
      bitmap.SetWidth(graphic->Width());
      bitmap.SetHeight(graphic->Height());
      bitmap.Canvas().Draw(0, 0, *graphic);
    }
  } catch (...) {
    // Failure shows to the caller only as an unchanged bitmap.
  }
}

std::int32_t GetFileSizeByName(const std::string& fileName) {
  // Non-blocking, so a FIFO cannot hang the size query.
  int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return 0;
  struct stat status {};
  std::int32_t size = 0;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
    size = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(status.st_size)));
  close(descriptor);
  return size;
}
