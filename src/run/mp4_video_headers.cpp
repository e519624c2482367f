#include "run/mp4_video_headers.h"

#include <algorithm>
#include <string_view>

#include "platform/byte_reader.h"
#include "platform/exception.h"
#include "platform/platform_messages.h"
#include "run/avc_parameter_set.h"

namespace {

constexpr std::size_t BoxHeaderSize = 8;
// Fields of a visual sample entry in front of its width (ISO/IEC 14496-12 12.1.3).
constexpr std::size_t VisualEntryFieldsBeforeWidth = 24;
// The whole visual sample entry in front of its child boxes.
constexpr std::size_t VisualEntrySize = 78;
constexpr std::size_t AvcConfigurationFieldsBeforeSets = 5;

struct TBox {
  std::string_view type;
  TByteReader content;
};

// The next box of the reader, its content confined to it; a size past the end
// of its parent raises EReadError.
TBox ReadBox(TByteReader& reader) {
  const std::uint64_t size32 = reader.ReadU32BE();
  const auto typeBytes = reader.ReadBytes(4);
  std::uint64_t size = size32;
  std::size_t header = BoxHeaderSize;
  if (size32 == 1) {
    size = (std::uint64_t{reader.ReadU32BE()} << 32) | reader.ReadU32BE();
    header += 8;
  } else if (size32 == 0) {
    size = header + reader.Remaining();
  }
  if (size < header || size - header > reader.Remaining()) throw EReadError(PlatformMessages::StreamReadErrorText);
  return {std::string_view(reinterpret_cast<const char*>(typeBytes.data()), 4),
          reader.Sub(static_cast<std::size_t>(size - header))};
}

// The first child box of the given type; none when there is none.
std::optional<TByteReader> FindChild(TByteReader parent, std::string_view type) {
  while (parent.Remaining() >= BoxHeaderSize) {
    TBox box = ReadBox(parent);
    if (box.type == type) return box.content;
  }
  return std::nullopt;
}

TByteReader RequireChild(const TByteReader& parent, std::string_view type) {
  std::optional<TByteReader> child = FindChild(parent, type);
  if (!child) throw EReadError(PlatformMessages::StreamReadErrorText);
  return *child;
}

bool IsVideoTrack(const TByteReader& media) {
  std::optional<TByteReader> handler = FindChild(media, "hdlr");
  if (!handler) return false;
  handler->Skip(8);  // version, flags, pre_defined
  const auto handlerType = handler->ReadBytes(4);
  return std::string_view(reinterpret_cast<const char*>(handlerType.data()), 4) == "vide";
}

std::uint32_t ReadTimeScale(TByteReader header) {
  const std::uint8_t version = header.ReadU8();
  header.Skip(3);
  header.Skip(version == 1 ? 16 : 8);  // creation and modification times
  return header.ReadU32BE();
}

std::uint32_t ReadSampleCount(TByteReader sizes) {
  sizes.Skip(8);  // version, flags, sample_size
  return sizes.ReadU32BE();
}

// The sum of the sample durations in time-scale units, and the samples they cover.
struct TDurations {
  std::uint64_t total = 0;
  std::uint64_t samples = 0;
};

TDurations ReadDurations(TByteReader times) {
  times.Skip(4);
  const std::uint32_t entries = times.ReadU32BE();
  TDurations durations;
  for (std::uint32_t entry = 0; entry < entries; ++entry) {
    const std::uint64_t count = times.ReadU32BE();
    const std::uint64_t delta = times.ReadU32BE();
    durations.samples += count;
    durations.total += count * delta;
  }
  return durations;
}

// The picture size of the first sample entry: from the avcC box's first
// sequence parameter set when there is one that reads, else the entry's own.
std::optional<TAvcPictureSize> ReadPictureSize(TByteReader descriptions) {
  descriptions.Skip(4);
  if (descriptions.ReadU32BE() == 0) return std::nullopt;
  TBox entry = ReadBox(descriptions);
  TByteReader fields = entry.content.Slice(0, std::min(entry.content.Size(), VisualEntrySize));
  fields.Skip(VisualEntryFieldsBeforeWidth);
  TAvcPictureSize size{fields.ReadU16BE(), fields.ReadU16BE()};
  if (entry.content.Size() > VisualEntrySize) {
    TByteReader children = entry.content.Slice(VisualEntrySize, entry.content.Size() - VisualEntrySize);
    if (std::optional<TByteReader> configuration = FindChild(children, "avcC")) {
      configuration->Skip(AvcConfigurationFieldsBeforeSets);
      if ((configuration->ReadU8() & 0x1F) > 0) {
        const std::uint16_t length = configuration->ReadU16BE();
        if (std::optional<TAvcPictureSize> coded = ReadAvcPictureSize(configuration->ReadBytes(length))) size = *coded;
      }
    }
  }
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  return size;
}

std::optional<TVideoFacts> ReadTrack(const TByteReader& track) {
  const TByteReader media = RequireChild(track, "mdia");
  if (!IsVideoTrack(media)) return std::nullopt;
  const std::uint32_t timeScale = ReadTimeScale(RequireChild(media, "mdhd"));
  const TByteReader sampleTable = RequireChild(RequireChild(media, "minf"), "stbl");
  const std::uint32_t samples = ReadSampleCount(RequireChild(sampleTable, "stsz"));
  const TDurations durations = ReadDurations(RequireChild(sampleTable, "stts"));
  const std::optional<TAvcPictureSize> size = ReadPictureSize(RequireChild(sampleTable, "stsd"));
  if (!size || samples == 0 || timeScale == 0 || durations.total == 0 || durations.samples == 0) return std::nullopt;
  const double secondsPerSample = static_cast<double>(durations.total) / durations.samples / timeScale;
  return TVideoFacts{size->width, size->height, samples, 1.0 / secondsPerSample};
}

}  // namespace

std::optional<TVideoFacts> ReadMp4VideoFacts(std::span<const std::uint8_t> bytes) {
  try {
    const std::optional<TByteReader> movie = FindChild(TByteReader(bytes), "moov");
    if (!movie) return std::nullopt;
    TByteReader boxes = *movie;
    while (boxes.Remaining() >= BoxHeaderSize) {
      TBox box = ReadBox(boxes);
      if (box.type != "trak") continue;
      if (std::optional<TVideoFacts> facts = ReadTrack(box.content)) return facts;
    }
  } catch (const EReadError&) {
  }
  return std::nullopt;
}
