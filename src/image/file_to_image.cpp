#include "image/file_to_image.h"

#include <cstdint>
#include <string>

#include "image/format_registry.h"
#include "image/image_messages.h"
#include "image/pixmora_graphic.h"
#include "graphics/bitmap.h"
#include "platform/file_checks.h"
#include "platform/exception.h"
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

// The reader's message with what it is about: the number its detail names, or
// for data that ended, how long the file is.
std::string RefusalText(const std::string& fileName, const std::exception& error) {
  std::string text = error.what();
  if (const auto* detail = dynamic_cast<const TRefusalDetail*>(&error)) text += " (" + detail->Detail() + ")";
  if (dynamic_cast<const EReadError*>(&error) != nullptr)
    text += " (the data ends with the file at byte " + std::to_string(RegularFileSize(fileName)) + ")";
  return text;
}

void TakeWarnings(const TGraphic* graphic, TImageLoadReport* report) {
  const auto* reader = dynamic_cast<const TPixmoraGraphic*>(graphic);
  if (report != nullptr && reader != nullptr) report->warnings = reader->Warnings();
}

}  // namespace

void GetImageFromFile(const std::string& fileName, TBitmap& bitmap, TRowsWatcher* watcher, TImageLoadReport* report) {
  try {
    if (!IsRegularFile(fileName)) return;
    EnsureFormatsRegistered();
    TPicture picture;
    picture.LoadFromFile(fileName, watcher);
    TakeWarnings(picture.Graphic(), report);
    // Every class the registry gives the container reads into a bitmap. The
    // container is dropped next, so its pixels move over instead of being copied.
    if (auto* loaded = dynamic_cast<TBitmap*>(picture.Graphic())) bitmap.Assign(std::move(*loaded));
  } catch (const EPictureTooLarge& refusal) {
    // The user's ceiling, not a fault of the file: say which setting stopped it.
    WriteLog(10, "E", TooLargeLine(fileName, refusal));
    if (report != nullptr) report->refusal = TooLargeLine(fileName, refusal);
  } catch (const std::exception& error) {
    // The bitmap stays as it was; the caller hears why from the report.
    if (report != nullptr) report->refusal = RefusalText(fileName, error);
  } catch (...) {
    if (report != nullptr) report->refusal = "unknown error";
  }
}

std::int32_t GetFileSizeByName(const std::string& fileName) {
  // Only a plain file has a size: a FIFO or device is never opened by the query.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(RegularFileSize(fileName)));
}
