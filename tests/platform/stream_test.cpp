/*
 * Exercises the program's byte sources: a growable memory stream, a buffered read-only file
 * stream, a bounds-checked reader over a fixed array, and size arithmetic that raises instead of
 * wrapping. Stream positions are signed and may be moved past the end or below zero; it is the
 * following read or write that deals with that. Read returns a short count when data runs out,
 * while ReadBuffer raises. The byte reader is stricter and refuses an out-of-range move outright.
 * The file tests use real files in a temporary folder and need POSIX for the FIFO.
 */
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/byte_reader.h"
#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Passes only if the call raises EReadError with this exact text. FAIL returns from this helper
// alone, so the calling test goes on; an exception of another type escapes and fails the test.
template <typename TCall>
void ExpectReadError(TCall call) {
  try {
    call();
    FAIL() << "no EReadError";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
}

TEST(MemoryStream, WritesReadsAndSeeks) {
  TMemoryStream stream;
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  stream.WriteBuffer(bytes, sizeof bytes);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  // Offsets from the end are added to the size: 5 - 2 = 3.
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 3);
  std::uint8_t read[4] = {};
  EXPECT_EQ(stream.Read(read, 4), 2u);  // only what is left
  EXPECT_EQ(read[0], 4);
  EXPECT_EQ(read[1], 5);
  EXPECT_EQ(stream.Read(read, 4), 0u);
  // Writing past the end leaves a zero gap.
  stream.SetPosition(7);
  // The size was 5 and the position is 7, so bytes 5 and 6 are filled in and the size becomes 8.
  stream.WriteBuffer(bytes, 1);
  ASSERT_EQ(stream.Size(), 8);
  EXPECT_EQ(stream.Data()[5], 0);
  EXPECT_EQ(stream.Data()[6], 0);
  EXPECT_EQ(stream.Data()[7], 1);
}

TEST(MemoryStream, ReadBufferRaisesWhenDataEnds) {
  TMemoryStream stream;
  std::uint8_t bytes[3] = {9, 8, 7};
  stream.WriteBuffer(bytes, 3);
  stream.SetPosition(1);
  std::uint8_t target[3];
  // Two bytes remain from position 1, so a request for three raises where Read would have returned
  // 2.
  ExpectReadError([&] { stream.ReadBuffer(target, 3); });
  stream.SetPosition(0);
  stream.ReadBuffer(target, 3);
  EXPECT_EQ(target[2], 7);
}

TEST(MemoryStream, NegativePositionReadsNothing) {
  TMemoryStream stream;
  std::uint8_t byte = 1;
  stream.WriteBuffer(&byte, 1);
  // Seek does not clamp: 1 - 10 gives -9.
  EXPECT_EQ(stream.Seek(-10, TSeekOrigin::soEnd), -9);
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  // Remaining counts from the start when the position is negative, so it is 1 here and not 1 -
  // (-9) = 10.
  EXPECT_EQ(stream.Remaining(), 1u);
  // 1 + INT64_MAX does not fit a signed 64-bit position, so Seek has to raise before adding.
  ExpectReadError([&] { stream.Seek(INT64_MAX, TSeekOrigin::soEnd); });
}

// Comparing addresses shows that the vector is moved in and out, not copied.
TEST(MemoryStream, AdoptAndReleaseKeepTheSameMemory) {
  std::vector<std::uint8_t> bytes(1000, 0x5A);
  const std::uint8_t* address = bytes.data();
  TMemoryStream stream;
  stream.Adopt(std::move(bytes));
  EXPECT_EQ(stream.Data(), address);
  EXPECT_EQ(stream.Size(), 1000);
  EXPECT_EQ(stream.Position(), 0);
  std::vector<std::uint8_t> back = stream.Release();
  EXPECT_EQ(back.data(), address);
  EXPECT_EQ(stream.Size(), 0);
  // A write of no bytes to the released stream must leave it empty. The address is still valid
  // because back now owns the memory.
  stream.WriteBuffer(address, 0);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
}

