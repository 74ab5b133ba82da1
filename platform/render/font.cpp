/*
 * Turns code points into glyph boxes and places in one atlas texture, with FreeType rasterising
 * and fontconfig finding other fonts for what the main one lacks. GetGlyph is the centre: it looks
 * in the cache, asks FaceWith for a face, renders the bitmap and packs it left to right into rows.
 * When the rows run out, ClearAtlas empties texture and cache together and raises the generation,
 * which tells callers to lay out again. The constructor and whatever may touch the atlas need a
 * current GL context.
 */
#include "platform/render/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/render/render_error.h"

namespace render {

struct Font::FaceHandle {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Faces of other fonts for the code points this one lacks, found through fontconfig, by file.
  std::map<std::string, FT_Face> fallbacks;
  // Code points no font has.
  std::unordered_set<char32_t> nowhere;
  // Faces belong to the library, so they are released first; the null checks let a half-built
  // handle be deleted from the constructor's failure paths.
  ~FaceHandle() {
    for (auto& [file, fallback] : fallbacks) {
      if (fallback != nullptr) FT_Done_Face(fallback);
    }
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// The file of the font fontconfig picks for a sans-serif text with this code point; empty when none.
std::string FontFileWith(char32_t codepoint) {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, codepoint);
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFontMatch returns the closest font even when that lacks the character, so FaceWith still
  // checks the file it gets.
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

}  // namespace

// Tries the main face, then the fallbacks already open, and only then the slow fontconfig search.
// Index 0 is FreeType's "no such glyph".
FT_Face Font::FaceWith(char32_t codepoint, FT_UInt& index) {
  index = FT_Get_Char_Index(face_->face, codepoint);
  if (index != 0) return face_->face;
  // Control characters have no glyph anywhere; asking for them would only cost a search.
  if (codepoint < U' ' || face_->nowhere.contains(codepoint)) return nullptr;
  for (const auto& [file, fallback] : face_->fallbacks) {
    if (fallback != nullptr && (index = FT_Get_Char_Index(fallback, codepoint)) != 0) return fallback;
  }
  const std::string file = FontFileWith(codepoint);
  if (!file.empty() && !face_->fallbacks.contains(file)) {
    FT_Face fallback = nullptr;
    if (FT_New_Face(face_->library, file.c_str(), 0, &fallback) != 0) fallback = nullptr;
    // A file that cannot be opened is stored as null, so it is not tried again for the next code
    // point.
    face_->fallbacks[file] = fallback;
    if (fallback != nullptr && (index = FT_Get_Char_Index(fallback, codepoint)) != 0) return fallback;
  }
  // Remembered across atlas restarts, so a code point is searched for once, not each time it is
  // laid out.
  face_->nowhere.insert(codepoint);
  index = 0;
  return nullptr;
}

std::string Font::FindFontFile() {
  const char* known = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::error_code error;
  // The overload with an error code reports a missing path as false instead of throwing.
  if (std::filesystem::is_regular_file(known, error)) return known;
  std::string found;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        found = reinterpret_cast<const char*>(file);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
  }
  if (found.empty()) {
    throw RenderError("no font for text: install fonts-dejavu-core (or any font fontconfig finds)");
  }
  return found;
}

// A constructor that throws never runs its destructor, so each failure here deletes the handle by
// hand.
Font::Font(const std::string& path) : face_(new FaceHandle) {
  if (FT_Init_FreeType(&face_->library) != 0) {
    delete face_;
    throw RenderError("FreeType cannot start");
  }
  if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0) {
    delete face_;
    throw RenderError("FreeType cannot read the font \"" + path + "\"");
  }
  atlas_ = MakeTexture();
  ClearAtlas();
}

Font::~Font() {
  delete face_;
}

void Font::ClearAtlas() {
  const std::vector<std::uint8_t> empty(static_cast<std::size_t>(kAtlasSide) * kAtlasSide, 0);
  glBindTexture(GL_TEXTURE_2D, atlas_.Get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSide, kAtlasSide, 0, GL_RED, GL_UNSIGNED_BYTE, empty.data());
  // The texture has one level only; GL's default minifying filter expects mipmaps and would leave
  // it incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Cached glyphs point into the old picture, so they go with it; references handed out by
  // GetGlyph dangle from here on.
  glyphs_.clear();
  penX_ = penY_ = rowHeight_ = 0;
  ++generation_;
}

