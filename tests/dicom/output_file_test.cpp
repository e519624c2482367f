#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <cstring>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/mapped_file.h"
#include "platform/output_file.h"
#include "support/test_support.h"

namespace {

// The resident set of the mapping that starts at address, from /proc/self/smaps;
// unlike mincore it counts only pages mapped into this process, not the page cache.
std::size_t ResidentKilobytesOfMapping(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inMapping = false;
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
      inMapping = begin == start;
    } else if (inMapping && line.rfind("Rss:", 0) == 0) {
      return std::stoul(line.substr(4));
    }
  }
  return SIZE_MAX;
}


using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(OutputFile, CreateTruncatesAndWritesEverything) {
  TempDir temp;
  const auto path = temp / "file.bin";
  testing_support::WriteFileText(path, std::string(5000, 'x'));
  TOutputFile file;
  file.Create(path.string());
  file.Write("abc", 3);
  file.WriteStream("defg", 4);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  const auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefg");
}

TEST(OutputFile, CreateFailureNamesThePathAndTheSystemsReason) {
  TempDir temp;
  const auto path = temp / "missing" / "file.bin";
  TOutputFile file;
  try {
    file.Create(path.string());
    FAIL() << "created a file in a missing folder";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot create file \"" + path.string() + "\". No such file or directory");
  }
  EXPECT_FALSE(file.IsOpen());
}

TEST(OutputFile, WriteFailureCarriesTheSystemsText) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TOutputFile file;
  file.Create("/dev/full");
  try {
    file.Write("abc", 3);
    FAIL() << "a write to a full device succeeded";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "No space left on device");
  }
}

TEST(OutputFile, WriteWithoutCreateIsAnError) {
  TOutputFile file;
  EXPECT_THROW(file.Write("a", 1), Exception);
  file.Close();  // closing a file never opened is harmless
}

// A mapped source, starting off a page boundary, is written whole and unchanged
// without its pages staying in the process.
TEST(OutputFile, LargeMappedStreamIsWrittenUnchanged) {
  TempDir temp;
  const auto source = temp / "source.bin";
  const std::size_t size = (std::size_t{65} << 20) + 12345;
  {
    int descriptor = open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
    void* writable = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ASSERT_NE(writable, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(writable);
    // A distinct mark every 4 KiB and around every 8 MiB chunk boundary.
    for (std::size_t offset = 0; offset < size; offset += 4093) bytes[offset] = static_cast<std::uint8_t>(offset / 4093);
    for (std::size_t boundary = std::size_t{8} << 20; boundary < size; boundary += std::size_t{8} << 20) {
      bytes[boundary - 1] = 0xA5;
      bytes[boundary] = 0x5A;
    }
    // Clean pages, so that dropping them needs no write-back.
    ASSERT_EQ(msync(writable, size, MS_SYNC), 0);
    munmap(writable, size);
    ASSERT_EQ(fsync(descriptor), 0);
    close(descriptor);
  }
  TMappedFile mappedFile(source.string());
  const void* mapped = mappedFile.Data();
  const auto* data = mappedFile.Data();

  const auto target = temp / "target.bin";
  TOutputFile file;
  file.Create(target.string());
  file.WriteStream(data + 3, size - 3);
  file.Close();

  // The pages never entered the process, or left it behind the write.
  const std::size_t residentKilobytes = ResidentKilobytesOfMapping(mapped);
  EXPECT_LT(residentKilobytes, size / 1024 / 4) << residentKilobytes << " KiB of " << size / 1024 << " KiB resident";

  int targetDescriptor = open(target.c_str(), O_RDONLY);
  ASSERT_GE(targetDescriptor, 0);
  void* written = mmap(nullptr, size - 3, PROT_READ, MAP_PRIVATE, targetDescriptor, 0);
  close(targetDescriptor);
  ASSERT_NE(written, MAP_FAILED);
  EXPECT_EQ(std::filesystem::file_size(target), size - 3);
  EXPECT_EQ(std::memcmp(written, data + 3, size - 3), 0);
  munmap(written, size - 3);
}

}  // namespace

namespace {

// Where the kernel cannot copy between the two files (here a character device),
// the block is written from memory and its pages are dropped behind the write.
TEST(OutputFile, MappedStreamToADeviceIsWrittenFromMemoryAndReleased) {
  TempDir temp;
  const auto source = temp / "source.bin";
  const std::size_t size = std::size_t{72} << 20;
  std::vector<std::uint8_t> pattern(size);
  for (std::size_t offset = 0; offset < size; offset += 4096) pattern[offset] = 1;
  testing_support::WriteFileBytes(source, pattern);
  pattern = {};
  TMappedFile mappedFile(source.string());
  TOutputFile file;
  file.Create("/dev/null");
  file.WriteStream(mappedFile.Data() + 1, size - 1);
  file.Close();
  const std::size_t residentKilobytes = ResidentKilobytesOfMapping(mappedFile.Data());
  EXPECT_LT(residentKilobytes, size / 1024 / 4) << residentKilobytes << " KiB resident";
}

}  // namespace
