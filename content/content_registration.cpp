#include "content/content_registration.h"

#include "content/model_image_target.h"
#include "platform/ar/ar_registration.h"
#include "platform/assets/component_registry.h"

void RegisterContentTypes(assets::ComponentRegistry& registry) {
  registry.Register<ModelImageTarget>("ModelImageTarget", [](ModelImageTarget& t, assets::FieldReader& read) {
    ar::ReadImageTargetFields(t, read);
    read("modelName", t.modelName);
    read("isLock", t.isLock);
    read("isInit", t.isInit);
  });
}
