// fontconfig picks the file for a font name; DejaVu Sans stands in when it finds
// nothing.
#include "platform/font_source.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

namespace {

constexpr const char* FallbackFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Asks fontconfig for the closest match, so a name that is not installed can still yield another
// font's file. The configuration is loaded and destroyed within each call.
bool MatchFontFile(const std::string& name, TFontSource& source) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  bool found = false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern != nullptr) {
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by them.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
      FcChar8* path = nullptr;
      // The path belongs to match and is valid only until that pattern is destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        source.file = reinterpret_cast<const char*>(path);
        // Selects the face in a file that holds several; without an index the first is used.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &source.index) != FcResultMatch) source.index = 0;
        found = true;
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return found;
}

}  // namespace

bool FindFontSource(const std::string& name, TFontSource& source) {
  source = {};
  if (MatchFontFile(name, source)) return true;
  // When this returns false, source still names the fallback file, so callers must check the
  // result.
  source = {};
  source.file = FallbackFontFile;
  struct stat status {};
  return stat(FallbackFontFile, &status) == 0;
}
