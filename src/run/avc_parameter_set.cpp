/*
 * Reads the picture size in pixels from an H.264 sequence parameter set. ReadAvcPictureSize checks
 * the unit's type, strips the emulation prevention bytes and gives the rest to TBitReader, from
 * which ReadSize takes the fields in stream order. Most fields have a variable length, so even
 * unwanted ones must be decoded to find where the next begins. Data that ends early or holds an
 * impossible value throws TSetCutShort, which the entry point turns into an empty result.
 */
#include "run/avc_parameter_set.h"

#include <cstddef>
#include <vector>

namespace {

constexpr std::uint8_t SequenceParameterSetType = 7;
// Larger sizes in macroblocks than any level allows mean a broken set.
constexpr std::uint32_t MaxMacroblocksAcross = 1024;

// Thrown inside this file only: the set ends before a field it must hold.
struct TSetCutShort {};

// Reads bits from the payload with its emulation prevention bytes removed.
class TBitReader {
 public:
  explicit TBitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Takes bits from the highest of each byte down. Every read passes through here, so this one
  // test guards the end of the data for all fields.
  std::uint32_t Bit() {
    if (position_ >= bytes_.size() * 8) throw TSetCutShort{};
    const std::uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return bit;
  }
  // A count of 0 reads nothing and returns 0, which Unsigned relies on for its shortest code. The
  // count must not pass 32, or the first bits are lost.
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int index = 0; index < count; ++index) value = (value << 1) | Bit();
    return value;
  }
  // Unsigned Exp-Golomb; more than 31 leading zeros is no valid code.
  std::uint32_t Unsigned() {
    int zeros = 0;
    while (Bit() == 0) {
      if (++zeros > 31) throw TSetCutShort{};
    }
    // The loop has already consumed the 1 that ends the zeros, so as many bits as there were zeros
    // remain. 00101 has two zeros: 3 + binary 01 = 4. With 31 zeros the largest result is 2^32 -
    // 2, which still fits.
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + Bits(zeros));
  }
  // Maps the codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2. The largest code gives 2^31 - 1, so the cast
  // cannot overflow.
  std::int32_t Signed() {
    const std::uint32_t code = Unsigned();
    const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
    return code % 2 != 0 ? magnitude : -magnitude;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::vector<std::uint8_t> WithoutEmulationPrevention(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(payload.size());
  int zeros = 0;
  for (std::uint8_t byte : payload) {
    // An encoder puts a 03 after two zero bytes so that the payload never looks like a start code:
    // 00 00 03 01 is read as 00 00 01. The zero count starts afresh after a removed byte, because
    // the next 03 needs two new zeros before it.
    if (zeros >= 2 && byte == 0x03) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    bytes.push_back(byte);
  }
  return bytes;
}

// Only these profiles carry the chroma fields. For others, such as 66, ReadSize must not read them
// and keeps format 1, which is 4:2:0.
bool HasChromaFormat(std::uint32_t profile) {
  for (std::uint32_t high : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u})
    if (profile == high) return true;
  return false;
}

