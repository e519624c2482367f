/*
 * Hands a still's samples to CharLS for lossless compression into a block allocated once at the
 * encoder's estimate, and turns the library's errors into Exception.
 */
#include "graphics/jpeg_ls_encoder.h"

#include <new>
#include <string>

#include "graphics/still_samples.h"
#include "platform/exception.h"

#if TAVRUNE_JPEG_LS
#include <charls/charls.h>

TJpegLsStream EncodeJpegLsLossless(const TStillSamples& samples) {
  TJpegLsStream stream;
  try {
    charls::jpegls_encoder encoder;
    const charls::frame_info frame{static_cast<std::uint32_t>(samples.Width()),
                                   static_cast<std::uint32_t>(samples.Height()), samples.BitsStored(),
                                   samples.SamplesPerPixel()};
    encoder.frame_info(frame).near_lossless(0);
    // Interleaving needs several components in a scan, so a single one goes with none.
    encoder.interleave_mode(samples.SamplesPerPixel() == 1 ? charls::interleave_mode::none
                                                           : charls::interleave_mode::sample);
    const std::size_t capacity = encoder.estimated_destination_size();
    // Left uninitialised, where a vector's resize would write zeros over the whole estimate;
    // nothrow gives null on failure, which becomes EOutOfMemory.
    stream.bytes_.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!stream.bytes_) throw EOutOfMemory("Out of memory");
    encoder.destination(stream.bytes_.get(), capacity);
    // Size() reports the bytes written, not the capacity.
    stream.size_ = encoder.encode(samples.Data(), samples.Size());
  } catch (const charls::jpegls_error& error) {
    throw Exception(std::string("JPEG-LS compression failed : ") + error.what());
  }
  return stream;
}

#else

TJpegLsStream EncodeJpegLsLossless(const TStillSamples&) {
  throw Exception("JPEG-LS compression is not part of this build");
}

#endif
