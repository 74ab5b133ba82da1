#pragma once
// What a tap on a model does, wherever it is noticed (a press anywhere on the screen, a ray that hits the
// model): the model's tap particles replay, its animation advances ("next") and the host is told the
// model's name.

#include "platform/engine/scene_object.h"

void PlayTapEffects(engine::SceneObject& model);
