/*
 * Draws the engine's frame with GLES into an offscreen screen target, or into a render texture for
 * cameras that have one. The first camera of a frame, or the overlay pass when there was none,
 * sizes and clears the screen; cameras then add background picture, meshes and particles, and
 * OnFrameDrawn lays UI, labels and overlays on top. ReadScreen and PresentToWindow take the
 * finished picture from the same target. GL objects live in Gpu, which copies engine textures and
 * meshes on demand and must be destroyed while its context is current. GL work after Start goes
 * through Guarded, where a RenderError turns drawing off instead of reaching the engine.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/assets/mesh.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/render_texture.h"
#include "platform/media/particle_system.h"
#include "platform/render/font.h"
#include "platform/render/gl_objects.h"
#include "platform/render/render_error.h"
#include "platform/render/text_setter.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_service.h"

namespace render {

namespace {

// Brings normals to view space and maps the mesh's coordinates through a window, scale in xy and
// offset in zw. A zero normal stays zero instead of being divided by its length, which the
// fragment shader reads as unlit.
const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
uniform mat3 uNormalToView;
uniform vec4 uUvWindow;
out vec3 vNormal;
out vec2 vUv;
void main() {
  gl_Position = uMvp * vec4(aPosition, 1.0);
  vec3 n = uNormalToView * aNormal;
  float size = length(n);
  vNormal = size > 0.0 ? n / size : vec3(0.0);
  vUv = aUv * uUvWindow.xy + uUvWindow.zw;
}
)";

// Light comes from the viewer: a surface facing the camera gets 1.0, one seen edge-on 0.35, one
// tilted 60 degrees 0.35 + 0.65 * 0.5 = 0.675. The absolute value lights back faces alike, since
// meshes are drawn without culling. Dividing by the length makes up for interpolated normals being
// shorter than 1.
const char* kMeshFragment = R"(#version 300 es
precision mediump float;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform float uLit;
out vec4 oColor;
void main() {
  vec4 c = uColor * texture(uTexture, vUv);
  float light = 1.0;
  float size = length(vNormal);
  if (uLit > 0.5 && size > 0.001) {
    light = 0.35 + 0.65 * abs(vNormal.z) / size;
  }
  oColor = vec4(c.rgb * light, c.a);
}
)";

// Takes positions in pixels with the origin at the bottom left and y up: x = 480 in a width of
// 1920 becomes -0.5 in clip space.
const char* kFlatVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uSize;
out vec2 vUv;
void main() {
  gl_Position = vec4(aPosition / uSize * 2.0 - 1.0, 0.0, 1.0);
  vUv = aUv;
}
)";

// The glyph atlas has a red channel only, which serves as coverage and scales the alpha; pictures
// multiply all four channels by the colour.
const char* kFlatFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform int uGlyphs;
out vec4 oColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  oColor = uGlyphs == 1 ? vec4(uColor.rgb, uColor.a * t.r) : uColor * t;
}
)";

// One interleaved vertex; SetMeshAttributes describes this layout to GL, so the two change
// together.
struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct FlatVertex {
  float x, y, u, v;
};

// The smallest rectangle around both, used to grow the inked area of a text glyph by glyph.
ui::Rect Union(const ui::Rect& a, const ui::Rect& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.Max().x, b.Max().x), y1 = std::max(a.Max().y, b.Max().y);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Works on unsigned bits so layer 31 can be tested too; a mask of -1 takes layers 0 to 31. The
// range check comes first because a shift by 32 or more is undefined.
bool OnMask(int cullingMask, int layer) {
  return layer >= 0 && layer < 32 && (static_cast<std::uint32_t>(cullingMask) & (1u << layer)) != 0;
}

// Turns a model-view matrix's normals into view space: the cofactor matrix, the inverse transpose up to a
// factor, which stays defined for a flat scale (a quad scaled to 0 in depth keeps its normal).
glm::mat3 NormalMatrix(const engine::Matrix4& modelView) {
  const glm::mat3 m(modelView);
  // With a scale of (2, 3, 0) the third column is (0, 0, 6), so a normal along z survives where an
  // inverse would not exist. The shader normalises the length away.
  return glm::mat3(glm::cross(m[1], m[2]), glm::cross(m[2], m[0]), glm::cross(m[0], m[1]));
}

// glClear ignores the viewport but obeys the scissor, so both are set to keep a camera's clear
// inside its own part of the target.
void SetViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  glScissor(x, y, width, height);
}

}  // namespace

// The GL objects of one context and the cached copies of engine objects. The handles delete their
// names on destruction, so the Renderer makes the context current before it lets go of this.
struct Renderer::Gpu {
  GlProgram meshProgram;
  GLint meshMvp = -1, meshNormal = -1, meshColor = -1, meshTexture = -1, meshLit = -1, meshUvWindow = -1;
  GlProgram flatProgram;
  GLint flatSize = -1, flatTexture = -1, flatColor = -1, flatGlyphs = -1;
  GlTexture white;
  GlTarget screen;
  GlVertexArray dynamicMeshArray;
  GlBuffer dynamicMeshBuffer;
  GlVertexArray flatArray;
  GlBuffer flatBuffer;
  std::unique_ptr<Font> font;
  // Set after the first failed search, so later texts neither search nor warn again.
  bool fontMissing = false;
  // The corners of the quads drawn last, kept so text and rectangles reuse their memory from frame to frame.
  std::vector<FlatVertex> flatQuads;
  // Signalled once the GL has carried out the frame before this one.
  GLsync frameDone = nullptr;

  // Entries are found by the object's address. The source reference tells whether the entry still
  // belongs to the object there, since a new object may get the address of one that is gone.
  struct TextureEntry {
    engine::Ref<engine::Texture> source;
    GlTexture texture;
    int version = -1;
  };
  std::unordered_map<const engine::Object*, TextureEntry> textures;

  struct MeshEntry {
    engine::Ref<assets::Mesh> source;
    GlVertexArray array;
    GlBuffer vertices;
    GlBuffer indices;
    GLsizei indexCount = 0;
    std::size_t vertexCount = 0;
  };
  std::unordered_map<const engine::Object*, MeshEntry> meshes;

  struct TargetEntry {
    engine::Ref<graphics::RenderTexture> source;
    GlTarget target;
  };
  std::unordered_map<const engine::Object*, TargetEntry> targets;

  Gpu() {
    meshProgram = MakeProgram("mesh", kMeshVertex, kMeshFragment);
    meshMvp = glGetUniformLocation(meshProgram.Get(), "uMvp");
    meshNormal = glGetUniformLocation(meshProgram.Get(), "uNormalToView");
    meshColor = glGetUniformLocation(meshProgram.Get(), "uColor");
    meshTexture = glGetUniformLocation(meshProgram.Get(), "uTexture");
    meshLit = glGetUniformLocation(meshProgram.Get(), "uLit");
    meshUvWindow = glGetUniformLocation(meshProgram.Get(), "uUvWindow");
    flatProgram = MakeProgram("screen", kFlatVertex, kFlatFragment);
    flatSize = glGetUniformLocation(flatProgram.Get(), "uSize");
    flatTexture = glGetUniformLocation(flatProgram.Get(), "uTexture");
    flatColor = glGetUniformLocation(flatProgram.Get(), "uColor");
    flatGlyphs = glGetUniformLocation(flatProgram.Get(), "uGlyphs");

    // One white pixel stands in wherever there is no texture: multiplied by white, the colour
    // comes out unchanged, so plain fills need no shader of their own.
    white = MakeTexture();
    const std::uint8_t pixel[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, white.Get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    dynamicMeshArray = MakeVertexArray();
    dynamicMeshBuffer = MakeBuffer();
    // A vertex array records which buffer each attribute reads when the pointer is set, so the
    // buffer is bound before the attributes are described.
    glBindVertexArray(dynamicMeshArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, dynamicMeshBuffer.Get());
    SetMeshAttributes();
    flatArray = MakeVertexArray();
    flatBuffer = MakeBuffer();
    glBindVertexArray(flatArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, flatBuffer.Get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    CheckGl("preparing to draw");
  }

  // Writes into whichever vertex array and array buffer are bound, so callers bind both first.
  static void SetMeshAttributes() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  }

  // The GPU copy of a texture, uploaded on first use and again when its pixels change.
  GLuint TextureOf(const engine::Texture* texture) {
    // No texture, an unknown kind of texture and one without pixels all draw as white, so callers
    // can bind the result without checking.
    if (texture == nullptr) return white.Get();
    const assets::Image* pixels = nullptr;
    int version = 0;
    if (const auto* t = dynamic_cast<const assets::Texture2D*>(texture)) {
      pixels = &t->Pixels();
      // The count serves as the version of the pixels: a difference from the one uploaded last
      // triggers a new upload.
      version = t->ApplyCount();
    } else if (const auto* r = dynamic_cast<const graphics::RenderTexture*>(texture)) {
      pixels = &r->Pixels();
      version = r->ChangeCount();
    }
    if (pixels == nullptr || pixels->width <= 0 || pixels->height <= 0) return white.Get();
    TextureEntry& entry = textures[texture];
    // The address now belongs to another object; resetting the entry deletes the old GL texture
    // and forces an upload.
    if (entry.source.Get() != texture) {
      entry = TextureEntry{};
      entry.source = const_cast<engine::Texture*>(texture);
    }
    if (!entry.texture || entry.version != version) {
      if (!entry.texture) entry.texture = MakeTexture();
      glBindTexture(GL_TEXTURE_2D, entry.texture.Get());
      // RGB rows need not be a multiple of 4 bytes: a width of 3 takes 9, which GL's default
      // alignment would read as 12.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      const bool rgb = pixels->format == assets::TextureFormat::RGB24;
      glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, pixels->width, pixels->height, 0,
                   rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, pixels->pixels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      entry.version = version;
    }
    return entry.texture.Get();
  }

  // The GPU copy of a mesh, uploaded once (again only when its vertex or index count changes).
  MeshEntry* MeshOf(const assets::Mesh& mesh) {
    if (mesh.vertices.empty() || mesh.indices.size() < 3) return nullptr;
    MeshEntry& entry = meshes[&mesh];
    if (entry.source.Get() != &mesh || entry.vertexCount != mesh.vertices.size() ||
        entry.indexCount != static_cast<GLsizei>(mesh.indices.size())) {
      entry = MeshEntry{};
      entry.source = const_cast<assets::Mesh*>(&mesh);
      std::vector<MeshVertex> vertices(mesh.vertices.size());
      const bool normals = mesh.normals.size() == mesh.vertices.size();
      const bool uvs = mesh.uv.size() == mesh.vertices.size();
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& p = mesh.vertices[i];
        // Normals and coordinates count only when there is one per vertex; otherwise zeros fill
        // their place, and a zero normal is drawn unlit.
        const engine::Vector3 n = normals ? mesh.normals[i] : engine::Vector3(0);
        const engine::Vector2 uv = uvs ? mesh.uv[i] : engine::Vector2(0);
        vertices[i] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}};
      }
      std::vector<std::uint32_t> indices;
      indices.reserve(mesh.indices.size());
      for (std::uint32_t index : mesh.indices) {
        // An index past the last vertex is pointed at vertex 0, so the GPU does not read outside
        // the vertex buffer.
        indices.push_back(index < vertices.size() ? index : 0);
      }
      entry.array = MakeVertexArray();
      entry.vertices = MakeBuffer();
      entry.indices = MakeBuffer();
      glBindVertexArray(entry.array.Get());
      glBindBuffer(GL_ARRAY_BUFFER, entry.vertices.Get());
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                   vertices.data(), GL_STATIC_DRAW);
      SetMeshAttributes();
      // The element buffer binding is part of the vertex array, so it is bound while that array
      // is, and the array is unbound afterwards so later bindings do not alter it.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry.indices.Get());
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                   indices.data(), GL_STATIC_DRAW);
      glBindVertexArray(0);
      entry.vertexCount = mesh.vertices.size();
      entry.indexCount = static_cast<GLsizei>(indices.size() / 3 * 3);
    }
    return &entry;
  }

  GlTarget& TargetOf(graphics::RenderTexture& texture) {
    TargetEntry& entry = targets[&texture];
    if (entry.source.Get() != &texture) {
      entry = TargetEntry{};
      entry.source = &texture;
    }
    // Asked on each use, so the target follows a render texture whose size has changed.
    entry.target.Resize(texture.Width(), texture.Height());
    return entry.target;
  }

  // Drops the GPU copies of objects that are gone.
  void Sweep() {
    // A source that tests false refers to an object that no longer exists; erasing the entry
    // deletes its GL objects, so the context must be current.
    std::erase_if(textures, [](const auto& e) { return !e.second.source; });
    std::erase_if(meshes, [](const auto& e) { return !e.second.source; });
    std::erase_if(targets, [](const auto& e) { return !e.second.source; });
  }

  // Opened on the first text, so a scene without text needs no font. Returns null when there is
  // none, and callers then draw nothing.
  Font* GetFont(engine::Log& log) {
    if (font || fontMissing) return font.get();
    try {
      font = std::make_unique<Font>(Font::FindFontFile());
    } catch (const RenderError& e) {
      fontMissing = true;
      log.Warning(std::string("text is not drawn: ") + e.what());
    }
    return font.get();
  }

  // --- screen space ---

  void BeginFlat(int width, int height) {
    glUseProgram(flatProgram.Get());
    glUniform2f(flatSize, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(flatTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(flatArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, flatBuffer.Get());
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha is blended with its own factors so an opaque target stays opaque: 0.5 drawn over 1
    // gives 0.5 + 0.5 = 1, where the colour's factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  void FlatQuads(const std::vector<FlatVertex>& vertices, GLuint texture, engine::Color color, bool glyphs) {
    if (vertices.empty()) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform4f(flatColor, color.r, color.g, color.b, color.a);
    glUniform1i(flatGlyphs, glyphs ? 1 : 0);
    // glBufferData replaces the whole store, so the driver can give new memory while earlier draws
    // still read the old.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(FlatVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
  }

  // GLES has no quads, so a rectangle becomes two triangles sharing the diagonal from (x0, y0) to
  // (x1, y1).
  static void AddQuad(std::vector<FlatVertex>& out, float x0, float y0, float x1, float y1, float u0,
                      float v0, float u1, float v1) {
    out.push_back({x0, y0, u0, v0});
    out.push_back({x1, y0, u1, v0});
    out.push_back({x1, y1, u1, v1});
    out.push_back({x0, y0, u0, v0});
    out.push_back({x1, y1, u1, v1});
    out.push_back({x0, y1, u0, v1});
  }

  void TexturedRect(ui::Rect rect, GLuint texture, engine::Color color, float u0 = 0, float v0 = 0,
                    float u1 = 1, float v1 = 1) {
    // Overwrites the shared flatQuads, so a caller with vertices waiting there moves them aside
    // first, as DrawTextOn does for its bands.
    flatQuads.clear();
    AddQuad(flatQuads, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, u0, v0, u1, v1);
    FlatQuads(flatQuads, texture, color, false);
  }

  // Ends a frame: waits until the GL has carried out the one before, then has it start on this one, so the
  // driver never holds more than two frames of commands and the buffers they use. A headless surface has
  // no swap that would do it.
  void EndFrame() {
    if (frameDone != nullptr) {
      // Ten seconds at most, so a GL that has stopped responding delays the frame but does not
      // hang the program forever.
      constexpr GLuint64 kWaitNanoseconds = 10'000'000'000;
      glClientWaitSync(frameDone, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
      glDeleteSync(frameDone);
    }
    frameDone = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the commands and the fence on their way; without it they could sit in the driver's
    // queue until the next frame.
    glFlush();
  }

  ~Gpu() {
    // The fence is a bare handle, unlike the other members, so it is deleted by hand.
    if (frameDone != nullptr) glDeleteSync(frameDone);
  }
};

namespace {

// Paints in pixels from the bottom left of the target onto a Gpu already prepared by BeginFlat. It
// holds references only and lives for one overlay pass; given a list, it also records each text it
// draws.
class ScreenPainter final : public Painter {
 public:
  ScreenPainter(Renderer::Gpu& gpu, engine::Log& log, int width, int height,
                std::vector<DrawnText>* drawnTexts = nullptr)
      : gpu_(gpu), log_(log), width_(width), height_(height), drawnTexts_(drawnTexts) {}

  void FillRect(ui::Rect rect, engine::Color color) override {
    gpu_.TexturedRect(rect, gpu_.white.Get(), color);
  }

  // Whether the texts drawn from now on are those of a canvas's labels.
  void SetCanvasText(bool canvas) { canvasText_ = canvas; }

  void Picture(ui::Rect rect, const engine::Texture* texture, engine::Color color) {
    // A null texture gives the white pixel, so the rectangle is filled with the plain colour.
    gpu_.TexturedRect(rect, gpu_.TextureOf(texture), color);
  }

  void DrawText(std::string_view utf8, ui::Rect rect, int fontSize, engine::Color color,
                ui::TextLayout layout = {}) override {
    // A backdrop with zero alpha adds no bands.
    DrawTextOn(utf8, rect, fontSize, color, layout, {0, 0, 0, 0});
  }

  // A border of `width` pixels inside the rectangle.
  void Outline(ui::Rect rect, engine::Color color, float width) {
    // Limited to half of each side so opposite strips meet but do not overlap.
    width = std::min({width, rect.width / 2, rect.height / 2});
    if (width <= 0 || color.a <= 0) return;
    FillRect({rect.x, rect.y, rect.width, width}, color);
    FillRect({rect.x, rect.Top() - width, rect.width, width}, color);
    // The side strips leave out the corners, or a translucent colour would blend there twice. A
    // 100 by 40 rectangle with a width of 2 gets strips of 100 by 2 and of 2 by 36.
    FillRect({rect.x, rect.y + width, width, rect.height - 2 * width}, color);
    FillRect({rect.Max().x - width, rect.y + width, width, rect.height - 2 * width}, color);
  }

  // The text with `backdrop` filled behind each of its lines, within the rectangle.
  void DrawTextOn(std::string_view utf8, ui::Rect rect, int fontSize, engine::Color color,
                  ui::TextLayout layout, engine::Color backdrop) {
    Font* font = gpu_.GetFont(log_);
    if (font == nullptr || utf8.empty() || rect.width <= 0 || rect.height <= 0) return;
    const std::u32string text = Font::DecodeUtf8(utf8);
    const TextSetter setter([font](char32_t c, int size) { return font->GetGlyph(c, size).advance; });
    const auto shift = [](ui::TextAlign align, float room) {
      // Shares out the space left over: a line of 120 in a width of 200 starts 40 in when centred
      // and 80 in at the end.
      return align == ui::TextAlign::Centre ? room / 2 : align == ui::TextAlign::End ? room : 0.0f;
    };
    // The second pass begins on an atlas that was just emptied, so the text usually fits. If the
    // atlas restarts again, this text is neither drawn nor recorded this time.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Taken before Fit, because measuring advances goes through GetGlyph and can restart the
      // atlas too.
      const int generation = font->Generation();
      std::vector<FlatVertex>& quads = gpu_.flatQuads;
      quads.clear();
      const TextSetter::Set set = setter.Fit(text, fontSize, rect, layout);
      DrawnText drawn{std::string(utf8), rect, {}, set.fontSize, set.cut, 0, canvasText_};
      bool inked = false;
      const float blockHeight = set.lineHeight * static_cast<float>(set.lines.size());
      const float ascender = font->Ascender(set.fontSize);
      // Works down from the top, as y points up: top 100, a block of 40 centred in a height of 60
      // and an ascender of 18 give a first baseline at 100 - 10 - 18 = 72.
      float baseline = rect.Top() - shift(layout.vertical, rect.height - blockHeight) - ascender;
      std::vector<ui::Rect> bands;
      for (const TextSetter::Line& line : set.lines) {
        const float lineX = rect.x + shift(layout.horizontal, rect.width - line.width);
        if (backdrop.a > 0 && line.width > 0) {
          const float pad = static_cast<float>(set.fontSize) / 4;
          // The band hangs from the line's top, baseline plus ascender, one line height down, with
          // a quarter of the font size added at either end.
          const ui::Rect band{lineX - pad, baseline + ascender - set.lineHeight, line.width + 2 * pad,
                              set.lineHeight};
          // Bands are cut to the rectangle like the glyphs, and one left with no area is dropped.
          const float x0 = std::max(band.x, rect.x), x1 = std::min(band.Max().x, rect.Max().x);
          const float y0 = std::max(band.y, rect.y), y1 = std::min(band.Top(), rect.Top());
          if (x1 > x0 && y1 > y0) bands.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        for (const TextSetter::Placed& placed : line.glyphs) {
          // Tabs and other control characters only move the pen, if at all.
          if (placed.codepoint < U' ') continue;
          const Font::Glyph& g = font->GetGlyph(placed.codepoint, set.fontSize);
          drawn.missing += g.missing ? 1 : 0;
          // Spaces and missing glyphs have no box. Where the pen goes was settled by the setter,
          // so skipping them moves nothing.
          if (g.width <= 0) continue;
          float x0 = lineX + placed.x + g.left, x1 = x0 + g.width;
          float y0 = baseline + g.bottom, y1 = y0 + g.height;
          float u0 = g.u0, u1 = g.u1, v0 = g.v0, v1 = g.v1;
          // Cut at the rectangle, so text never spills into its neighbours.
          const float left = rect.x, right = rect.x + rect.width, bottom = rect.y, top = rect.Top();
          if (x1 <= left || x0 >= right || y1 <= bottom || y0 >= top) continue;
          // Cuts position and texture coordinate in the same proportion: a glyph from 95 to 105
          // with u from 0.2 to 0.3, cut at 100, ends at u 0.25. It also holds for v, which falls
          // from bottom to top.
          const auto cut = [](float& a0, float& a1, float& t0, float& t1, float lo, float hi) {
            const float span = a1 - a0;
            if (a0 < lo) {
              t0 += (t1 - t0) * (lo - a0) / span;
              a0 = lo;
            }
            if (a1 > hi) {
              // Uses the span left after the first cut, as t0 has moved along with a0, so a glyph
              // cut on both sides still comes out in proportion.
              t1 -= (t1 - t0) * (a1 - hi) / (a1 - a0);
              a1 = hi;
            }
          };
          // What the glyph would cover uncut, so a check sees text that had to be cut.
          drawn.inked =
              inked ? Union(drawn.inked, {x0, y0, x1 - x0, y1 - y0}) : ui::Rect{x0, y0, x1 - x0, y1 - y0};
          inked = true;
          cut(x0, x1, u0, u1, left, right);
          cut(y0, y1, v0, v1, bottom, top);
          Renderer::Gpu::AddQuad(quads, x0, y0, x1, y1, u0, v0, u1, v1);
        }
        baseline -= set.lineHeight;
      }
      if (font->Generation() != generation) continue;  // the atlas started again while laying out
      if (!bands.empty()) {
        // A band is drawn through the same vertex buffer as the glyphs: they wait aside meanwhile.
        std::vector<FlatVertex> glyphs;
        glyphs.swap(quads);
        for (const ui::Rect& band : bands) FillRect(band, backdrop);
        quads.swap(glyphs);
      }
      gpu_.FlatQuads(quads, font->Atlas(), color, true);
      if (drawnTexts_ != nullptr) drawnTexts_->push_back(std::move(drawn));
      return;
    }
  }

  // Measures with the advances drawing uses, so measured and drawn widths agree. A wrap width of 0
  // keeps lines unbroken by width; without a font the answer is zero wide and one line high.
  engine::Vector2 MeasureText(std::string_view utf8, int fontSize, float wrapWidth = 0) override {
    Font* font = gpu_.GetFont(log_);
    const float lineHeight = ui::ImmediateGui::LineHeight(fontSize);
    if (font == nullptr) return {0, lineHeight};
    const TextSetter setter([font](char32_t c, int size) { return font->GetGlyph(c, size).advance; });
    const std::vector<TextSetter::Line> lines =
        setter.Lines(Font::DecodeUtf8(utf8), fontSize, wrapWidth, wrapWidth > 0, true);
    float widest = 0;
    for (const TextSetter::Line& line : lines) widest = std::max(widest, line.width);
    return {widest, lineHeight * static_cast<float>(lines.size())};
  }

  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }

 private:
  Renderer::Gpu& gpu_;
  engine::Log& log_;
  int width_;
  int height_;
  std::vector<DrawnText>* drawnTexts_;
  bool canvasText_ = false;
};

}  // namespace

Renderer::Renderer(engine::Engine& engine) : engine_(engine) {}

// The GL objects must be deleted in the context that made them, so it is made current and gpu_ is
// reset here, before the members are destroyed.
Renderer::~Renderer() {
  if (gpu_ && context_) {
    try {
      context_->MakeCurrent();
    } catch (const RenderError&) {
      // The objects go with the context.
    }
  }
  gpu_.reset();
}

// Uses the given context or makes a headless one; while drawing is already on it changes nothing.
// On failure it returns false and leaves the cause for Describe.
bool Renderer::Start(std::unique_ptr<GlContext> context) {
  if (drawing_) return true;
  try {
    context_ = context ? std::move(context) : CreateHeadlessContext();
    // Gpu's constructor issues GL calls at once, so the context has to be current before it runs.
    context_->MakeCurrent();
    gpu_ = std::make_unique<Gpu>();
    description_ = context_->Describe();
  } catch (const std::exception& e) {
    // GL objects go before the context they belong to.
    gpu_.reset();
    context_.reset();
    TurnOff(e.what());
    return false;
  }
  drawing_ = true;
  offReason_.clear();
  engine_.Service<graphics::Graphics>().SetScreenSource(this);
  return true;
}

void Renderer::Stop() {
  // After TurnOff drawing is off but the GL objects remain, so they are still released here.
  if (!drawing_ && !gpu_) return;
  if (auto* graphics = engine_.FindService<graphics::Graphics>();
      graphics && graphics->GetScreenSource() == this) {
    graphics->SetScreenSource(nullptr);
  }
  if (gpu_ && context_) {
    try {
      context_->MakeCurrent();
    } catch (const RenderError&) {
      // The objects go with the context.
    }
  }
  gpu_.reset();
  context_.reset();
  drawing_ = false;
  offReason_.clear();
  // Forgets the last frame begun, so a restart within the same frame sizes and clears its new
  // screen target.
  frameBegun_ = -1;
}

std::string Renderer::Describe() const {
  return drawing_ ? description_ : "rendering is off" + (offReason_.empty() ? "" : ": " + offReason_);
}

// Stops drawing but keeps context and GL objects, as it may run in the middle of a draw; Stop or
// the destructor releases them. Only the first cause is logged, until a successful Start or a Stop
// clears it.
void Renderer::TurnOff(const std::string& cause) {
  const bool wasOff = !offReason_.empty();
  drawing_ = false;
  offReason_ = cause;
  if (auto* graphics = engine_.FindService<graphics::Graphics>();
      graphics && graphics->GetScreenSource() == this) {
    graphics->SetScreenSource(nullptr);
  }
  if (!wasOff) engine_.GetLog().Warning("rendering is off: " + cause);
}

template <class F>
void Renderer::Guarded(const char* what, F&& draw) {
  if (!drawing_) return;
  try {
    context_->MakeCurrent();
    draw();
    CheckGl(what);
  } catch (const RenderError& e) {
    TurnOff(e.what());
  }
}

// Called by each camera and by the overlay pass; the frame number lets only the first call of a
// frame clear, so later ones keep what is drawn.
void Renderer::BeginFrameIfNeeded() {
  const std::int64_t frame = engine_.Time().frameCount;
  if (frameBegun_ == frame) return;
  frameBegun_ = frame;
  // At least one pixel each way, so a screen of size 0 still gets a target that can be made.
  const int width = std::max(1, engine_.GetScreen().Width());
  const int height = std::max(1, engine_.GetScreen().Height());
  gpu_->screen.Resize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu_->screen.framebuffer.Get());
  // The last camera leaves the scissor on, which would limit this clear to its rectangle.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  const auto* graphics = engine_.FindService<graphics::Graphics>();
  const engine::Color clear = graphics != nullptr ? graphics->ClearColor() : engine::kBlack;
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  // glClear writes depth only while the depth mask is on, and BeginFlat turned it off for the last
  // overlays.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Looks for vanished objects on one frame in 64, as walking the caches each frame would be
  // wasted work.
  if (++frames_ % 64 == 0) gpu_->Sweep();
}

// Draws one camera back to front by kind: clear, background picture, meshes, particles. Each part
// sets the GL state it needs, because the one before leaves its own behind.
void Renderer::OnRenderCamera(engine::Camera& camera) {
  Guarded("drawing a camera", [&] {
    BeginFrameIfNeeded();
    Gpu& gpu = *gpu_;
    auto* renderTexture = dynamic_cast<graphics::RenderTexture*>(camera.targetTexture.Get());
    GlTarget& target = renderTexture != nullptr ? gpu.TargetOf(*renderTexture) : gpu.screen;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.Get());
    const engine::ViewportRect& r = camera.rect;
    // The corner comes from the clamped fractions, and the size is cut to what remains: at x = 0.5
    // of 1280 the view starts at 640 and is at most 640 wide.
    const int x = static_cast<int>(std::lround(std::clamp(r.x, 0.0f, 1.0f) * target.width));
    const int y = static_cast<int>(std::lround(std::clamp(r.y, 0.0f, 1.0f) * target.height));
    const int width = std::min(camera.PixelWidth(), target.width - x);
    const int height = std::min(camera.PixelHeight(), target.height - y);
    if (width <= 0 || height <= 0) return;
    glEnable(GL_SCISSOR_TEST);
    SetViewport(x, y, width, height);

    GLbitfield clear = 0;
    switch (camera.clearFlags) {
      // Skybox is treated as a solid colour: both clear to the camera's background colour.
      case engine::CameraClearFlags::Skybox:
      case engine::CameraClearFlags::SolidColor:
        clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        break;
      case engine::CameraClearFlags::Depth:
        clear = GL_DEPTH_BUFFER_BIT;
        break;
      case engine::CameraClearFlags::Nothing:
        break;
    }
    if (clear != 0) {
      const engine::Color bg = camera.backgroundColor;
      glClearColor(bg.r, bg.g, bg.b, bg.a);
      glDepthMask(GL_TRUE);
      glClear(clear);
    }

    // The camera's picture fills the view behind everything, cropped to keep its proportions.
    const auto* graphics = engine_.FindService<graphics::Graphics>();
    if (const engine::Texture* picture = graphics ? graphics->CameraBackground(camera) : nullptr;
        picture != nullptr && picture->Width() > 0 && picture->Height() > 0) {
      gpu.BeginFlat(width, height);
      // The picture replaces the cleared colour whatever its alpha. BeginFlat has already turned
      // depth writes off, so the picture cannot hide a mesh.
      glDisable(GL_BLEND);
      const assets::TextureWindow window =
          assets::CoverWindow(static_cast<float>(picture->Width()) / static_cast<float>(picture->Height()),
                              static_cast<float>(width) / static_cast<float>(height));
      float u0 = window.offset.x, u1 = window.offset.x + window.scale.x;
      // Swapping the two ends mirrors the same crop: u from 0.1 to 0.9 then runs from 0.9 to 0.1.
      if (graphics->CameraBackgroundMirrored(camera)) std::swap(u0, u1);
      gpu.TexturedRect({0, 0, static_cast<float>(width), static_cast<float>(height)}, gpu.TextureOf(picture),
                       engine::kWhite, u0, window.offset.y, u1, window.offset.y + window.scale.y);
    }

    const engine::Matrix4 view = camera.WorldToCameraMatrix();
    const engine::Matrix4 viewProjection = camera.ProjectionMatrix() * view;
    glUseProgram(gpu.meshProgram.Get());
    glUniform1i(gpu.meshTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    // Undoes what BeginFlat may have set for the picture, whose depth test, depth writes and
    // blending all differ from what meshes need.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const auto* drawn = graphics != nullptr ? &graphics->MeshRenderers() : nullptr;
    if (drawn != nullptr)
      drawn->ForEach([&](const graphics::MeshRenderer& renderer) {
        const engine::SceneObject& owner = renderer.Owner();
        if (!OnMask(camera.cullingMask, owner.Layer())) return;
        const auto* filter = owner.GetComponent<graphics::MeshFilter>();
        if (filter == nullptr || !filter->mesh) return;
        // Fetched before the vertex array is bound below, since an upload binds arrays of its own
        // and ends with none bound.
        Gpu::MeshEntry* mesh = gpu.MeshOf(*filter->mesh);
        if (mesh == nullptr) return;
        const assets::Material* material = renderer.material.Get();
        const engine::Color color = material != nullptr ? material->color : engine::kWhite;
        const engine::Matrix4 model = owner.GetTransform().LocalToWorldMatrix();
        const engine::Matrix4 mvp = viewProjection * model;
        const glm::mat3 normalToView = NormalMatrix(view * model);
        assets::TextureWindow window =
            material != nullptr ? material->mainTextureWindow : assets::TextureWindow{};
        if (material != nullptr && material->effect == assets::BlitEffect::MirrorHorizontally) {
          // Starts at the window's far edge and walks back: offset 0 and scale 1 become offset 1
          // and scale -1, so u = 0.25 reads 0.75.
          window.offset.x += window.scale.x;
          window.scale.x = -window.scale.x;
        }
        glUniformMatrix4fv(gpu.meshMvp, 1, GL_FALSE, &mvp[0][0]);
        glUniformMatrix3fv(gpu.meshNormal, 1, GL_FALSE, &normalToView[0][0]);
        glUniform4f(gpu.meshColor, color.r, color.g, color.b, color.a);
        glUniform4f(gpu.meshUvWindow, window.scale.x, window.scale.y, window.offset.x, window.offset.y);
        // Lit only with one normal per vertex, the same test MeshOf uses when it fills in normals.
        glUniform1f(gpu.meshLit, filter->mesh->normals.size() == filter->mesh->vertices.size() ? 1.0f : 0.0f);
        glBindTexture(GL_TEXTURE_2D,
                      gpu.TextureOf(material != nullptr ? material->mainTexture.Get() : nullptr));
        glBindVertexArray(mesh->array.Get());
        glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
      });

    // Particles: small squares facing the camera, where their effects say they are.
    std::vector<MeshVertex> quads;
    // Corners are spread along the camera's own right and up axes in world space, which keeps each
    // square facing it without a model matrix.
    const engine::Transform& eye = camera.GetTransform();
    const engine::Vector3 right = eye.Right();
    const engine::Vector3 up = eye.Up();
    if (const auto* effects = engine_.FindService<media::ParticleEffects>()) {
      std::vector<media::Particle> particles;
      effects->Enabled().ForEach([&](const media::ParticleSystem& effect) {
        if (OnMask(camera.cullingMask, effect.Owner().Layer())) effect.AddParticles(particles);
      });
      for (const media::Particle& particle : particles) {
        const engine::Vector3& centre = particle.centre;
        const float half = particle.halfSize;
        const engine::Vector3 corners[4] = {
            centre - right * half - up * half, centre + right * half - up * half,
            centre + right * half + up * half, centre - right * half + up * half};
        // Two triangles per square, 0-1-2 and 0-2-3, sharing the diagonal between corners 0 and 2.
        for (int k : {0, 1, 2, 0, 2, 3}) {
          const engine::Vector3& p = corners[k];
          quads.push_back({{p.x, p.y, p.z}, {0, 0, 0}, {0, 0}});
        }
      }
    }
    if (!quads.empty()) {
      // The vertices are already in world space and carry zero normals, so this matrix only has to
      // be valid.
      const glm::mat3 none(1.0f);
      glUniformMatrix4fv(gpu.meshMvp, 1, GL_FALSE, &viewProjection[0][0]);
      glUniformMatrix3fv(gpu.meshNormal, 1, GL_FALSE, &none[0][0]);
      glUniform4f(gpu.meshColor, 1, 1, 1, 0.85f);
      glUniform4f(gpu.meshUvWindow, 1, 1, 0, 0);
      glUniform1f(gpu.meshLit, 0.0f);
      glBindTexture(GL_TEXTURE_2D, gpu.white.Get());
      glBindVertexArray(gpu.dynamicMeshArray.Get());
      // The vertex array does not hold the GL_ARRAY_BUFFER binding that glBufferData writes
      // through, so the buffer is bound separately.
      glBindBuffer(GL_ARRAY_BUFFER, gpu.dynamicMeshBuffer.Get());
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(MeshVertex)), quads.data(),
                   GL_STREAM_DRAW);
      // Particles are tested against the meshes' depth but do not write their own, so a
      // translucent square does not block those drawn after it.
      glDepthMask(GL_FALSE);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
      glDepthMask(GL_TRUE);
    }
    glBindVertexArray(0);

    if (renderTexture != nullptr) {
      // Read back at once: scripts and blits use a render texture's pixels on the CPU.
      assets::Image& pixels = renderTexture->Pixels();
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // Reads the whole target, not just this camera's rectangle, so the pixels also hold what
      // other cameras drew into it. The call waits for the GL to finish drawing.
      glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.pixels.data());
      renderTexture->MarkChanged();
    } else {
      screenDirty_ = true;
    }
  });
}

// Finishes the frame in layers, each over the last: canvas elements in layout order, immediate
// labels, then registered overlays. It also begins the frame itself, so a scene without a camera
// still gets a cleared screen.
void Renderer::OnFrameDrawn() {
  Guarded("drawing the screen's overlays", [&] {
    BeginFrameIfNeeded();
    Gpu& gpu = *gpu_;
    const int width = gpu.screen.width;
    const int height = gpu.screen.height;
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.screen.framebuffer.Get());
    // A camera's scissor would otherwise cut the overlays to its rectangle.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    gpu.BeginFlat(width, height);
    // Holds the texts of this pass only; the painter fills it again below.
    drawnTexts_.clear();
    ScreenPainter painter(gpu, engine_.GetLog(), width, height, &drawnTexts_);

    if (auto* ui = engine_.FindService<ui::UiService>()) {
      // One walk gives every element's rectangle; asking each for its own would walk its siblings again.
      const ui::ScreenLayout layout = ui->Layout();
      for (const auto& [graphic, rect] : layout.Elements()) {
        const engine::Color color = graphic->DisplayedColor();
        if (auto* text = dynamic_cast<ui::Text*>(graphic)) {
          const ui::Canvas* canvas = text->GetCanvas();
          const float scale = canvas != nullptr ? canvas->TextScale() : 1.0f;
          // Scales with the canvas and rounds: 14 at a scale of 1.5 gives 21. At least 1, so a
          // tiny canvas does not ask for size 0.
          const int size =
              std::max(1, static_cast<int>(std::lround(static_cast<float>(text->fontSize) * scale)));
          painter.SetCanvasText(true);
          painter.DrawTextOn(text->text, rect, size, color, text->layout, text->backdrop);
          painter.SetCanvasText(false);
        } else if (auto* image = dynamic_cast<ui::Image*>(graphic)) {
          painter.Picture(rect, image->picture.Get(), color);
          painter.Outline(rect, image->outline, image->outlineWidth);
        } else if (auto* raw = dynamic_cast<ui::RawImage*>(graphic)) {
          painter.Picture(rect, raw->texture.Get(), color);
        } else {
          // A graphic of no kind known here is drawn as a plain rectangle in its colour.
          painter.FillRect(rect, color);
        }
      }
    }
    if (auto* gui = engine_.FindService<ui::ImmediateGui>()) {
      for (const ui::GuiLabel& label : gui->Labels()) {
        // Fills the label's whole rectangle, unlike a canvas text's backdrop, which follows the
        // lines.
        if (label.style.backdrop.a > 0) painter.FillRect(label.rect, label.style.backdrop);
        if (const engine::Texture* background = label.style.background.Get()) {
          painter.Picture(label.rect, background, label.guiColor);
        }
        painter.DrawText(label.text, label.rect, label.style.fontSize, label.color, label.style.layout);
      }
    }
    for (const auto& overlay : overlays_) overlay(painter);
    glBindVertexArray(0);
    screenDirty_ = true;
    gpu.EndFrame();
  });
}

// Copies the screen only when something was drawn since the last read; otherwise it returns false
// and leaves the image as it was.
bool Renderer::ReadScreen(assets::Image& screen) {
  if (!drawing_ || !screenDirty_) return false;
  bool read = false;
  Guarded("reading the screen", [&] {
    const GlTarget& target = gpu_->screen;
    // The image is allocated anew only when size or format differ, so reading frame after frame
    // reuses its memory.
    if (screen.width != target.width || screen.height != target.height ||
        screen.format != assets::TextureFormat::RGBA32) {
      screen = assets::Image(target.width, target.height, assets::TextureFormat::RGBA32);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.Get());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, screen.pixels.data());
    screenDirty_ = false;
    read = true;
  });
  return read;
}

// Scales the frame to the largest size that fits with its proportions kept, and centres it. A 1280
// by 720 frame in a 1000 by 1000 window is scaled by 0.78125 to 1000 by 562, 219 pixels up from
// the bottom.
void Renderer::PresentToWindow(int width, int height) {
  Guarded("showing the frame", [&] {
    const GlTarget& target = gpu_->screen;
    // The framebuffer has no name until a first frame has begun, so there is nothing to show
    // before that.
    if (!target.framebuffer || width <= 0 || height <= 0) return;
    const float scale =
        std::min(static_cast<float>(width) / target.width, static_cast<float>(height) / target.height);
    const int shownWidth = static_cast<int>(target.width * scale);
    const int shownHeight = static_cast<int>(target.height * scale);
    const int x = (width - shownWidth) / 2;
    const int y = (height - shownHeight) / 2;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor limits both the clear and the blit, so it goes off first; the clear then paints
    // the bars around the picture black.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.Get());
    glBlitFramebuffer(0, 0, target.width, target.height, x, y, x + shownWidth, y + shownHeight,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  });
}

void Renderer::Finish() {
  // Blocks until the GL has carried out every command so far, where EndFrame waits only for the
  // frame before.
  Guarded("finishing the frame", [] { glFinish(); });
}

// Withdraws from Graphics only if this renderer is still its screen source, so another one set
// since stays. Overlays are dropped along with whatever their callbacks hold, and the context
// itself stays until the renderer goes.
void Renderer::OnShutdown() {
  if (auto* graphics = engine_.FindService<graphics::Graphics>();
      graphics && graphics->GetScreenSource() == this) {
    graphics->SetScreenSource(nullptr);
  }
  overlays_.clear();
  if (gpu_ && context_) {
    try {
      context_->MakeCurrent();
    } catch (const RenderError&) {
      // The objects go with the context.
    }
  }
  gpu_.reset();
  drawing_ = false;
}

}  // namespace render
