#pragma once
// What the model viewer needs of a model's target template (the object "ImageTarget-" followed by the
// model's name in its asset archive), checked in one place for the loader and for ar-pack.

#include <string>

namespace engine {
class SceneObject;
}

// Empty when the model viewer can show the template, else why not and what to do: it carries the
// module's ModelImageTarget (not the AR package's plain image target) and, for a model that is not
// locked, its first child is the model and carries a picture colouring.
std::string ModelTargetProblem(const engine::SceneObject& target, bool locked = false);