// Tracks the main face only. Fallback faces keep a size of their own, which GetGlyph sets before
// each load.
void Font::SetSize(int pixelSize) {
  if (pixelSize == size_) return;
  if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    throw RenderError("the font has no size of " + std::to_string(pixelSize) + " pixels");
  }
  size_ = pixelSize;
}

float Font::Ascender(int pixelSize) {
  SetSize(std::clamp(pixelSize, 1, 512));
  // FreeType's metrics are in 64ths of a pixel: 1216 means 19 pixels.
  return static_cast<float>(face_->face->size->metrics.ascender) / 64.0f;
}

const Font::Glyph& Font::GetGlyph(char32_t codepoint, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 512);
  // The size fills the upper 32 bits and the code point the lower, so "A" at 16 and at 32 pixels
  // are separate entries.
  const std::uint64_t key = (static_cast<std::uint64_t>(pixelSize) << 32) | codepoint;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  SetSize(pixelSize);
  FT_UInt index = 0;
  FT_Face face = FaceWith(codepoint, index);
  Glyph glyph;
  // A glyph no font has would show as a box: it is left out.
  if (face == nullptr) {
    glyph.missing = true;
    return glyphs_[key] = glyph;
  }
  if (face != face_->face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    glyph.missing = true;
    return glyphs_[key] = glyph;
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return glyphs_[key] = glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  const int width = static_cast<int>(bitmap.width);
  const int height = static_cast<int>(bitmap.rows);
  // A space has no bitmap: it skips the atlas but keeps its advance. A bitmap too large for the
  // atlas does the same.
  if (width > 0 && height > 0 && width + 2 <= kAtlasSide && height + 2 <= kAtlasSide) {
    // One empty pixel follows each glyph so linear filtering does not pick up its neighbour. With
    // the pen at 1000, a width of 23 still fits in 1024 and 24 starts a new row.
    if (penX_ + width + 1 > kAtlasSide) {
      penX_ = 0;
      penY_ += rowHeight_ + 1;
      rowHeight_ = 0;
    }
    if (penY_ + height + 1 > kAtlasSide) {
      ClearAtlas();
      SetSize(pixelSize);
      if (face != face_->face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
      FT_Load_Glyph(face, index, FT_LOAD_RENDER);
    }
    // FreeType's rows run top-down; the atlas keeps them so, and the texture coordinates say so.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      // Rows in FreeType's bitmap are pitch bytes apart, which may be more than the width; the
      // copy packs them tightly.
      std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, width,
                  rows.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    glBindTexture(GL_TEXTURE_2D, atlas_.Get());
    // Rows are packed without padding: for a glyph 5 pixels wide GL's default alignment of 4 would
    // step 8 bytes a row and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, width, height, GL_RED, GL_UNSIGNED_BYTE, rows.data());
    glyph.left = static_cast<float>(face->glyph->bitmap_left);
    // bitmap_top is the height of the top edge above the baseline, so a glyph 12 high with its top
    // at 9 reaches down to -3.
    glyph.bottom = static_cast<float>(face->glyph->bitmap_top - height);
    glyph.width = static_cast<float>(width);
    glyph.height = static_cast<float>(height);
    const float side = static_cast<float>(kAtlasSide);
    glyph.u0 = static_cast<float>(penX_) / side;
    glyph.u1 = static_cast<float>(penX_ + width) / side;
    glyph.v0 = static_cast<float>(penY_ + height) / side;  // the glyph's bottom edge
    glyph.v1 = static_cast<float>(penY_) / side;           // its top edge
    penX_ += width + 1;
    rowHeight_ = std::max(rowHeight_, height);
  }
  return glyphs_[key] = glyph;
}

// A bad sequence costs one U+FFFD and one byte, then decoding resumes at the next byte, so stray
// continuation bytes each give their own mark.
std::u32string Font::DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // The last byte needed is at i + extra, so a sequence cut off by the end of the text is caught
    // before anything is read past it.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for one, two or three further bytes. C3
    // A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace render
