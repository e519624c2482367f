/*
 * Holds a JPEG as its compressed bytes plus the size read from its header, and compresses bitmaps
 * or caller-supplied rows into a memory stream. Loading parses the header without decoding any
 * pixels. Compressing pulls rows through a callback in small batches, and libjpeg's output passes
 * through a fixed buffer to the stream. Errors inside libjpeg jump back to the function that
 * called it, which destroys the library's state and returns a result; exceptions are raised only
 * after that.
 */
#include "graphics/jpeg_image.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <string>

#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "platform/platform_messages.h"
#include "graphics/jpeg_error.h"
#include "graphics/compressor_rows.h"
#include "platform/stream.h"

namespace {

constexpr std::size_t OutputChunkSize = 64 * 1024;
// Equal to RowsKept so that the row pointers gathered for one call are all still valid when
// libjpeg reads them; a larger batch would overwrite converted rows before they were used.
constexpr int RowsPerCall = TCompressorRows::RowsKept;

[[noreturn]] void RaiseJpegError(int messageCode, std::string messageText = {}) {
  throw EJpegError(messageCode, std::move(messageText));
}

// Gives true with the size, or false with libjpeg's message code and words.
bool ReadHeader(const std::uint8_t* data, std::size_t size, int* width, int* height, int* messageCode,
                std::string* messageText) {
  jpeg_decompress_struct info{};
  TJpegErrorManager error;
  InstallErrorManager(error);
  info.err = &error.base;
  // Set before the decompressor is created, as creating it can already fail. The zeroed info lets
  // the destroy call run even then.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    *messageCode = error.messageCode;
    *messageText = error.messageText;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // TRUE makes a stream that holds only tables, without an image, an error.
  jpeg_read_header(&info, TRUE);
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  return true;
}

// Collects the compressed bytes in a small buffer and appends it to the stream.
struct TStreamDestination {
  // Must stay the first member: the callbacks cast libjpeg's pointer to this base back to the
  // whole structure.
  jpeg_destination_mgr base;
  TMemoryStream* stream;
  // What the stream threw while being written. It is parked here because an exception must not
  // travel through libjpeg's C frames, and Compress rethrows it later.
  std::exception_ptr failure;
  std::uint8_t buffer[OutputChunkSize];
};

bool FlushToStream(TStreamDestination& destination, std::size_t count) {
  try {
    destination.stream->WriteBuffer(destination.buffer, count);
    return true;
  } catch (...) {
    destination.failure = std::current_exception();
    return false;
  }
}

extern "C" void InitDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  destination->base.next_output_byte = destination->buffer;
  destination->base.free_in_buffer = OutputChunkSize;
}

extern "C" boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  // libjpeg calls this when the buffer is full and expects all of it to be written, so the whole
  // chunk goes out whatever free_in_buffer says.
  if (!FlushToStream(*destination, OutputChunkSize)) {
    info->err->msg_code = JERR_FILE_WRITE;
    // Does not return: it jumps to the setjmp in CompressRows, so the buffer is not reset after a
    // failed write.
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
  destination->base.next_output_byte = destination->buffer;
  destination->base.free_in_buffer = OutputChunkSize;
  return TRUE;
}

extern "C" void TermDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  // Only the used part is written: with 65,000 bytes free, 536 of the 65,536 go out.
  if (!FlushToStream(*destination, OutputChunkSize - destination->base.free_in_buffer)) {
    info->err->msg_code = JERR_FILE_WRITE;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
}

struct TCompressJob {
  // Row y of the picture, or null when the rows will not come after all.
  std::function<const std::uint8_t*(int y)> rowAt;
  int width;
  int height;
  int components;
  J_COLOR_SPACE colorSpace;
};

// Cancelled means that the row source returned null; Failed means that libjpeg or the output
// stream reported an error.
enum class TCompressResult { Done, Failed, Cancelled };

// The destination is owned by the caller and reached through a pointer, so a stored exception is
// still there after the jump back.
TCompressResult CompressRows(const TCompressJob& job, TStreamDestination* destination, int* messageCode) {
  jpeg_compress_struct info{};
  TJpegErrorManager error;
  InstallErrorManager(error);
  info.err = &error.base;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    *messageCode = error.messageCode;
    return TCompressResult::Failed;
  }
  jpeg_create_compress(&info);
  destination->base.init_destination = InitDestination;
  destination->base.empty_output_buffer = EmptyOutputBuffer;
  destination->base.term_destination = TermDestination;
  info.dest = &destination->base;
  info.image_width = static_cast<JDIMENSION>(job.width);
  info.image_height = static_cast<JDIMENSION>(job.height);
  info.input_components = job.components;
  info.in_color_space = job.colorSpace;
  // The defaults are derived from in_color_space, so that must be set first, and the quality and
  // other settings follow because this call would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, TJPEGImage::Quality, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.optimize_coding = FALSE;
  info.restart_interval = 0;
  info.restart_in_rows = 0;
  jpeg_start_compress(&info, TRUE);
  JSAMPROW rows[RowsPerCall];
  // jpeg_write_scanlines advances next_scanline, which drives the loop: a picture of 40 rows goes
  // in batches of 16, 16 and 8.
  while (info.next_scanline < info.image_height) {
    JDIMENSION first = info.next_scanline;
    int count = static_cast<int>(std::min<JDIMENSION>(RowsPerCall, info.image_height - first));
    for (int index = 0; index < count; ++index) {
      const std::uint8_t* row = job.rowAt(static_cast<int>(first) + index);
      if (row == nullptr) {
        // Destroyed without finishing, so no end of image is written; Compress removes whatever
        // has already reached the stream.
        jpeg_destroy_compress(&info);
        return TCompressResult::Cancelled;
      }
      // libjpeg only reads the rows; its interface lacks const.
      rows[index] = const_cast<JSAMPROW>(row);
    }
    jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return TCompressResult::Done;
}

