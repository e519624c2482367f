// Where the glyphs of a font come from: a font file of the system, or font bytes
// that stay in memory for the whole run.
#pragma once

#include <cstddef>
#include <string>

struct TFontSource {
  std::string file;
  int index = 0;  // face within the file
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Finds the face for a font name, or the system's fallback face; false when none.
bool FindFontSource(const std::string& name, TFontSource& source);
