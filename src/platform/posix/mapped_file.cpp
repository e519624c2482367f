/*
 * Maps a whole regular file read-only and lists the live mappings process-wide, so that a plain
 * pointer can be traced back to a descriptor and file offset. Constructor and destructor keep the
 * list that FindMappedFileRange searches. Nothing here synchronises the list, so these must not
 * overlap between threads.
 */
#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/exception.h"
#include "platform/platform_messages.h"
#include "platform/posix/open_regular.h"

namespace {

// The live mappings; one process holds one or two at a time.
std::vector<const TMappedFile*>& LiveMappings() {
  static std::vector<const TMappedFile*> mappings;
  return mappings;
}

}  // namespace

TMappedFile::TMappedFile(const std::string& fileName) {
  const int descriptor = OpenRegularForReading(fileName, size_);
  // mmap rejects a length of zero, so an empty file is neither mapped nor listed.
  if (size_ > 0) {
    void* mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping == MAP_FAILED) {
      int error = errno;
      close(descriptor);
      throw Exception(PlatformMessages::CannotMapFile(fileName, std::strerror(error)));
    }
    // The writer reads the mapping once, front to back.
    madvise(mapping, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(mapping);
    // The mapping would outlive a close, but range lookups hand this descriptor out.
    descriptor_ = descriptor;
    LiveMappings().push_back(this);
  } else {
    close(descriptor);
  }
}

TMappedFile::~TMappedFile() {
  if (!data_) return;
  auto& mappings = LiveMappings();
  mappings.erase(std::remove(mappings.begin(), mappings.end(), this), mappings.end());
  munmap(const_cast<std::uint8_t*>(data_), size_);
  close(descriptor_);
}

bool FindMappedFileRange(const void* data, std::uint64_t count, TMappedFileRange& range) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  for (const TMappedFile* mapping : LiveMappings()) {
    const std::uint8_t* mappingBegin = mapping->Data();
    if (begin < mappingBegin || begin > mappingBegin + mapping->Size()) continue;
    std::uint64_t offset = static_cast<std::uint64_t>(begin - mappingBegin);
    // Subtracting avoids overflow in offset + count: at offset 90 of 100 bytes, a count of 10 fits
    // and 11 does not.
    if (count > mapping->Size() - offset) continue;
    range = {mapping->descriptor_, offset};
    return true;
  }
  return false;
}
