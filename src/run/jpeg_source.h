// A JPEG source file as the driver wraps it: its bytes unchanged (mapped), or
// for a progressive frame the same coefficients rewritten as a sequential
// stream, with the label that the frame header calls for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "platform/mapped_file.h"
#include "run/jpeg_source_label.h"

struct TJpegSource {
  TJpegSourceLabel label;   // label.refusal not empty: nothing to write
  int width = 0;
  int height = 0;
  std::unique_ptr<TMappedFile> file;       // the source's bytes, when they are written unchanged
  std::vector<std::uint8_t> rewritten;     // the sequential stream, when a progressive one was rewritten
};

// A source whose header cannot be read: the message "JPEG error #<code>", and
// why, in words (where the file ends or stops being JPEG, or libjpeg's own).
class EJpegSourceUnreadable : public Exception {
 public:
  EJpegSourceUnreadable(const std::string& message, std::string reason)
      : Exception(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Maps and inspects the file. Data whose header libjpeg cannot parse raises
// EJpegSourceUnreadable, "JPEG error #<code>" as before; a frame that no DICOM transfer
// syntax carries comes back with label.refusal set. Logs the rewrite of a
// progressive stream (44, "I") or why it was kept as it is (10, "W").
TJpegSource OpenJpegSource(const std::string& fileName, int writeYBRColor);

// The level-10 line of a refused source.
std::string JpegSourceRefusedText(const std::string& fileName, const std::string& refusal);
// The level-10 line that says why a source's header could not be read.
std::string JpegSourceUnreadableText(const std::string& fileName, const std::string& reason);
