#pragma once
// The UI's font: glyphs rendered by FreeType on first use, at each pixel size asked for, into one atlas
// texture the text is drawn from.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/render/gl_objects.h"

struct FT_FaceRec_;

namespace render {

class Font {
 public:
  static constexpr int kAtlasSide = 1024;

  struct Glyph {
    // The glyph's box from the pen position on the baseline, in pixels, y up.
    float left = 0;
    float bottom = 0;
    float width = 0;
    float height = 0;
    // Its place in the atlas, as texture coordinates.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
    // The font has no glyph for the code point: nothing is drawn and the pen does not move.
    bool missing = false;
  };

  // DejaVu Sans at its Debian package's place, else the file fontconfig picks for "sans-serif"; throws
  // RenderError when there is none.
  static std::string FindFontFile();
  // Throws RenderError when FreeType cannot read the file. The GL context must be current.
  explicit Font(const std::string& path);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  // The glyph, rendered into the atlas first when it is new; from the font fontconfig picks for the code
  // point when this one lacks it, and none when no font has it. When the atlas is full it starts again
  // empty and the generation changes; glyphs taken before then are stale.
  const Glyph& GetGlyph(char32_t codepoint, int pixelSize);
  int Generation() const { return generation_; }
  float Ascender(int pixelSize);
  GLuint Atlas() const { return atlas_.Get(); }

  // Code points of UTF-8 text; a malformed byte reads as U+FFFD.
  static std::u32string DecodeUtf8(std::string_view text);

 private:
  // The face with a glyph for the code point and its index there; none when no font has one.
  FT_FaceRec_* FaceWith(char32_t codepoint, unsigned& index);
  void SetSize(int pixelSize);
  void ClearAtlas();

  struct FaceHandle;
  FaceHandle* face_ = nullptr;
  GlTexture atlas_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  int size_ = 0;
  int penX_ = 0, penY_ = 0, rowHeight_ = 0;
  int generation_ = 0;
};

}  // namespace render
