/*
 * Builds a fixed set of materials and two meshes in code and keeps them in a map keyed by resource
 * name. The constructor fills the map through Add, which owns what it is given, and Find hands out
 * plain pointers that last until replacement or shutdown.
 */
#include "platform/assets/builtin_resources.h"

#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/engine.h"

namespace assets {

namespace {

std::unique_ptr<Mesh> MakeCube() {
  auto mesh = std::make_unique<Mesh>();
  mesh->SetName(std::string(BuiltinResources::kCubeMesh));
  // Four vertices a face so every face has its own normal and texture corners.
  const engine::Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : normals) {
    // The Y faces take X as their first edge direction, since Y would be parallel to the normal
    // and the cross product zero, collapsing the face.
    const engine::Vector3 u = std::abs(n.y) > 0.5f ? engine::Vector3(1, 0, 0) : engine::Vector3(0, 1, 0);
    const engine::Vector3 v = glm::cross(n, u);
    const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
    const engine::Vector2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      // For normal (1, 0, 0), corner (-1, -1) lands at (0.5, -0.5, -0.5) with texture corner (0,
      // 0).
      mesh->vertices.push_back(n * 0.5f + u * (c.x * 0.5f) + v * (c.y * 0.5f));
      mesh->normals.push_back(n);
      mesh->uv.push_back((c + engine::Vector2(1)) * 0.5f);
    }
    // Indices are offset by the face's first vertex, so the second face uses 4, 5, 6, 4, 6, 7.
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(base + i);
  }
  return mesh;
}

std::unique_ptr<Mesh> MakeQuad() {
  auto mesh = std::make_unique<Mesh>();
  mesh->SetName(std::string(BuiltinResources::kQuadMesh));
  const engine::Vector2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    mesh->vertices.push_back({c.x - 0.5f, c.y - 0.5f, 0});
    mesh->normals.push_back({0, 0, -1});
    mesh->uv.push_back(c);
  }
  // Clockwise as seen from the front, as the cube's faces.
  mesh->indices = {0, 3, 2, 0, 2, 1};
  return mesh;
}

}  // namespace

BuiltinResources::BuiltinResources(engine::Engine&) {
  Add(std::make_unique<Material>(std::string(kDefaultMaterial)));
  Add(std::make_unique<Material>(std::string(kContentMaterial)));
  auto mirror = std::make_unique<Material>(std::string(kMirrorMaterial));
  mirror->effect = BlitEffect::MirrorHorizontally;
  Add(std::move(mirror));
  Add(MakeCube());
  Add(MakeQuad());
}

engine::Object* BuiltinResources::Find(std::string_view name) const {
  auto it = resources_.find(name);
  return it == resources_.end() ? nullptr : it->second.get();
}

void BuiltinResources::Add(std::unique_ptr<engine::Object> resource) {
  std::string name = resource->Name();
  // Replacing a name destroys the previous resource, leaving pointers from earlier Find calls
  // dangling.
  resources_[name] = std::move(resource);
}

}  // namespace assets
