/*
 * Turns the pixel data of a DICOM file into a small JPEG, or into a reason why there is none.
 * MakeThumbnail picks a decoder by transfer syntax; JPEG, JPEG-LS and native data all end as a
 * TBgrPicture, 3 bytes a pixel without padding. JPEG-LS is decoded first and then handed to
 * NativePicture as if it were native data. Reduced averages the picture down to the thumbnail's
 * size and Compressed encodes it. The decoders return false and set the reason on failure, and an
 * exception from the encoder becomes a reason too.
 */
#include "report/thumbnail.h"

#include <algorithm>
#include <string_view>

#include "dicom/dicom_uids.h"
#include "graphics/jpeg_image.h"
#include "graphics/jpeg_ls_decode.h"
#include "graphics/jpeg_scaled_decode.h"
#include "platform/stream.h"

namespace {

constexpr std::string_view JpegTransferSyntaxes[] = {JpegBaselineTransferSyntaxUid, JpegExtendedTransferSyntaxUid};
constexpr std::string_view NativeTransferSyntaxes[] = {ImplicitVrLittleEndianTransferSyntaxUid,
                                                       ExplicitVrLittleEndianTransferSyntaxUid};

bool Among(std::string_view value, std::span<const std::string_view> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The size that fits within ThumbnailSide on both sides, keeping the shape.
void FitWithin(int width, int height, int& fitWidth, int& fitHeight) {
  // A picture that already fits keeps its size and is never enlarged.
  const int longer = std::max(width, height);
  if (longer <= ThumbnailSide) {
    fitWidth = width;
    fitHeight = height;
    return;
  }
  // 4000 by 3000 gives 256 by 192. The product is taken in 64 bits because a large side times 256
  // can pass the range of int. A very long strip such as 5000 by 10 would round to height 0, so at
  // least 1 is kept.
  fitWidth = std::max(1, int(std::int64_t(width) * ThumbnailSide / longer));
  fitHeight = std::max(1, int(std::int64_t(height) * ThumbnailSide / longer));
}

// Averages each box of the picture into one pixel of the fitted size.
TBgrPicture Reduced(const TBgrPicture& picture) {
  TBgrPicture small;
  FitWithin(picture.width, picture.height, small.width, small.height);
  if (small.width == picture.width && small.height == picture.height) return picture;
  small.bgr.assign(std::size_t(small.width) * small.height * 3, 0);
  // One row of the small picture is summed at a time, so these hold a single row and are cleared
  // for each. Even for the largest native picture a box holds about 262,144 pixels, whose sum at
  // 255 each is far below the 32-bit limit.
  std::vector<std::uint32_t> sums(std::size_t(small.width) * 3);
  std::vector<std::uint32_t> counts(small.width);
  for (int y = 0; y < small.height; ++y) {
    // Each band ends where the next begins, so no source row is missed or used twice: 1000 rows
    // brought to 256 give rows 0 to 2, then 3 to 6.
    const int top = int(std::int64_t(y) * picture.height / small.height);
    const int bottom = std::max(top + 1, int(std::int64_t(y + 1) * picture.height / small.height));
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int row = top; row < bottom; ++row) {
      const std::uint8_t* source = picture.bgr.data() + std::size_t(row) * picture.width * 3;
      for (int x = 0; x < picture.width; ++x) {
        // The boxes differ in width, which is why pixels are counted per column: from 1000 columns
        // to 256, columns 0 to 3 fall into the first box and column 4 starts the second.
        const int column = int(std::int64_t(x) * small.width / picture.width);
        for (int sample = 0; sample < 3; ++sample) sums[std::size_t(column) * 3 + sample] += source[x * 3 + sample];
        ++counts[column];
      }
    }
    std::uint8_t* target = small.bgr.data() + std::size_t(y) * small.width * 3;
    for (int x = 0; x < small.width; ++x)
      for (int sample = 0; sample < 3; ++sample)
        target[x * 3 + sample] = std::uint8_t(sums[std::size_t(x) * 3 + sample] / std::max<std::uint32_t>(1, counts[x]));
  }
  return small;
}

// One stored sample brought to 8 bits: signed values shifted up, deep ones
// shifted down by their stored bits.
int EightBits(const TDicomFacts& facts, const std::uint8_t* sample) {
  // Two-byte samples are read low byte first, as both accepted native transfer syntaxes store
  // them.
  int value = facts.bitsAllocated == 16 ? sample[0] | sample[1] << 8 : sample[0];
  // A stated depth of 0 or above the allocated bits is brought into range, so the shifts below
  // stay valid.
  const int bits = std::clamp(facts.bitsStored, 1, facts.bitsAllocated);
  value &= (1 << bits) - 1;
  // Flipping the sign bit moves the signed range to start at 0 and keeps its order: with 12 bits,
  // -2048 becomes 0, -1 becomes 2047 and 2047 becomes 4095, which then shift down to 0, 127 and
  // 255.
  if (facts.pixelRepresentation == 1) value ^= 1 << (bits - 1);
  return bits > 8 ? value >> (bits - 8) : value << (8 - bits);
}

// Pictures larger than this are not decoded whole for a thumbnail.
constexpr std::uint64_t LargestDecodedPixels = std::uint64_t{64} << 20;

// Expands native samples to 8-bit BGR. The checks must come first and in this order: the layout,
// then the pixel count, which limits the memory taken and keeps the later products small, then the
// length of the data.
bool NativePicture(const TDicomFacts& facts, TBgrPicture& picture, std::string& reason) {
  const int samples = facts.samplesPerPixel;
  if ((facts.bitsAllocated != 8 && facts.bitsAllocated != 16) || (samples != 1 && samples != 3)) {
    reason = "native pixel data of " + std::to_string(facts.bitsAllocated) + " bits, " + std::to_string(samples) +
             " samples is not shown";
    return false;
  }
  const std::size_t sampleBytes = facts.bitsAllocated / 8;
  const std::size_t pixels = std::size_t(facts.rows) * facts.columns;
  if (pixels > LargestDecodedPixels) {
    reason = "the picture is too large to show";
    return false;
  }
  // Zero rows or columns also end here. Data longer than one picture is accepted and only its
  // first rows times columns pixels are read, which gives the first frame.
  if (facts.rows <= 0 || facts.columns <= 0 || facts.nativePixels.size() < pixels * samples * sampleBytes) {
    reason = "the pixel data is shorter than the picture it states";
    return false;
  }
  picture.width = facts.columns;
  picture.height = facts.rows;
  picture.bgr.resize(pixels * 3);
  // In MONOCHROME1 the lowest value is white, so the values are turned round for display.
  const bool inverted = facts.photometric == "MONOCHROME1";
  const std::uint8_t* data = facts.nativePixels.data();
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    for (int sample = 0; sample < 3; ++sample) {
      // A grey picture repeats its one sample in all three channels.
      const int from = samples == 1 ? 0 : sample;
      // Planar data holds one whole plane after another, the rest keeps a pixel's samples
      // together. With 100 pixels, sample 2 of pixel 5 is at 2 * 100 + 5 = 205 when planar and at
      // 5 * 3 + 2 = 17 otherwise.
      const std::size_t index = facts.planarConfiguration == 1 && samples == 3 ? from * pixels + pixel
                                                                              : pixel * samples + from;
      int value = EightBits(facts, data + index * sampleBytes);
      if (inverted) value = 255 - value;
      // The samples are stored in reverse, so RGB input becomes BGR.
      picture.bgr[pixel * 3 + (2 - sample)] = std::uint8_t(value);
    }
  }
  return true;
}

