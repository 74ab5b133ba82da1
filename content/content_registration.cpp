#include "content/content_registration.h"

#include "content/model_image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/assets/component_registry.h"

void RegisterContentTypes(assets::ComponentRegistry& registry) {
  // Its fields, the image target's among them, come from ModelImageTarget::Fields.
  registry.Register<ModelImageTarget>("ModelImageTarget");
}