// An empty stream takes the other's memory; one with bytes gets them appended
// at its position. Either way the source ends empty.
TEST(MemoryStream, WriteStreamMovesIntoEmptyAndAppendsOtherwise) {
  TMemoryStream source;
  source.Reserve(4096);
  source.WriteBuffer("jpeg", 4);
  // Taken after the write, so any growth of the buffer has already happened.
  const std::uint8_t* address = source.Data();
  TMemoryStream empty;
  empty.WriteStream(std::move(source));
  EXPECT_EQ(empty.Data(), address);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(empty.Data()), 4), "jpeg");
  // The position ends behind the moved bytes, just as if they had been written.
  EXPECT_EQ(empty.Position(), 4);
  EXPECT_EQ(source.Size(), 0);

  TMemoryStream other;
  other.WriteBuffer("xy", 2);
  TMemoryStream filled;
  filled.WriteBuffer("abcd", 4);
  filled.SetPosition(1);
  // At position 1 the two bytes replace b and c, so the size stays 4 and the position becomes 3.
  filled.WriteStream(std::move(other));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(filled.Data()), 4), "axyd");
  EXPECT_EQ(filled.Position(), 3);
  EXPECT_EQ(other.Size(), 0);
}

// Room made ahead changes neither the bytes nor the position, and a request no
// memory can meet is ignored.
TEST(MemoryStream, ReserveKeepsContents) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  stream.Reserve(1 << 20);
  // An exception escaping from this impossible request would fail the test.
  stream.Reserve(std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), 3), "abc");
  stream.WriteBuffer("d", 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), 4), "abcd");
}

TEST(FileStream, ReadsSmallAndLargePiecesAcrossItsBuffer) {
  TempDir folder;
  std::vector<std::uint8_t> bytes(200000);
  // index * 7 alone repeats every 256 bytes; the slowly growing second term makes a misplaced
  // block visible. Index 0 gives 0, while index 256 gives 1793, stored as 1.
  for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<std::uint8_t>(index * 7 + index / 251);
  WriteFileBytes(folder / "data.bin", bytes);
  TFileStream stream((folder / "data.bin").string());
  EXPECT_EQ(stream.Size(), 200000);
  std::vector<std::uint8_t> read(bytes.size());
  // Mixed sizes: single bytes through the buffer, then a read larger than it.
  for (std::size_t index = 0; index < 10; ++index) stream.ReadBuffer(&read[index], 1);
  stream.ReadBuffer(&read[10], 70000);
  // Going ahead and back must return to byte 70010 exactly, whatever the stream has buffered.
  stream.Seek(5, TSeekOrigin::soCurrent);
  stream.Seek(-5, TSeekOrigin::soCurrent);
  stream.ReadBuffer(&read[70010], bytes.size() - 70010);
  EXPECT_EQ(read, bytes);
  std::uint8_t extra;
  ExpectReadError([&] { stream.ReadBuffer(&extra, 1); });
  stream.SetPosition(199999);
  // Only byte 199999 is left, so a request for ten returns one.
  EXPECT_EQ(stream.Read(read.data(), 10), 1u);
}

// The constructor itself raises, so no stream object ever exists for something that is not a
// regular file.
TEST(FileStream, RefusesMissingFilesFoldersAndPipes) {
  TempDir folder;
  EXPECT_THROW(TFileStream((folder / "missing").string()), Exception);
  EXPECT_THROW(TFileStream(folder.path().string()), Exception);
  std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Must not block waiting for a writer.
  EXPECT_THROW(TFileStream{fifo}, Exception);
}

TEST(FileStream, WritingRaisesStreamWriteError) {
  TempDir folder;
  WriteFileBytes(folder / "a", {1});
  TFileStream stream((folder / "a").string());
  try {
    // If this write wrongly succeeds, FAIL records the failure and returns without throwing, so
    // the catch below cannot hide it.
    stream.WriteBuffer("x", 1);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Stream write error");
  }
}