// Where the stream will likely end once a picture is compressed at its position:
// room for two bits a sample, more than most pictures take at this quality, so
// the stream seldom has to move while it grows. Only memory written is used.
std::size_t ExpectedEnd(std::int64_t position, int width, int height, int components) {
  // Caps the guess for the picture at 256 MiB. Below that, 1000 by 1000 with 3 components reserves
  // 750,000 bytes plus one chunk of 65,536 beyond the position.
  constexpr std::uint64_t MostReserved = std::uint64_t{256} << 20;
  const std::uint64_t samples = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) *
                                std::uint64_t(components);
  return static_cast<std::size_t>(std::uint64_t(std::max<std::int64_t>(position, 0)) +
                                  std::min(samples / 4, MostReserved) + OutputChunkSize);
}

std::unique_ptr<TGraphic> CreateJpegImage() { return std::make_unique<TJPEGImage>(); }

}  // namespace

const TGraphicClass TJPEGImage::GraphicClass{"TJPEGImage", &TGraphic::GraphicClass, &CreateJpegImage};

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromStream(TStream& stream) { LoadFromBytes(ReadRemainingBytes(stream)); }

void TJPEGImage::LoadFromBytes(std::vector<std::uint8_t>&& bytes) {
  int width = 0, height = 0, messageCode = 0;
  std::string messageText;
  // The members change only after the header has been read, so a failed load leaves the previous
  // picture in place.
  if (!ReadHeader(bytes.data(), bytes.size(), &width, &height, &messageCode, &messageText))
    RaiseJpegError(messageCode, std::move(messageText));
  data_ = std::move(bytes);
  width_ = width;
  height_ = height;
}

void TJPEGImage::ParseHeader(const std::uint8_t* bytes, std::size_t size) {
  int width = 0, height = 0, messageCode = 0;
  std::string messageText;
  if (!ReadHeader(bytes, size, &width, &height, &messageCode, &messageText))
    RaiseJpegError(messageCode, std::move(messageText));
  // Only the size is kept from these bytes; the old data is dropped because it would no longer
  // match it.
  data_.clear();
  width_ = width;
  height_ = height;
}

std::vector<std::uint8_t> TJPEGImage::TakeData() {
  std::vector<std::uint8_t> bytes = std::move(data_);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly. The width and
  // height stay as they were.
  data_.clear();
  return bytes;
}

void TJPEGImage::Compress(const TBitmap& bitmap, TMemoryStream& destination) {
  const TPixelFormat format = bitmap.PixelFormat();
  // Checked before the rows are built, since TCompressorRows requires a known pixel format.
  if (format == TPixelFormat::pfCustom) throw Exception("JPEG compression needs a bitmap of a known pixel format");
  TCompressorRows rows(bitmap);
  // The rows give out only when converting them finds no memory.
  if (!Compress(bitmap.Width(), bitmap.Height(), rows.Components(), [&rows](int y) { return rows.Row(y); },
                destination))
    throw EOutOfMemory(PlatformMessages::OutOfMemoryText);
}

bool TJPEGImage::Compress(int width, int height, int components,
                          const std::function<const std::uint8_t*(int y)>& rowAt, TMemoryStream& destination) {
  // Four components are read as blue, green, red and an ignored byte; any other count is treated
  // as blue, green, red triples, so callers should pass 3 or 4.
  TCompressJob job{rowAt, width, height, components, components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR};
  // On the heap, as the structure contains the 64 KiB buffer.
  auto output = std::make_unique<TStreamDestination>();
  output->stream = &destination;
  const std::int64_t oldSize = destination.Size();
  const std::int64_t oldPosition = destination.Position();
  destination.Reserve(ExpectedEnd(oldPosition, width, height, components));
  int messageCode = 0;
  const TCompressResult result = CompressRows(job, output.get(), &messageCode);
  if (result != TCompressResult::Done) {
    // Nothing of a failed or given-up compression stays in the stream.
    destination.SetSize(oldSize);
    destination.SetPosition(oldPosition);
    if (result == TCompressResult::Cancelled) return false;
    // The stream's own exception takes precedence, since the libjpeg code would then only say that
    // a write failed.
    if (output->failure) std::rethrow_exception(output->failure);
    RaiseJpegError(messageCode);
  }
  // Reached only on success; data_ is not touched, because the compressed bytes are in the
  // destination.
  width_ = width;
  height_ = height;
  return true;
}
