#include "run/mpeg_video_headers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/byte_reader.h"
#include "platform/exception.h"

namespace {

constexpr std::uint8_t PictureStartCode = 0x00;
constexpr std::uint8_t SequenceHeaderCode = 0xB3;
constexpr std::uint8_t ExtensionStartCode = 0xB5;
constexpr std::uint8_t ProgramEndCode = 0xB9;
constexpr std::uint8_t PackStartCode = 0xBA;
constexpr std::uint8_t SystemHeaderCode = 0xBB;
constexpr std::uint8_t FirstVideoStream = 0xE0;
constexpr std::uint8_t LastVideoStream = 0xEF;
constexpr std::uint8_t SequenceExtensionId = 1;
constexpr std::uint8_t PictureCodingExtensionId = 8;
constexpr std::uint8_t FramePicture = 3;

// frame_rate_code 1 to 8 as numerator and denominator.
constexpr std::array<std::array<std::int32_t, 2>, 9> FrameRates = {{
    {0, 0}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}}};

// Finds start codes in the video elementary stream, which a program stream
// hands over in pieces: a header may straddle two packets.
class TVideoScanner {
 public:
  void Feed(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    const std::uint8_t* const end = next + bytes.size();
    while (next < end) {
      if (wanted_ > 0 || (window_ & 0x00FFFFFFu) == 0x000001u) {
        Take(*next++);
        continue;
      }
      // Between headers only a start code matters, and none ends before the next
      // 01 byte: the bytes up to it need only pass through the window.
      const auto* one = static_cast<const std::uint8_t*>(std::memchr(next, 0x01, static_cast<std::size_t>(end - next)));
      const std::uint8_t* const stop = one ? one : end;
      for (const std::uint8_t* byte = stop - std::min<std::ptrdiff_t>(stop - next, 4); byte < stop; ++byte)
        window_ = (window_ << 8) | *byte;
      if (!one) return;
      Take(*one);
      next = one + 1;
    }
  }

  std::optional<TVideoFacts> Facts() const {
    if (!sequenceSeen_ || width_ <= 0 || height_ <= 0) return std::nullopt;
    if (frameRateCode_ == 0 || frameRateCode_ >= FrameRates.size()) return std::nullopt;
    // A field picture is half a frame; its pair makes one.
    const std::int64_t frames = pictures_ - fieldPictures_ / 2;
    if (frames <= 0) return std::nullopt;
    const auto& rate = FrameRates[frameRateCode_];
    const double framesPerSecond =
        static_cast<double>(rate[0]) * (rateExtensionN_ + 1) / (static_cast<double>(rate[1]) * (rateExtensionD_ + 1));
    return TVideoFacts{width_, height_, frames, framesPerSecond};
  }

 private:
  void Take(std::uint8_t byte) {
    if (wanted_ > 0) {
      header_[held_++] = byte;
      if (held_ == wanted_) {
        wanted_ = 0;
        ReadHeader();
      }
    }
    window_ = (window_ << 8) | byte;
    if ((window_ & 0xFFFFFF00u) == 0x00000100u) StartCode(byte);
  }

  void StartCode(std::uint8_t code) {
    code_ = code;
    held_ = 0;
    wanted_ = 0;
    if (code == PictureStartCode) {
      ++pictures_;
    } else if (code == SequenceHeaderCode && !sequenceSeen_) {
      wanted_ = 4;
    } else if (code == ExtensionStartCode) {
      wanted_ = 6;
    }
  }

  void ReadHeader() {
    if (code_ == SequenceHeaderCode) {
      width_ = (header_[0] << 4) | (header_[1] >> 4);
      height_ = ((header_[1] & 0x0F) << 8) | header_[2];
      frameRateCode_ = header_[3] & 0x0F;
      sequenceSeen_ = true;
      return;
    }
    const std::uint8_t extensionId = header_[0] >> 4;
    if (extensionId == SequenceExtensionId && sequenceSeen_ && !extensionSeen_) {
      // horizontal_size_extension and vertical_size_extension are the sizes' top two bits.
      width_ |= (((header_[1] & 0x01) << 1) | (header_[2] >> 7)) << 12;
      height_ |= ((header_[2] >> 5) & 0x03) << 12;
      rateExtensionN_ = (header_[5] >> 5) & 0x03;
      rateExtensionD_ = header_[5] & 0x1F;
      extensionSeen_ = true;
    } else if (extensionId == PictureCodingExtensionId) {
      const std::uint8_t structure = header_[2] & 0x03;
      if (structure != FramePicture) ++fieldPictures_;
    }
  }