// The list's values are not kept, but they must be followed, since they decide how many codes
// there are: once next is 0 no further delta is stored. A first delta of -8 gives (8 - 8 + 256) %
// 256 = 0 and ends the list after one code.
void SkipScalingList(TBitReader& bits, int size) {
  std::int32_t last = 8;
  std::int32_t next = 8;
  for (int index = 0; index < size; ++index) {
    if (next != 0) {
      const std::int32_t delta = bits.Signed();
      // delta_scale is -128 to 127; anything else is a broken set.
      if (delta < -128 || delta > 127) throw TSetCutShort{};
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

// Reads the chroma format and skips the rest of the high profiles' fields.
std::uint32_t ReadChromaFields(TBitReader& bits, bool& separateColourPlanes) {
  const std::uint32_t chromaFormat = bits.Unsigned();
  if (chromaFormat > 3) throw TSetCutShort{};
  if (chromaFormat == 3) separateColourPlanes = bits.Bit() != 0;
  bits.Unsigned();  // bit_depth_luma_minus8
  bits.Unsigned();  // bit_depth_chroma_minus8
  bits.Bit();       // qpprime_y_zero_transform_bypass_flag
  if (bits.Bit() != 0) {
    // A 4:4:4 set has 12 lists and the others 8; the first six hold 16 entries, the rest 64. Each
    // has its own flag that tells whether it is present.
    for (int list = 0; list < (chromaFormat != 3 ? 8 : 12); ++list)
      if (bits.Bit() != 0) SkipScalingList(bits, list < 6 ? 16 : 64);
  }
  return chromaFormat;
}

void SkipPictureOrderFields(TBitReader& bits) {
  bits.Unsigned();  // log2_max_frame_num_minus4
  // The type decides which fields follow: one code for type 0, a longer group for type 1, none
  // otherwise.
  const std::uint32_t orderType = bits.Unsigned();
  if (orderType == 0) {
    bits.Unsigned();
  } else if (orderType == 1) {
    bits.Bit();
    bits.Signed();
    bits.Signed();
    const std::uint32_t cycle = bits.Unsigned();
    if (cycle > 255) throw TSetCutShort{};
    for (std::uint32_t index = 0; index < cycle; ++index) bits.Signed();
  }
}

std::optional<TAvcPictureSize> ReadSize(TBitReader& bits) {
  const std::uint32_t profile = bits.Bits(8);
  bits.Bits(16);    // constraint flags and level
  bits.Unsigned();  // seq_parameter_set_id
  std::uint32_t chromaFormat = 1;
  bool separateColourPlanes = false;
  if (HasChromaFormat(profile)) chromaFormat = ReadChromaFields(bits, separateColourPlanes);
  SkipPictureOrderFields(bits);
  bits.Unsigned();  // max_num_ref_frames
  bits.Bit();       // gaps_in_frame_num_value_allowed_flag
  // Stored as the size minus one. Unsigned never exceeds 2^32 - 2, so the addition cannot wrap to
  // 0.
  const std::uint32_t widthInMacroblocks = bits.Unsigned() + 1;
  const std::uint32_t heightInMapUnits = bits.Unsigned() + 1;
  const std::uint32_t frameMbsOnly = bits.Bit();
  if (frameMbsOnly == 0) bits.Bit();  // mb_adaptive_frame_field_flag
  bits.Bit();                         // direct_8x8_inference_flag
  std::uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (bits.Bit() != 0) {
    cropLeft = bits.Unsigned();
    cropRight = bits.Unsigned();
    cropTop = bits.Unsigned();
    cropBottom = bits.Unsigned();
  }
  if (widthInMacroblocks > MaxMacroblocksAcross || heightInMapUnits > MaxMacroblocksAcross) return std::nullopt;

  // Planes coded separately are cropped like a picture without chroma, in steps of a single luma
  // sample.
  const std::uint32_t chromaArrayType = separateColourPlanes ? 0 : chromaFormat;
  const std::uint32_t subWidth = chromaArrayType == 1 || chromaArrayType == 2 ? 2 : 1;
  const std::uint32_t subHeight = chromaArrayType == 1 ? 2 : 1;
  const std::int64_t cropUnitX = chromaArrayType == 0 ? 1 : subWidth;
  // Cropping counts in chroma samples, and a set that allows field coding doubles both the unit
  // and the height. For 4:2:0 with frames only, 68 units and a bottom crop of 4 give 68 * 16 - 2 *
  // 4 = 1080; with fields, 34 units and a crop of 2 give 34 * 16 * 2 - 4 * 2 = 1080.
  const std::int64_t cropUnitY = (chromaArrayType == 0 ? 1 : subHeight) * (2 - std::int64_t{frameMbsOnly});
  const std::int64_t width =
      std::int64_t{widthInMacroblocks} * 16 - cropUnitX * (std::int64_t{cropLeft} + std::int64_t{cropRight});
  const std::int64_t height = std::int64_t{heightInMapUnits} * 16 * (2 - std::int64_t{frameMbsOnly}) -
                              cropUnitY * (std::int64_t{cropTop} + std::int64_t{cropBottom});
  // The crop values can be near 2^32, so the sums are kept in 64 bits, and a crop as large as the
  // picture ends here. With at most 1024 macroblocks or map units a side, the casts below cannot
  // overflow.
  if (width <= 0 || height <= 0) return std::nullopt;
  return TAvcPictureSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

}  // namespace

std::optional<TAvcPictureSize> ReadAvcPictureSize(std::span<const std::uint8_t> nalUnit) {
  // The unit must start at its header byte, without a start code. The low five bits hold the type,
  // so 0x67 gives 7 and is accepted.
  if (nalUnit.empty() || (nalUnit[0] & 0x1F) != SequenceParameterSetType) return std::nullopt;
  try {
    TBitReader bits(WithoutEmulationPrevention(nalUnit.subspan(1)));
    return ReadSize(bits);
  } catch (const TSetCutShort&) {
    return std::nullopt;
  }
}
