/*
 * Tests a target template from its image target component down to its first child and returns the
 * text of the first failure, so one call names one problem.
 */
#include "content/model_target_check.h"

#include "content/model_image_target.h"
#include "platform/ar/image_target.h"
#include "platform/ar/picture_coloring.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

std::string ModelTargetProblem(const engine::SceneObject& target, bool locked) {
  const std::string name = "'" + target.Name() + "'";
  if (!target.GetComponent<ModelImageTarget>()) {
    // ModelImageTarget derives from ar::ImageTarget, so it must be ruled out first for this
    // message to be true.
    if (target.GetComponent<ar::ImageTarget>())
      return name + " carries the AR package's plain image target, not the module's ModelImageTarget";
    return name + " carries no image target: add a ModelImageTarget component";
  }
  // For a locked model the children are not examined, so a target without any passes.
  if (locked) return {};
  // Has to precede GetChild(0) below, which needs a first child.
  if (target.GetTransform().ChildCount() == 0)
    return name + " has no model: add the model as its first child";
  if (!target.GetTransform().GetChild(0).Owner().GetComponent<ar::PictureColoring>())
    return "the model of " + name + " has no picture colouring: add a PictureColoring component to " + name +
           "'s first child";
  return {};
}