TEST(MemoryStream, LoadsWholeFile) {
  TempDir folder;
  WriteFileBytes(folder / "a", {1, 2, 3});
  TMemoryStream stream;
  stream.LoadFromFile((folder / "a").string());
  ASSERT_EQ(stream.Size(), 3);
  EXPECT_EQ(stream.Data()[2], 3);
}

TEST(ByteReader, ReadsBothByteOrders) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xFF};
  TByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(reader.ReadU8(), 0x01);
  EXPECT_EQ(reader.ReadU16LE(), 0x0302);
  EXPECT_EQ(reader.ReadU16BE(), 0x0405);
  EXPECT_EQ(reader.ReadU32LE(), 0x09080706u);
  reader.Seek(1);
  EXPECT_EQ(reader.ReadU32BE(), 0x02030405u);
  reader.Seek(9);
  // The bytes 0A 0B 0C FF put FF on top, which sets the sign bit and checks that the value comes
  // out negative.
  EXPECT_EQ(reader.ReadI32LE(), static_cast<std::int32_t>(0xFF0C0B0Au));
  EXPECT_TRUE(reader.AtEnd());
}

// From position 2 one byte is left, so each two- or four-byte request must fail without consuming
// it; the ReadU8 that follows still finds the 3.
TEST(ByteReader, EveryReadPastTheEndRaisesAndKeepsThePosition) {
  const std::uint8_t bytes[] = {1, 2, 3};
  TByteReader reader(bytes, sizeof bytes);
  reader.Skip(2);
  ExpectReadError([&] { reader.ReadU16LE(); });
  ExpectReadError([&] { reader.ReadU16BE(); });
  ExpectReadError([&] { reader.ReadU32LE(); });
  ExpectReadError([&] { reader.ReadU32BE(); });
  ExpectReadError([&] { reader.ReadBytes(2); });
  ExpectReadError([&] { reader.Skip(2); });
  ExpectReadError([&] { reader.Sub(2); });
  ExpectReadError([&] { reader.Seek(4); });
  EXPECT_EQ(reader.Position(), 2u);
  EXPECT_EQ(reader.ReadU8(), 3);
  ExpectReadError([&] { reader.ReadU8(); });
  // Huge counts must not wrap around the bounds check.
  reader.Seek(1);
  // Position 1 plus SIZE_MAX wraps to 0, which a check on the sum would accept. The count has to
  // be compared with the two bytes left.
  ExpectReadError([&] { reader.ReadBytes(SIZE_MAX); });
  ExpectReadError([&] { reader.Skip(SIZE_MAX - 1); });
}

TEST(ByteReader, SubReaderIsConfinedToItsSection) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  TByteReader reader(bytes, sizeof bytes);
  reader.Skip(1);
  // Sub hands out bytes 2, 3 and 4 and moves the parent past them, to position 4. The two readers
  // then advance independently.
  TByteReader section = reader.Sub(3);
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(section.Size(), 3u);
  EXPECT_EQ(section.ReadU16BE(), 0x0203);
  EXPECT_EQ(section.ReadU8(), 4);
  ExpectReadError([&] { section.ReadU8(); });  // byte 5 lies outside the section
  EXPECT_EQ(reader.ReadU8(), 5);
  auto view = reader.ReadBytes(1);
  EXPECT_EQ(view[0], 6);
}

TEST(CheckedSize, OverflowRaisesOutOfMemory) {
  EXPECT_EQ(CheckedMultiply(1000, 1000, 3), 3000000u);
  // A sum that lands exactly on SIZE_MAX is still valid; one more raises.
  EXPECT_EQ(CheckedAdd(SIZE_MAX - 1, 1), SIZE_MAX);
  EXPECT_THROW(CheckedMultiply(SIZE_MAX / 2, 3), EOutOfMemory);
  // With a 64-bit size the first two factors give 2^62, which fits, so the overflow shows only at
  // the third. Each multiplication needs its own check.
  EXPECT_THROW(CheckedMultiply(1u << 31, 1u << 31, 1u << 31), EOutOfMemory);
  EXPECT_THROW(CheckedAdd(SIZE_MAX, 1), EOutOfMemory);
}

}  // namespace
