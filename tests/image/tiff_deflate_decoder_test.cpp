// The Deflate strip decoder gives, for every stream a strip can hold, what zlib's
// inflate alone gives: the same bytes, the same counts, and zeros past the data.
#include "image/tiff_deflate_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/image_messages.h"
#include "platform/exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows with long matches and literals, so libdeflate's fast loop copies in words.
Bytes StripRows(std::size_t size) {
  Bytes rows(size);
  std::uint32_t state = 99;
  for (std::size_t index = 0; index < size; ++index) {
    state = state * 1664525u + 1013904223u;
    rows[index] = index % 300 < 200 ? std::uint8_t(index % 61) : std::uint8_t(state >> 24);
  }
  return rows;
}

Bytes Deflated(const Bytes& rows) {
  uLongf size = compressBound(uLong(rows.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, rows.data(), uLong(rows.size()), 9), Z_OK);
  packed.resize(size);
  return packed;
}

// zlib's inflate alone, into a zeroed strip.
struct TReference {
  Bytes strip;
  TExpandResult done;
};

TReference ZlibAlone(const Bytes& packed, std::size_t stripSize) {
  TReference reference{Bytes(stripSize, 0), {}};
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = uInt(packed.size());
  stream.next_out = reference.strip.data();
  stream.avail_out = uInt(stripSize);
  const int result = inflate(&stream, Z_FINISH);
  EXPECT_TRUE(result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK) << result;
  reference.done = {packed.size() - stream.avail_in, stripSize - stream.avail_out};
  inflateEnd(&stream);
  return reference;
}

struct TStripCase {
  std::string name;
  std::size_t rowsSize;    // bytes the stream inflates to
  std::size_t stripSize;   // bytes the strip holds
  std::size_t keptBytes;   // compressed bytes kept (the rest cut off); 0 keeps all
  std::size_t trailing;    // bytes of junk after the stream
};

void PrintTo(const TStripCase& strip, std::ostream* out) { *out << strip.name; }

class TiffDeflateDecoderCase : public testing::TestWithParam<TStripCase> {};

TEST_P(TiffDeflateDecoderCase, GivesWhatZlibAloneGives) {
  const TStripCase& strip = GetParam();
  Bytes packed = Deflated(StripRows(strip.rowsSize));
  if (strip.keptBytes != 0) packed.resize(strip.keptBytes);
  packed.insert(packed.end(), strip.trailing, std::uint8_t(0x5C));
  const TReference reference = ZlibAlone(packed, strip.stripSize);

  TTiffDeflateDecoder decoder;
  // Twice through the same decoder, the second strip written over the first's bytes.
  for (int pass = 0; pass < 2; ++pass) {
    Bytes strip(reference.strip.size(), std::uint8_t(0xA5));
    const TExpandResult done = decoder.Expand(packed, strip);
    EXPECT_EQ(done.consumed, reference.done.consumed) << "pass " << pass;
    EXPECT_EQ(done.produced, reference.done.produced) << "pass " << pass;
    EXPECT_EQ(strip, reference.strip) << "pass " << pass;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfStrip, TiffDeflateDecoderCase,
    testing::Values(TStripCase{"whole", 30000, 30000, 0, 0},
                    TStripCase{"stream_ends_before_the_strip", 20011, 30000, 0, 0},
                    TStripCase{"stream_longer_than_the_strip", 30000, 12007, 0, 0},
                    TStripCase{"junk_after_the_stream", 30000, 30000, 0, 9},
                    TStripCase{"cut_in_the_middle", 30000, 30000, 700, 0},
                    TStripCase{"only_the_header", 30000, 30000, 2, 0}),
    [](const testing::TestParamInfo<TStripCase>& info) { return info.param.name; });

// A stream cut inside its checksum: everything but the last two bytes.
TEST(TiffDeflateDecoder, AStreamCutInItsChecksumKeepsItsRows) {
  const Bytes rows = StripRows(30000);
  Bytes packed = Deflated(rows);
  packed.resize(packed.size() - 2);
  TTiffDeflateDecoder decoder;
  Bytes strip(rows.size(), 0);
  const TExpandResult done = decoder.Expand(packed, strip);
  EXPECT_EQ(done.produced, rows.size());
  EXPECT_EQ(done.consumed, packed.size());
  EXPECT_EQ(strip, rows);
}

TEST(TiffDeflateDecoder, AWrongChecksumFailsWithTheCompressionError) {
  Bytes packed = Deflated(StripRows(5000));
  packed.back() ^= 0x01;
  TTiffDeflateDecoder decoder;
  Bytes strip(5000, 0);
  try {
    decoder.Expand(packed, strip);
    FAIL() << "a wrong checksum was taken";
  } catch (const EDecodeError& error) {
    EXPECT_EQ(std::string(error.what()), ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}

}  // namespace
