/*
 * Opens a JPEG file and settles which bytes will be written and how the record describes them. The
 * file is mapped, mended if its markers need it, checked by libjpeg where that library reads the
 * frame type, labelled, and rewritten as sequential when it is progressive. The result holds
 * either the mapping or a rewritten buffer; a span follows whichever is current, so each
 * replacement has to keep that span valid or stop using it.
 */
#include "run/jpeg_source.h"

#include <span>

#include "graphics/jpeg_image.h"
#include "graphics/jpeg_mend.h"
#include "graphics/jpeg_rewrite.h"
#include "run/jpeg_header_problem.h"
#include "util/define_types.h"

namespace {

namespace Lines {
inline std::string Rewritten(std::size_t before, std::size_t after) {
  return "Progressive JPEG rewritten as sequential : " + std::to_string(before) + " -> " + std::to_string(after) +
         " bytes";
}
inline std::string CutProgressive(const std::string& fileName) {
  return "Progressive JPEG(" + fileName + ") ends before its last scan; rewritten as sequential with what it holds";
}
inline std::string Mended(const std::string& fileName, const std::string& change) {
  return "JPEG source(" + fileName + ") mended : " + change;
}
inline std::string KeptProgressive(const std::string& fileName) {
  return "Progressive JPEG(" + fileName + ") cannot be rewritten as sequential; written as it is with transfer syntax " +
         JpegFullProgressionTransferSyntaxUid;
}
}  // namespace Lines

// libjpeg checks the tables and markers of the frames it reads itself (8-bit
// sequential and progressive) and names what is wrong, as it always did.
bool LibjpegReadsFrame(const TJpegFrame& frame) {
  return !frame.found || (frame.precision == 8 && frame.marker >= SofBaseline && frame.marker <= SofProgressive);
}

void RewriteProgressive(TJpegSource& source, std::span<const std::uint8_t> bytes, const std::string& fileName,
                        int writeYBRColor) {
  std::vector<std::uint8_t> sequential;
  const TRewriteResult result = RewriteProgressiveAsSequential(bytes, sequential);
  if (result != TRewriteResult::NotRewritten) {
    // The new stream is inspected again and must turn out acceptable and sequential before it
    // replaces the source. Otherwise the source keeps its bytes and progressive label, and a
    // warning is logged.
    TJpegSourceLabel label = LabelJpegFrame(InspectJpegFrame(sequential), writeYBRColor);
    if (label.refusal.empty() && !label.progressive) {
      if (result == TRewriteResult::RewrittenFromCutStream) WriteLog(10, "W", Lines::CutProgressive(fileName));
      WriteLog(44, "I", Lines::Rewritten(bytes.size(), sequential.size()));
      source.label = label;
      // The span may view this very buffer, if the source was mended, or the mapping dropped next.
      // It must not be read after this point.
      source.rewritten = std::move(sequential);
      source.file.reset();
      return;
    }
  }
  WriteLog(10, "W", Lines::KeptProgressive(fileName));
}

// Decoders stop on bytes outside any segment, on a segment length that falls
// short and on a scan without its end; such a stream is written mended, its
// coded data unchanged, and each change logged.
void MendSource(TJpegSource& source, std::span<const std::uint8_t>& bytes, const std::string& fileName) {
  // A cut progressive stream is the rewrite's to close.
  const bool progressive = InspectJpegFrame(bytes).marker == SofProgressive;
  TJpegMend mend = MendJpegStream(bytes, !progressive);
  if (mend.mended.empty()) return;
  for (const std::string& change : mend.changes) WriteLog(10, "W", Lines::Mended(fileName, change));
  source.rewritten = std::move(mend.mended);
  source.file.reset();
  // The mapping the span viewed is gone, so it is pointed at the mended copy, which the caller
  // goes on to inspect.
  bytes = source.rewritten;
}

}  // namespace

std::string JpegSourceUnreadableText(const std::string& fileName, const std::string& reason) {
  return "JPEG source(" + fileName + ") not readable : " + reason;
}

std::string JpegSourceRefusedText(const std::string& fileName, const std::string& refusal) {
  return "JPEG source(" + fileName + ") not supported : " + refusal;
}

TJpegSource OpenJpegSource(const std::string& fileName, int writeYBRColor) {
  TJpegSource source;
  source.file = std::make_unique<TMappedFile>(fileName);
  std::span<const std::uint8_t> bytes(source.file->Data(), source.file->Size());
  // Mending comes first, so the frame, the libjpeg check and the label all describe the bytes that
  // will be used.
  MendSource(source, bytes, fileName);
  TJpegFrame frame = InspectJpegFrame(bytes);
  if (LibjpegReadsFrame(frame)) {
    try {
      TJPEGImage().ParseHeader(bytes.data(), bytes.size());
    } catch (const EJpegError& error) {
      // The walk gives a concrete place in the file where it can. When it finds the markers in
      // order, the fault lies in their contents, and the library's own text is used.
      const std::string problem = JpegHeaderProblem(bytes);
      throw EJpegSourceUnreadable(error.what(), problem.empty() ? error.LibraryText() : problem);
    }
  }
  source.label = LabelJpegFrame(frame, writeYBRColor);
  // Taken from the source's own frame header; a rewrite to sequential leaves these two as they
  // are.
  source.width = frame.width;
  source.height = frame.height;
  if (source.label.refusal.empty() && source.label.progressive) RewriteProgressive(source, bytes, fileName, writeYBRColor);
  return source;
}