  std::uint32_t window_ = 0xFFFFFFFFu;
  std::uint8_t code_ = 0;
  std::array<std::uint8_t, 8> header_{};
  std::size_t held_ = 0;
  std::size_t wanted_ = 0;
  bool sequenceSeen_ = false;
  bool extensionSeen_ = false;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t frameRateCode_ = 0;
  std::int32_t rateExtensionN_ = 0;
  std::int32_t rateExtensionD_ = 0;
  std::int64_t pictures_ = 0;
  std::int64_t fieldPictures_ = 0;
};

// Moves the reader to just past the next 00 00 01 and gives the code after it;
// none at the end of the bytes.
std::optional<std::uint8_t> NextStartCode(TByteReader& reader) {
  std::uint32_t window = 0xFFFFFFFFu;
  while (!reader.AtEnd()) {
    window = (window << 8) | reader.ReadU8();
    if ((window & 0xFFFFFF00u) == 0x00000100u) return static_cast<std::uint8_t>(window & 0xFF);
  }
  return std::nullopt;
}

// The payload of a video packet: past the MPEG-2 PES header, or past the
// MPEG-1 packet's stuffing, buffer size and time stamps.
std::span<const std::uint8_t> PacketPayload(TByteReader packet) {
  if (packet.Remaining() >= 3 && (packet.Bytes()[0] & 0xC0) == 0x80) {
    packet.Skip(2);
    packet.Skip(packet.ReadU8());
    return packet.ReadUpTo(packet.Remaining());
  }
  std::uint8_t flags = packet.ReadU8();
  for (int stuffing = 0; flags == 0xFF && stuffing < 16; ++stuffing) flags = packet.ReadU8();
  if ((flags & 0xC0) == 0x40) {
    packet.Skip(1);
    flags = packet.ReadU8();
  }
  if ((flags & 0xF0) == 0x20) packet.Skip(4);
  else if ((flags & 0xF0) == 0x30) packet.Skip(9);
  return packet.ReadUpTo(packet.Remaining());
}

void SkipPackHeader(TByteReader& reader) {
  const std::uint8_t first = reader.ReadU8();
  if ((first & 0xC0) == 0x40) {
    // MPEG-2: ten bytes in all after the start code, the last naming the stuffing.
    reader.Skip(8);
    reader.Skip(reader.ReadU8() & 0x07);
  } else {
    reader.Skip(7);
  }
}

// Hands the video packets of a program stream to the scanner; a broken packet
// ends the reading with what was found before it.
void ScanProgramStream(TByteReader reader, TVideoScanner& scanner) {
  try {
    while (const std::optional<std::uint8_t> code = NextStartCode(reader)) {
      if (*code == ProgramEndCode) break;
      if (*code == PackStartCode) {
        SkipPackHeader(reader);
      } else if (*code >= SystemHeaderCode) {
        const std::size_t length = reader.ReadU16BE();
        const std::size_t present = std::min(length, reader.Remaining());
        TByteReader packet = reader.Sub(present);
        if (*code >= FirstVideoStream && *code <= LastVideoStream && present > 0) scanner.Feed(PacketPayload(packet));
      }
    }
  } catch (const EReadError&) {
  }
}

}  // namespace

std::optional<TVideoFacts> ReadMpegVideoFacts(std::span<const std::uint8_t> bytes) {
  TByteReader reader(bytes);
  const std::optional<std::uint8_t> first = NextStartCode(reader);
  if (!first) return std::nullopt;
  TVideoScanner scanner;
  if (*first == PackStartCode) {
    ScanProgramStream(TByteReader(bytes), scanner);
  } else if (*first == SequenceHeaderCode) {
    scanner.Feed(bytes);
  } else {
    return std::nullopt;
  }
  return scanner.Facts();
}
