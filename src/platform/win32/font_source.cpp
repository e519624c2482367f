// The executable carries one font as a resource (DejaVu Sans, as on Linux), so the
// diagnostic picture looks the same everywhere and needs no installed font.
#include "platform/font_source.h"

#include <windows.h>

bool FindFontSource(const std::string&, TFontSource& source) {
  source = {};
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, "TAVRUNE_FONT", MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (resource == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  if (loaded == nullptr) return false;
  // A resource stays mapped for the life of the module.
  source.data = static_cast<const unsigned char*>(LockResource(loaded));
  source.size = SizeofResource(module, resource);
  return source.data != nullptr && source.size > 0;
}