std::vector<std::uint8_t> JoinedFragments(const TDicomFacts& facts) {
  std::vector<std::uint8_t> joined;
  for (const auto& fragment : facts.fragments) joined.insert(joined.end(), fragment.begin(), fragment.end());
  return joined;
}

bool JpegPicture(const TDicomFacts& facts, TBgrPicture& picture, std::string& reason) {
  // Declared outside the branch because stream only views the bytes: the joined copy must live
  // until the decoder returns. A single fragment is viewed in place without a copy.
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> stream;
  if (facts.fragments.size() == 1) {
    stream = facts.fragments.front();
  } else {
    joined = JoinedFragments(facts);
    stream = joined;
  }
  return DecodeJpegScaled(stream, ThumbnailSide, picture, reason);
}

// The stream decoded whole, then taken as native samples of its own layout.
bool JpegLsPicture(const TDicomFacts& facts, TBgrPicture& picture, std::string& reason) {
  const std::vector<std::uint8_t> stream = JoinedFragments(facts);
  TJpegLsPicture decoded;
  if (!DecodeJpegLs(stream, LargestDecodedPixels, decoded, reason)) return false;
  // The copy keeps what the stream does not state, such as the photometric interpretation, so
  // MONOCHROME1 is still inverted. Size and layout come from the decoded stream and not from the
  // file's own fields.
  TDicomFacts native = facts;
  native.rows = decoded.height;
  native.columns = decoded.width;
  native.samplesPerPixel = decoded.components;
  // Samples deeper than 8 bits take two bytes each: a 12-bit stream is read as 16 allocated and 12
  // stored bits.
  native.bitsAllocated = decoded.bitsPerSample > 8 ? 16 : 8;
  native.bitsStored = decoded.bitsPerSample;
  native.planarConfiguration = decoded.planar ? 1 : 0;
  native.pixelRepresentation = 0;
  native.nativePixels = decoded.samples;
  native.encapsulated = false;
  return NativePicture(native, picture, reason);
}

