// The bounded byte reader: exact reads refuse to run past the end, read-up-to
// comes back short, the byte order is chosen at run time, sub-readers stay in
// their section, and sections of a stream are checked before they are allocated.
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"

namespace {

const std::vector<std::uint8_t> Bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, ReadsInTheOrderChosenAtRunTime) {
  TByteReader reader(Bytes);
  EXPECT_EQ(reader.ReadU16(), 0x0201);
  reader.SetByteOrder(TByteOrder::BigEndian);
  EXPECT_EQ(reader.ReadU16(), 0x0304);
  EXPECT_EQ(reader.ReadU32(), 0x05060708u);
  TByteReader big(Bytes, TByteOrder::BigEndian);
  EXPECT_EQ(big.ReadU32LE(), 0x04030201u);
  EXPECT_EQ(big.ReadU32(), 0x05060708u);
}

TEST(ByteReader, ReadUpToComesBackShortAtTheEnd) {
  TByteReader reader(Bytes);
  EXPECT_EQ(reader.ReadUpTo(3).size(), 3u);
  auto rest = reader.ReadUpTo(100);
  ASSERT_EQ(rest.size(), 5u);
  EXPECT_EQ(rest[0], 0x04);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.ReadUpTo(1).empty());
}

TEST(ByteReader, SubAndSliceReadersStayInTheirSectionAndKeepTheOrder) {
  TByteReader reader(Bytes, TByteOrder::BigEndian);
  reader.Skip(1);
  TByteReader section = reader.Sub(3);
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(section.ReadU16(), 0x0203);
  EXPECT_THROW(section.ReadU16(), EReadError);
  TByteReader slice = reader.Slice(6, 2);
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(slice.ReadU16(), 0x0708);
  EXPECT_THROW(reader.Slice(7, 2), EReadError);
  EXPECT_THROW(reader.Slice(9, 0), EReadError);
  EXPECT_THROW(reader.Slice(1, std::numeric_limits<std::size_t>::max()), EReadError);
}

TEST(ByteReader, StreamSectionsAreCheckedBeforeTheyAreAllocated) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), Bytes.size());
  stream.SetPosition(2);
  EXPECT_EQ(ReadSection(stream, 3), (std::vector<std::uint8_t>{3, 4, 5}));
  // A length far beyond the stream fails as a read error, without reserving it.
  EXPECT_THROW(ReadSection(stream, std::uint64_t{1} << 60), EReadError);
  EXPECT_EQ(stream.Position(), 5);
  std::vector<std::uint8_t> buffer;
  ReadUpTo(stream, 100, buffer);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{6, 7, 8}));
  ReadUpTo(stream, 100, buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_THROW(RequireInStream(stream, 1), EReadError);
  RequireInStream(stream, 0);
}

}  // namespace
