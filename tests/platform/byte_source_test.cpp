// The buffered source: the same bytes and the same refusals whether the stream
// is a file (read through a small window) or memory (viewed in place), section
// limits that nothing reads past, and windows that refill across fills.
#include "platform/byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"

namespace {

// Byte i holds i mod 256, because the uint8_t counter wraps after 255. Within the first 256 bytes
// a value read back therefore names its own offset, which is how the tests below tell where a read
// landed.
std::vector<std::uint8_t> Counting(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// One stream of each kind over the same bytes; the file stream's source uses a
// window of 7 bytes, so every test crosses fills.
class ByteSourceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    bytes_ = Counting(300);
    if (GetParam()) {
      auto memory = std::make_unique<TMemoryStream>();
      memory->WriteBuffer(bytes_.data(), bytes_.size());
      // Writing leaves the position behind the last byte, and a source starts at the stream's
      // position. Without this rewind, a source that does not seek first would find nothing left
      // to read.
      memory->SetPosition(0);
      stream_ = std::move(memory);
    } else {
      path_ = std::filesystem::temp_directory_path() /
              ("byte_source_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin");
      // The ofstream is a temporary that is destroyed at the end of this statement, so the bytes
      // are flushed and the file is closed before TFileStream opens it.
      std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
      stream_ = std::make_unique<TFileStream>(path_.string());
    }
  }
  void TearDown() override {
    // The stream goes first so that the file is no longer open when it is removed. For a memory
    // stream path_ stays empty and there is nothing to remove.
    stream_.reset();
    if (!path_.empty()) std::filesystem::remove(path_);
  }

  std::vector<std::uint8_t> bytes_;
  std::filesystem::path path_;
  std::unique_ptr<TStream> stream_;
};

TEST_P(ByteSourceTest, ReadsFromTheStreamPositionAcrossFills) {
  stream_->SetPosition(5);
  TByteSource source(*stream_, 7);
  EXPECT_EQ(source.Position(), 5u);
  EXPECT_EQ(source.Remaining(), 295u);
  EXPECT_EQ(source.ReadU8(), 5);
  std::vector<std::uint8_t> target(20);
  source.ReadExactly(target);
  // ReadU8 took byte 5, so the next 20 bytes are 6 to 25, more than one 7-byte window can hold.
  EXPECT_EQ(target, std::vector<std::uint8_t>(bytes_.begin() + 6, bytes_.begin() + 26));
  source.Skip(100);
  // 6 + 20 + 100 puts the source at offset 126.
  EXPECT_EQ(source.ReadU8(), 126);
  source.Seek(299);
  EXPECT_EQ(source.ReadU8(), 43);  // 299 mod 256
  EXPECT_TRUE(source.AtEnd());
  EXPECT_THROW(source.ReadU8(), EReadError);
}

TEST_P(ByteSourceTest, ShortDataRaisesOnExactReadsAndComesBackShortOnReadUpTo) {
  TByteSource source(*stream_, 7);
  source.Seek(290);
  std::vector<std::uint8_t> target(20, 0xEE);
  EXPECT_THROW(source.ReadExactly(target), EReadError);
  // A refused exact read consumes nothing. From 290 only ten bytes are left, so skipping 11 fails
  // as well, and ReadUpTo can still deliver all ten.
  EXPECT_EQ(source.Position(), 290u);
  EXPECT_THROW(source.Skip(11), EReadError);
  EXPECT_THROW(source.Seek(301), EReadError);
  EXPECT_EQ(source.ReadUpTo(target), 10u);
  EXPECT_EQ(target[9], std::uint8_t(299));
  // The filler survives behind the ten bytes read: ReadUpTo touches only as much of the target as
  // it reports.
  EXPECT_EQ(target[10], 0xEE);
  EXPECT_EQ(source.ReadUpTo(target), 0u);
  std::vector<std::uint8_t> buffer;
  source.Seek(0);
  // A forged length is refused before a buffer is sized to it.
  EXPECT_THROW(source.ReadSection(std::uint64_t{1} << 60, buffer), EReadError);
  EXPECT_TRUE(buffer.empty());
}

