// A JPEG source file as the driver wraps it: its bytes unchanged (mapped), or
// for a progressive frame the same coefficients rewritten as a sequential
// stream, with the label that the frame header calls for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mapped_file.h"
#include "run/jpeg_source_label.h"

struct TJpegSource {
  TJpegSourceLabel label;   // label.refusal not empty: nothing to write
  int width = 0;
  int height = 0;
  std::unique_ptr<TMappedFile> file;       // the source's bytes, when they are written unchanged
  std::vector<std::uint8_t> rewritten;     // the sequential stream, when a progressive one was rewritten
};

// Maps and inspects the file. Data whose header libjpeg cannot parse raises
// Exception "JPEG error #<code>", as before; a frame that no DICOM transfer
// syntax carries comes back with label.refusal set. Logs the rewrite of a
// progressive stream (44, "I") or why it was kept as it is (10, "W").
TJpegSource OpenJpegSource(const std::string& fileName, int writeYBRColor);

// The level-10 line of a refused source.
std::string JpegSourceRefusedText(const std::string& fileName, const std::string& refusal);
