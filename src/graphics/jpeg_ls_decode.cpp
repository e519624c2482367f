/*
 * Decodes a JPEG-LS stream with CharLS, checking the header's pixel count before memory for the
 * samples is taken, and turns the decoder's exceptions into false with a reason.
 */
#include "graphics/jpeg_ls_decode.h"

#include <new>

#if TAVRUNE_JPEG_LS
#include <charls/charls.h>

bool DecodeJpegLs(std::span<const std::uint8_t> bytes, std::uint64_t largestPixels, TJpegLsPicture& picture,
                  std::string& reason) {
  try {
    charls::jpegls_decoder decoder;
    decoder.source(bytes.data(), bytes.size());
    decoder.read_header();
    const charls::frame_info frame = decoder.frame_info();
    // Widened before multiplying: 70000 by 70000 is 4,900,000,000, which would wrap to 605,032,704
    // in 32 bits.
    if (std::uint64_t(frame.width) * frame.height > largestPixels) {
      reason = "the picture is too large to show";
      return false;
    }
    picture.width = int(frame.width);
    picture.height = int(frame.height);
    picture.components = frame.component_count;
    picture.bitsPerSample = frame.bits_per_sample;
    // A single component has nothing to separate, so it never counts as planar, whatever mode the
    // stream gives.
    picture.planar = frame.component_count > 1 && decoder.interleave_mode() == charls::interleave_mode::none;
    picture.samples.resize(decoder.destination_size());
    decoder.decode(picture.samples.data(), picture.samples.size());
    return true;
  } catch (const charls::jpegls_error& error) {
    reason = error.what();
  } catch (const std::bad_alloc&) {
    reason = "no memory for the picture";
  }
  return false;
}

#else

bool DecodeJpegLs(std::span<const std::uint8_t>, std::uint64_t, TJpegLsPicture&, std::string& reason) {
  reason = "JPEG-LS decoding is not part of this build";
  return false;
}

#endif
