#pragma once
// Triangles with their vertex attributes, as drawn by mesh renderers and hit by mesh colliders.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace assets {

struct Bounds {
  engine::Vector3 min{0, 0, 0};
  engine::Vector3 max{0, 0, 0};
  engine::Vector3 Center() const { return (min + max) * 0.5f; }
  engine::Vector3 Size() const { return max - min; }
};

// The elements of one vertex attribute or of the indices: the mesh's own, or a view of elements that
// something else keeps and never changes (model tables read where they lie in an archive's bytes). Reading
// never copies; the first change makes the elements the mesh's own (Edit).
template <class T>
class MeshArray {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const T*;

  MeshArray() = default;
  MeshArray(std::initializer_list<T> values) : owned_(values) {}
  MeshArray(std::vector<T> values) : owned_(std::move(values)) {}  // NOLINT: implicit, as a vector
  MeshArray& operator=(std::vector<T> values) {
    owned_ = std::move(values);
    Unview();
    return *this;
  }
  MeshArray& operator=(std::initializer_list<T> values) { return *this = std::vector<T>(values); }

  // `elements` lie in memory that `keeper` holds unchanged.
  static MeshArray View(std::shared_ptr<const void> keeper, std::span<const T> elements) {
    MeshArray array;
    array.keeper_ = std::move(keeper);
    array.view_ = elements;
    return array;
  }
  bool IsView() const { return keeper_ != nullptr; }

  const T* data() const { return keeper_ ? view_.data() : owned_.data(); }
  std::size_t size() const { return keeper_ ? view_.size() : owned_.size(); }
  bool empty() const { return size() == 0; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& front() const { return *data(); }
  const T& back() const { return data()[size() - 1]; }
  operator std::span<const T>() const { return {data(), size()}; }  // NOLINT: implicit, as a span
  operator std::vector<T>() const { return {begin(), end()}; }      // NOLINT: implicit, as a vector

  // The elements to change, the mesh's own from now on.
  std::vector<T>& Edit() {
    if (keeper_) {
      owned_.assign(view_.begin(), view_.end());
      Unview();
    }
    return owned_;
  }
  void push_back(const T& value) { Edit().push_back(value); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return Edit().emplace_back(std::forward<Args>(args)...);
  }
  void resize(std::size_t size) { Edit().resize(size); }
  void reserve(std::size_t size) { Edit().reserve(size); }
  void clear() {
    owned_.clear();
    Unview();
  }

  friend bool operator==(const MeshArray& a, const MeshArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const MeshArray& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void Unview() {
    keeper_.reset();
    view_ = {};
  }

  std::vector<T> owned_;
  std::shared_ptr<const void> keeper_;
  std::span<const T> view_;
};

class Mesh : public engine::Object {
 public:
  MeshArray<engine::Vector3> vertices;
  MeshArray<engine::Vector3> normals;  // empty or one per vertex
  MeshArray<engine::Vector2> uv;       // empty or one per vertex
  MeshArray<std::uint32_t> indices;    // three per triangle

  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
  Bounds GetBounds() const;
};

}  // namespace assets
