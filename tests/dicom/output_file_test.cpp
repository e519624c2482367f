#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The old file stays whole until the new one is complete, then the new one
// takes its place; no temporary file remains.
TEST(OutputFile, CommitReplacesAnExistingFileOnlyWhenComplete) {
  TempDir temp;
  const auto path = temp / "file.bin";
  testing_support::WriteFileText(path, std::string(5000, 'x'));
  TOutputFile file;
  file.Create(path.string());
  file.Write("abc", 3);
  file.WriteStream("defg", 4);
  ASSERT_FALSE(file.TemporaryPath().empty());
  EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), temp.path());
  EXPECT_EQ(testing_support::ReadFileText(path), std::string(5000, 'x'));
  file.Commit();
  EXPECT_FALSE(file.IsOpen());
  const auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefg");
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"file.bin"});
}

TEST(OutputFile, UnfinishedFileLeavesNothingBehind) {
  TempDir temp;
  const auto path = temp / "file.bin";
  {
    TOutputFile file;
    file.Create(path.string());
    file.Write("abc", 3);
  }
  EXPECT_TRUE(FolderEntries(temp.path()).empty());
  testing_support::WriteFileText(path, "old");
  TOutputFile file;
  file.Create(path.string());
  file.Write("new", 3);
  file.Discard();
  EXPECT_EQ(testing_support::ReadFileText(path), "old");
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"file.bin"});
}

// A link at the final path is replaced by the file; its target is not touched.
TEST(OutputFile, SymbolicLinkIsReplacedNotFollowed) {
  TempDir temp;
  const auto target = temp / "target.txt";
  testing_support::WriteFileText(target, "precious");
  std::filesystem::create_symlink(target, temp / "out.bin");
  TOutputFile file;
  file.Create((temp / "out.bin").string());
  file.Write("dicom", 5);
  file.Commit();
  EXPECT_EQ(testing_support::ReadFileText(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(temp / "out.bin"));
  EXPECT_EQ(testing_support::ReadFileText(temp / "out.bin"), "dicom");
}

// Folders, FIFOs and devices at the final path survive, with or without a trailing slash.
TEST(OutputFile, NonFilesAtTheFinalPathAreRefused) {
  TempDir temp;
  std::filesystem::create_directory(temp / "folder");
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  struct TCase {
    std::string path, reason;
  };
  const TCase cases[] = {{(temp / "folder").string(), "Is a directory"},
                         {(temp / "folder").string() + "/", "Is a directory"},
                         {(temp / "fifo").string(), "Not a regular file"},
                         {"/dev/null", "Not a regular file"}};
  for (const auto& row : cases) {
    TOutputFile file;
    try {
      file.Create(row.path);
      FAIL() << "accepted " << row.path;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Cannot create file \"" + row.path + "\". " + row.reason);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(temp / "folder"));
  EXPECT_TRUE(std::filesystem::is_fifo(temp / "fifo"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(FolderEntries(temp.path()), (std::vector<std::string>{"fifo", "folder"}));
}

// Something that takes the final path while the file is written is not replaced either.
TEST(OutputFile, FolderThatAppearsBeforeCommitSurvives) {
  TempDir temp;
  const auto path = temp / "out.bin";
  TOutputFile file;
  file.Create(path.string());
  file.Write("abc", 3);
  std::filesystem::create_directory(path);
  EXPECT_THROW(file.Commit(), Exception);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"out.bin"});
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

// Every write counts, the last few bytes included; the failed file leaves no trace.
TEST(OutputFile, WriteFailureCarriesTheSystemsTextAndLeavesNothing) {
  TempDir temp;
  const auto path = temp / "file.bin";
  const std::string block(1000, 'b');
  for (const bool stream : {false, true}) {
    {
      testing_support::FileSizeCap cap(996);
      if (!cap.Applied()) GTEST_SKIP() << "cannot cap the file size";
      TOutputFile file;
      file.Create(path.string());
      try {
        if (stream) file.WriteStream(block.data(), block.size()); else file.Write(block.data(), block.size());
        FAIL() << "a write beyond the cap succeeded";
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "File too large");
      }
    }
    EXPECT_TRUE(FolderEntries(temp.path()).empty());
  }
}

TEST(OutputFile, WriteOrCommitWithoutCreateIsAnError) {
  TOutputFile file;
  EXPECT_THROW(file.Write("a", 1), Exception);
  EXPECT_THROW(file.Commit(), Exception);
  file.Discard();  // discarding a file never opened is harmless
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
  file.Commit();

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

// Where the kernel cannot copy between the two files (here a memory file and a
// file on disk, two file systems), the block is written from memory and its
// pages are dropped behind the write.
TEST(OutputFile, MappedStreamFromAnotherFileSystemIsWrittenFromMemoryAndReleased) {
  TempDir temp;
  const std::size_t size = std::size_t{72} << 20;
  int memoryFile = memfd_create("tavrune-source", MFD_CLOEXEC);
  ASSERT_GE(memoryFile, 0);
  {
    std::vector<std::uint8_t> pattern(size);
    for (std::size_t offset = 0; offset < size; offset += 4096) pattern[offset] = static_cast<std::uint8_t>(offset >> 12);
    ASSERT_EQ(write(memoryFile, pattern.data(), size), static_cast<ssize_t>(size));
  }
  TMappedFile mappedFile("/proc/self/fd/" + std::to_string(memoryFile));
  close(memoryFile);
  TOutputFile file;
  file.Create((temp / "target.bin").string());
  file.WriteStream(mappedFile.Data() + 1, size - 1);
  file.Commit();
  const std::size_t residentKilobytes = ResidentKilobytesOfMapping(mappedFile.Data());
  EXPECT_LT(residentKilobytes, size / 1024 / 4) << residentKilobytes << " KiB resident";
  const auto written = ReadFileBytes(temp / "target.bin");
  ASSERT_EQ(written.size(), size - 1);
  EXPECT_EQ(std::memcmp(written.data(), mappedFile.Data() + 1, size - 1), 0);
}

}  // namespace