TEST_P(ByteSourceTest, SectionsReadInTheirByteOrder) {
  TByteSource source(*stream_, 7);
  source.Seek(10);
  std::vector<std::uint8_t> buffer;
  TByteReader big = source.ReadSection(4, buffer, TByteOrder::BigEndian);
  EXPECT_EQ(big.ReadU32(), 0x0A0B0C0Du);
  // The first section took bytes 10 to 13, so this one holds 0x0E and 0x0F, which read as 0x0F0E
  // in the default little-endian order. The reader big is finished with before its buffer is
  // passed in again.
  TByteReader little = source.ReadSection(2, buffer);
  EXPECT_EQ(little.ReadU16(), 0x0F0E);
  EXPECT_EQ(source.Position(), 16u);
}

TEST_P(ByteSourceTest, ALimitHidesWhatLiesPastTheSection) {
  TByteSource source(*stream_, 7);
  source.Seek(100);
  // The limit counts from the current position, so it ends at 112. The returned value has to be
  // kept, since PopLimit needs it to bring back the previous limit.
  const std::uint64_t outer = source.PushLimit(12);
  EXPECT_EQ(source.Remaining(), 12u);
  EXPECT_EQ(source.Peek(100).size(), 12u);
  std::vector<std::uint8_t> target(13);
  EXPECT_THROW(source.ReadExactly(target), EReadError);
  EXPECT_EQ(source.ReadUpTo(target), 12u);
  EXPECT_THROW(source.ReadU8(), EReadError);
  // The section is used up here, so even a one-byte inner limit would reach past the outer one.
  EXPECT_THROW(source.PushLimit(1), EReadError);
  source.PopLimit(outer);
  // 300 - 112 leaves 188 bytes, which makes the 189 asked for below one too many.
  EXPECT_EQ(source.Remaining(), 188u);
  EXPECT_EQ(source.ReadU8(), 112);
  EXPECT_THROW(source.PushLimit(189), EReadError);
}

TEST_P(ByteSourceTest, PeekGivesAtLeastWhatIsWantedAndAtMostTheWindow) {
  TByteSource source(*stream_, 7);
  source.Seek(3);
  std::span<const std::uint8_t> window = source.Peek(2);
  ASSERT_GE(window.size(), 2u);
  EXPECT_LE(window.size(), 7u);
  EXPECT_EQ(window[0], 3);
  // Leaves one byte of the window unread, so the next Peek has to join it to bytes not yet
  // fetched. The 3 + 6 below counts on a full window of 7 here.
  source.Consume(window.size() - 1);
  // Wanting more than the window holds, or than the buffer keeps, still gives it contiguously.
  window = source.Peek(50);
  ASSERT_EQ(window.size(), 50u);
  for (std::size_t index = 0; index < window.size(); ++index) ASSERT_EQ(window[index], bytes_[3 + 6 + index]);
  source.Consume(50);
  EXPECT_THROW(source.Consume(1000), EReadError);
  source.Seek(298);
  // At the end of the data Peek comes back short and does not throw.
  EXPECT_EQ(source.Peek(50).size(), 2u);
}

TEST_P(ByteSourceTest, SourcesSharingAStreamKeepTheirOwnPlaces) {
  TByteSource first(*stream_, 7);
  TByteSource second(*stream_, 7);
  second.Seek(200);
  // Alternating the reads makes each file source refill after the other has moved the shared
  // stream, so a refill cannot rely on where the stream was left.
  for (int index = 0; index < 30; ++index) {
    ASSERT_EQ(first.ReadU8(), bytes_[index]);
    ASSERT_EQ(second.ReadU8(), bytes_[200 + index]);
  }
}

INSTANTIATE_TEST_SUITE_P(StreamKinds, ByteSourceTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Memory" : "File"); });

TEST(ByteSource, AMemoryStreamIsViewedInPlace) {
  TMemoryStream stream;
  const std::vector<std::uint8_t> bytes = Counting(64);
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  TByteSource source(stream, 8);
  EXPECT_EQ(source.Peek(4).data(), stream.Data());
  std::vector<std::uint8_t> unused;
  // Peek consumed nothing, so the section also starts at the first byte. Its 16 bytes exceed the
  // window of 8, yet they are not copied into the buffer.
  EXPECT_EQ(source.ReadSection(16, unused).Bytes().data(), stream.Data());
  EXPECT_TRUE(unused.empty());
}

}  // namespace
