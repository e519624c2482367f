// The output is written under a temporary name in its final folder, flushed to
// the disk and only then moved over the final name in one step: a reader of the
// final name sees the old file or the whole new one, never a part, and a run
// that fails leaves no file behind.
#include "platform/output_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/mapped_file.h"
#include "platform/output_file_system.h"
#include "platform/platform_messages.h"

using namespace output_file_system;

namespace {

constexpr std::size_t StreamChunkBytes = std::size_t{8} << 20;
constexpr std::size_t ReleaseThresholdBytes = std::size_t{64} << 20;
constexpr int TemporaryNameAttempts = 32;

std::string TemporaryName(const std::string& folder) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(RandomNumber()));
  return folder + ".tavrune-" + suffix + ".tmp";
}

// Empty when the final path may be replaced: nothing there, a regular file or a
// link (which is replaced, not followed); otherwise the reason.
std::string ReplaceRefusal(const std::string& path) {
  if (path.empty() || IsPathDelimiter(path.back())) return FolderRefusalText();
  TPathKind kind = TPathKind::Missing;
  TError error = NoError;
  if (!InspectPath(path, kind, error)) return ErrorText(error);
  if (kind == TPathKind::Folder) return FolderRefusalText();
  if (kind == TPathKind::Other) return PlatformMessages::NotRegularFile;
  return {};
}

}  // namespace

TOutputFile::~TOutputFile() { Discard(); }

void TOutputFile::Discard() {
  if (descriptor_ >= 0) CloseFile(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) RemoveFile(temporaryPath_);
  temporaryPath_.clear();
  finalPath_.clear();
}

void TOutputFile::Create(const std::string& path) {
  Discard();
  std::string refusal = ReplaceRefusal(path);
  if (!refusal.empty()) throw Exception(PlatformMessages::CannotCreateFile(path, refusal));
  const std::string folder = ExtractFilePath(path);
  TError error = NoError;
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string candidate = TemporaryName(folder);
    int descriptor = -1;
    TCreateResult result = CreateNewFile(candidate, descriptor, error);
    if (result == TCreateResult::Created) {
      descriptor_ = descriptor;
      temporaryPath_ = candidate;
      finalPath_ = path;
      return;
    }
    if (result == TCreateResult::Failed) break;
  }
  throw Exception(PlatformMessages::CannotCreateFile(path, ErrorText(error)));
}

void TOutputFile::Write(const void* data, std::size_t count) {
  if (descriptor_ < 0) throw Exception(ErrorText(NotOpenError()));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    TError error = NoError;
    std::size_t written = WriteSome(descriptor_, bytes, count, error);
    if (written == 0) throw Exception(ErrorText(error));
    bytes += written;
    count -= written;
  }
}

void TOutputFile::WriteStream(const void* data, std::size_t count) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  TMappedFileRange source;
  const bool mapped = FindMappedFileRange(data, count, source);
  // A mapped file is copied inside the kernel, without faulting its pages in.
  std::size_t done = mapped ? CopyFromFile(source, count) : 0;
  std::uintptr_t releasedUpTo = reinterpret_cast<std::uintptr_t>(begin + done);
  while (done < count) {
    std::size_t chunk = count - done < StreamChunkBytes ? count - done : StreamChunkBytes;
    Write(begin + done, chunk);
    done += chunk;
    // Pages that straddle a chunk boundary are covered once the next chunk is written.
    if (mapped && count > ReleaseThresholdBytes)
      releasedUpTo = ReleaseWholePages(releasedUpTo, reinterpret_cast<std::uintptr_t>(begin + done));
  }
}

std::size_t TOutputFile::CopyFromFile(const TMappedFileRange& source, std::size_t count) {
  if (descriptor_ < 0) throw Exception(ErrorText(NotOpenError()));
  return CopyFromMappedFile(descriptor_, source, count);
}

void TOutputFile::Commit() {
  if (descriptor_ < 0) throw Exception(ErrorText(NotOpenError()));
  int descriptor = descriptor_;
  descriptor_ = -1;
  // On the disk before it takes the final name, so a crash cannot leave a short file there.
  TError error = FlushFile(descriptor);
  TError closeError = CloseFile(descriptor);
  if (error == NoError) error = closeError;
  if (error != NoError) {
    Discard();
    throw Exception(ErrorText(error));
  }
  // Whatever appeared at the final path meanwhile is checked again just before it is replaced.
  std::string refusal = ReplaceRefusal(finalPath_);
  if (refusal.empty() && !MoveOver(temporaryPath_, finalPath_, error)) refusal = ErrorText(error);
  if (!refusal.empty()) {
    std::string path = finalPath_;
    Discard();
    throw Exception(PlatformMessages::CannotCreateFile(path, refusal));
  }
  temporaryPath_.clear();
  // The file is whole under its final name from here on: nothing after the
  // rename may remove it.
  FlushFolder(ExtractFilePath(finalPath_));
  finalPath_.clear();
}
