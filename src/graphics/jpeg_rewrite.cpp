#include "graphics/jpeg_rewrite.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "graphics/jpeg_error.h"

namespace {

constexpr unsigned int MaxMarkerLength = 0xFFFF;

struct TScanLimit {
  jpeg_progress_mgr base;
};

// Each progressive scan is a pass over the whole coefficient store; a stream of
// endless tiny scans would take without bound.
extern "C" void LimitScans(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* source = reinterpret_cast<j_decompress_ptr>(info);
  if (source->input_scan_number > MaxProgressiveScans) {
    info->err->msg_code = JERR_NOT_COMPILED;
    info->err->error_exit(info);
  }
}

// Sorts libjpeg's warnings: a stream that simply ends early gives "premature end
// of file" and, where a scan is cut, "hit marker"; anything else is damage. Kept
// apart from the error manager's count, which starting the compressor resets.
struct TWarningTally {
  int count = 0;
  bool endedEarly = false;
  bool damaged = false;
};

// The new stream grows in a vector we own. libjpeg's memory destination frees
// and replaces its buffer as it grows but tells the caller only when the stream
// is finished, so after an error the caller's pointer names freed memory.
struct TVectorDestination {
  jpeg_destination_mgr base{};
  std::vector<std::uint8_t> bytes;
};

constexpr std::size_t FirstOutputSize = 64 * 1024;

// Everything the library touches between setjmp and longjmp lives here, reached
// through one pointer that does not change.
struct TRewriteState {
  jpeg_decompress_struct source{};
  jpeg_compress_struct target{};
  TJpegErrorManager error;
  TScanLimit scanLimit{};
  TWarningTally warnings;
  TVectorDestination output;

  ~TRewriteState() {
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
  }
};

TVectorDestination& OutputOf(j_compress_ptr target) {
  return static_cast<TRewriteState*>(target->client_data)->output;
}

// Grows the vector to size and points the library past what it holds already.
// Returns false when the memory cannot be had; nothing may be thrown through
// the library's C frames.
bool GrowOutput(TVectorDestination& output, std::size_t written, std::size_t size) {
  try {
    output.bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  output.base.next_output_byte = output.bytes.data() + written;
  output.base.free_in_buffer = size - written;
  return true;
}

extern "C" void StartOutput(j_compress_ptr target) {
  TVectorDestination& output = OutputOf(target);
  if (!GrowOutput(output, 0, FirstOutputSize)) ERREXIT1(target, JERR_OUT_OF_MEMORY, 10);
}

// Called when the vector is full.
extern "C" boolean GrowFullOutput(j_compress_ptr target) {
  TVectorDestination& output = OutputOf(target);
  const std::size_t written = output.bytes.size();
  if (written >= static_cast<std::size_t>(MaxRewriteMemory) || !GrowOutput(output, written, written * 2))
    ERREXIT1(target, JERR_OUT_OF_MEMORY, 10);
  return TRUE;
}

extern "C" void EndOutput(j_compress_ptr target) {
  TVectorDestination& output = OutputOf(target);
  output.bytes.resize(output.bytes.size() - output.base.free_in_buffer);
}

void WriteToVector(TRewriteState& state) {
  state.output.base.init_destination = StartOutput;
  state.output.base.empty_output_buffer = GrowFullOutput;
  state.output.base.term_destination = EndOutput;
  state.target.dest = &state.output.base;
}

extern "C" void TallyWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* state = static_cast<TRewriteState*>(info->client_data);
  ++info->err->num_warnings;
  ++state->warnings.count;
  if (info->err->msg_code == JWRN_JPEG_EOF)
    state->warnings.endedEarly = true;
  else if (info->err->msg_code != JWRN_HIT_MARKER)
    state->warnings.damaged = true;
}

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* text, std::size_t length) {
  return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

// The library writes the colour marker of the new stream itself.
bool IsColourMarker(const jpeg_saved_marker_ptr marker) {
  return (marker->marker == JPEG_APP0 && StartsWith(marker, "JFIF\0", 5)) ||
         (marker->marker == JPEG_APP0 + 14 && StartsWith(marker, "Adobe", 5));
}

void KeepMarkers(j_decompress_ptr source) {
  jpeg_save_markers(source, JPEG_COM, MaxMarkerLength);
  for (int index = 0; index < 16; ++index) jpeg_save_markers(source, JPEG_APP0 + index, MaxMarkerLength);
}

void WriteKeptMarkers(j_decompress_ptr source, j_compress_ptr target) {
  for (jpeg_saved_marker_ptr marker = source->marker_list; marker != nullptr; marker = marker->next) {
    if (IsColourMarker(marker)) continue;
    jpeg_write_marker(target, marker->marker, marker->data, marker->data_length);
  }
}

TRewriteResult Verdict(const TRewriteState& state) {
  if (state.warnings.count == 0) return TRewriteResult::Rewritten;
  if (state.warnings.endedEarly && !state.warnings.damaged) return TRewriteResult::RewrittenFromCutStream;
  return TRewriteResult::NotRewritten;
}

TRewriteResult Rewrite(TRewriteState& state, std::span<const std::uint8_t> progressive) {
  j_decompress_ptr source = &state.source;
  j_compress_ptr target = &state.target;
  jpeg_create_decompress(source);
  jpeg_create_compress(target);
  source->client_data = &state;
  target->client_data = &state;
  source->mem->max_memory_to_use = MaxRewriteMemory;
  target->mem->max_memory_to_use = MaxRewriteMemory;
  state.scanLimit.base.progress_monitor = LimitScans;
  source->progress = &state.scanLimit.base;
  jpeg_mem_src(source, progressive.data(), static_cast<unsigned long>(progressive.size()));
  KeepMarkers(source);
  jpeg_read_header(source, TRUE);
  if (!source->progressive_mode || source->data_precision != 8) return TRewriteResult::NotRewritten;
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(source);
  if (Verdict(state) == TRewriteResult::NotRewritten) return TRewriteResult::NotRewritten;
  jpeg_copy_critical_parameters(source, target);
  target->optimize_coding = TRUE;
  WriteToVector(state);
  jpeg_write_coefficients(target, coefficients);
  WriteKeptMarkers(source, target);
  jpeg_finish_compress(target);
  jpeg_finish_decompress(source);
  return Verdict(state);
}

}  // namespace

TRewriteResult RewriteProgressiveAsSequential(std::span<const std::uint8_t> progressive,
                                              std::vector<std::uint8_t>& sequential) {
  auto state = std::make_unique<TRewriteState>();
  InstallErrorManager(state->error);
  state->error.base.emit_message = TallyWarning;
  state->source.err = &state->error.base;
  state->target.err = &state->error.base;
  if (setjmp(state->error.jump)) return TRewriteResult::NotRewritten;
  const TRewriteResult result = Rewrite(*state, progressive);
  if (result == TRewriteResult::NotRewritten) return result;
  sequential = std::move(state->output.bytes);
  return result;
}
