#include "image/file_to_image.h"

#include <cstdint>
#include <string>

#include "image/format_registry.h"
#include "graphics/bitmap.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "graphics/picture.h"
#include "util/log_writer.h"

namespace {

constexpr std::uint64_t PixelsPerMegapixel = 1'000'000;

std::string TooLargeLine(const std::string& fileName, const EPictureTooLarge& refusal) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(refusal.Width()) * static_cast<std::uint64_t>(refusal.Height());
  const std::uint64_t megapixels = (pixels + PixelsPerMegapixel - 1) / PixelsPerMegapixel;
  return "Picture(" + fileName + ") of " + std::to_string(refusal.Width()) + " x " + std::to_string(refusal.Height()) +
         " pixels (" + std::to_string(megapixels) + " megapixels) is larger than MaxPictureMegapixels=" +
         std::to_string(BitmapPixelLimit() / PixelsPerMegapixel) + " allows";
}

}  // namespace

void GetImageFromFile(const std::string& fileName, TBitmap& bitmap, TRowsWatcher* watcher) {
  try {
    if (!IsRegularFile(fileName)) return;
    EnsureFormatsRegistered();
    TPicture picture;
    picture.LoadFromFile(fileName, watcher);
    // Every class the registry gives the container reads into a bitmap. The
    // container is dropped next, so its pixels move over instead of being copied.
    if (auto* loaded = dynamic_cast<TBitmap*>(picture.Graphic())) bitmap.Assign(std::move(*loaded));
  } catch (const EPictureTooLarge& refusal) {
    // The user's ceiling, not a fault of the file: say which setting stopped it.
    WriteLog(10, "E", TooLargeLine(fileName, refusal));
  } catch (...) {
    // Failure shows to the caller only as an unchanged bitmap.
  }
}

std::int32_t GetFileSizeByName(const std::string& fileName) {
  // Only a plain file has a size: a FIFO or device is never opened by the query.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(RegularFileSize(fileName)));
}