// The encoder asks for its rows through the callback, which points into the picture, so the
// picture must outlive the call.
std::vector<std::uint8_t> Compressed(const TBgrPicture& picture) {
  TMemoryStream stream;
  TJPEGImage().Compress(picture.width, picture.height, 3,
                        [&](int y) { return picture.bgr.data() + std::size_t(y) * picture.width * 3; }, stream);
  return stream.Release();
}

}  // namespace

// When the jpeg comes back empty, width and height stay 0 and the reason tells why. Encapsulation
// must agree with the transfer syntax: a JPEG file without fragments, or native data marked as
// encapsulated, falls through to the last branch.
TThumbnail MakeThumbnail(const TDicomFacts& facts) {
  TThumbnail thumbnail;
  TBgrPicture picture;
  bool decoded = false;
  if (Among(facts.transferSyntaxUid, JpegTransferSyntaxes) && facts.encapsulated && !facts.fragments.empty()) {
    decoded = JpegPicture(facts, picture, thumbnail.reason);
  } else if (facts.transferSyntaxUid == JpegLsLosslessTransferSyntaxUid && facts.encapsulated &&
             !facts.fragments.empty()) {
    decoded = JpegLsPicture(facts, picture, thumbnail.reason);
  } else if (Among(facts.transferSyntaxUid, NativeTransferSyntaxes) && !facts.encapsulated) {
    decoded = NativePicture(facts, picture, thumbnail.reason);
  } else {
    thumbnail.reason = "pixel data in transfer syntax " + facts.transferSyntaxUid + " is not shown";
  }
  if (!decoded) return thumbnail;
  const TBgrPicture small = Reduced(picture);
  // An encoding failure costs only this thumbnail: the error's text becomes the reason and the
  // exception goes no further.
  try {
    thumbnail.jpeg = Compressed(small);
  } catch (const Exception& error) {
    thumbnail.reason = error.what();
    return thumbnail;
  }
  thumbnail.width = small.width;
  thumbnail.height = small.height;
  return thumbnail;
}
