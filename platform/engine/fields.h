#pragma once
// One list of a component's fields, read by everything that walks them: the template reader of asset
// archives, the re-aiming of references when a hierarchy is copied, and JSON records.
//
//   class Door : public engine::Script {
//    public:
//     float speed = 1;
//     engine::Ref<engine::SceneObject> hinge;
//     engine::Event<Door> Opened;
//     template <class V>
//     void Fields(V& v) {
//       v("speed", speed);
//       v("hinge", hinge);       // read from a template as a path, re-aimed in every copy
//       v("Opened", Opened);
//       v("seen", engine::State(seen_));  // filled at run time: re-aimed in copies, never read from a
//       template
//     }
//    private:
//     std::vector<engine::Ref<engine::SceneObject>> seen_;
//   };
//
// A visitor is called as v(name, field) for each field, in order. A derived type's Fields calls its base's
// first (`Base::Fields(v);`). Adding the component (`AddComponent<T>`, or a template of its registered
// type) is all it takes: the engine re-aims the references of every copy from this list.

#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Component;
class ReferenceVisitor;

// A field that scripts fill while they run: copies re-aim its references, templates never set it.
template <class T>
struct StateField {
  T& value;
};
template <class T>
StateField<T> State(T& value) {
  return {value};
}

namespace fields_detail {

struct Probe {
  template <class U>
  void operator()(std::string_view, U&&) {}
};

// A container whose items may hold references (not a string, not a vector of numbers).
template <class T>
concept Range = requires(T& range) {
  typename T::value_type;
  range.begin();
  range.end();
}
&&!std::is_arithmetic_v<typename T::value_type>;

}  // namespace fields_detail

// A type that lists its fields with `template <class V> void Fields(V&)`.
template <class T>
concept HasFields = requires(T& record, fields_detail::Probe& probe) {
  record.Fields(probe);
};

// The type of a function that walks the fields of a component whose exact type it knows.
using VisitFieldsFn = void (*)(Component&, ReferenceVisitor&);

}  // namespace engine
