/*
 * Turns text into glyph positions and pixel coverage with FreeType. Measuring and rendering share
 * one walk, WalkText, which locks the process-wide engine, sizes the face, decodes the text and
 * moves a pen from glyph to glyph. They differ in the load flags and in what is done at each
 * glyph, so both place the pen by the same rules. Faces are opened on first use and kept by name.
 */
#include "graphics/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/font_source.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int MinPoints = 1;
constexpr int MaxPoints = 1000;
constexpr int DotsPerInch = 96;

std::u32string DecodeText(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::u32string decoded;
  for (std::size_t at = 0; at < size;) {
    unsigned char lead = bytes[at];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    bool valid = extra >= 0 && at + extra < size;
    // The mask keeps the payload bits of the lead byte: C3 A9 has one extra byte, so 0xC3 & 0x1F
    // is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t code = valid ? (extra == 0 ? lead : lead & (0x3F >> extra)) : 0;
    for (int index = 1; valid && index <= extra; ++index) {
      unsigned char next = bytes[at + index];
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // One bad sequence anywhere discards what was decoded so far, so a text is never read half one
    // way and half the other.
    if (!valid) return std::u32string(bytes, bytes + size);  // not UTF-8: one character per byte
    decoded.push_back(code);
    at += static_cast<std::size_t>(extra) + 1;
  }
  return decoded;
}

// One FreeType library and one face per font name for the process; the engine
// is never destroyed, so drawing during shutdown stays safe.
class TFontEngine {
 public:
  static TFontEngine& Instance() {
    static TFontEngine* engine = new TFontEngine();
    return *engine;
  }

  // Locks the engine and gives the face sized for the font, or null.
  FT_Face SizedFace(const TFont& font) {
    if (font.Size < MinPoints || font.Size > MaxPoints || library_ == nullptr) return nullptr;
    FT_Face face = FaceFor(font.Name);
    if (face == nullptr) return nullptr;
    // Set on every call because fonts of different sizes share a face. FreeType takes 1/64 points:
    // size 10 is passed as 640 and gives about 13.3 pixels per em at 96 dots per inch.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(font.Size) * 64, DotsPerInch, DotsPerInch) != 0)
      return nullptr;
    return face;
  }

  // SizedFace does not take this lock itself; WalkText holds it from sizing the face until the
  // last glyph has been visited, since the size and the glyph slot belong to the shared face.
  std::mutex& Lock() { return mutex_; }

 private:
  TFontEngine() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }

  FT_Face FaceFor(const std::string& name) {
    auto found = faces_.find(name);
    if (found != faces_.end()) return found->second;
    FT_Face face = OpenFace(name);
    if (face != nullptr && !FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      face = nullptr;
    }
    // A null is stored too, so a name that failed is not looked up again.
    faces_[name] = face;
    return face;
  }

  FT_Face OpenFace(const std::string& name) {
    TFontSource source;
    if (!FindFontSource(name, source)) return nullptr;
    FT_Face face = nullptr;
    // FreeType does not copy a font given from memory, so source.data must stay valid as long as
    // the cached face.
    FT_Error error = source.data != nullptr
                         ? FT_New_Memory_Face(library_, source.data, static_cast<FT_Long>(source.size), source.index, &face)
                         : FT_New_Face(library_, source.file.c_str(), source.index, &face);
    return error == 0 ? face : nullptr;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

// Walks the glyphs of a text: calls visit(glyph slot, pen x) after loading each
// glyph with the given flags, and gives the extent.
template <typename TVisit>
bool WalkText(const TFont& font, const std::string& text, FT_Int32 loadFlags, TTextExtent& extent, TVisit visit) {
  TFontEngine& engine = TFontEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  FT_Face face = engine.SizedFace(font);
  if (face == nullptr) return false;
  // Hinted metrics are whole pixels already; the shift drops the 26.6 fraction.
  extent.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  // The descender is negative below the baseline, hence the sign change; adding 63 rounds up, so
  // -200 gives 263 >> 6 = 4 pixels.
  int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  extent.height = extent.ascent + descent;
  long penX = 0;
  for (char32_t code : DecodeText(text)) {
    if (FT_Load_Char(face, code, loadFlags) != 0) continue;
    visit(face->glyph, penX, extent.ascent);
    // Adding 32, half a pixel, rounds the advance to the nearest pixel: 500 gives 532 >> 6 = 8.
    penX += (face->glyph->advance.x + 32) >> 6;
    if (penX > 1000000) break;
  }
  extent.width = static_cast<int>(penX);
  return true;
}

}  // namespace

TTextExtent MeasureText(const TFont& font, const std::string& text) {
  TTextExtent extent;
  if (!WalkText(font, text, FT_LOAD_DEFAULT, extent, [](FT_GlyphSlot, long, int) {})) return {};
  return extent;
}

// plot runs while the engine's mutex is held, so it must not measure or render text itself: the
// mutex is not recursive.
bool RenderText(const TFont& font, const std::string& text,
                const std::function<void(int x, int y, std::uint8_t coverage)>& plot) {
  TTextExtent extent;
  return WalkText(font, text, FT_LOAD_RENDER, extent, [&](FT_GlyphSlot glyph, long penX, int ascent) {
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr) return;
    long left = penX + glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline: with ascent 12 and bitmap_top 9 the glyph
    // starts at row 3.
    long top = ascent - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
      for (unsigned column = 0; column < bitmap.width; ++column)
        if (line[column] != 0)
          plot(static_cast<int>(left + column), static_cast<int>(top + row), line[column]);
    }
  });
}
