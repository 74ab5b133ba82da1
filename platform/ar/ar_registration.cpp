/*
 * Enters the AR components in the registry that asset archives use, pairing each C++ type with the
 * string that object templates know it by.
 */
#include "platform/ar/ar_registration.h"

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/cloud_recognizer.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/picture_coloring.h"
#include "platform/ar/render_camera.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/ar/surface_tracker.h"
#include "platform/ar/video_recorder.h"
#include "platform/ar/world_root.h"
#include "platform/assets/component_registry.h"

namespace ar {

// The string is separate from the class name, so renaming a class leaves existing templates
// working as long as its string stays the same. A new component needs both its header above and a
// line here; its fields then follow from its own field list, with no second list to keep in step.
void RegisterArTypes(assets::ComponentRegistry& registry) {
  // Each type's fields come from its field list.
  registry.Register<ImageTarget>("ImageTarget");
  registry.Register<ImageTracker>("ImageTracker");
  registry.Register<PictureColoring>("PictureColoring");
  registry.Register<CameraImageRenderer>("CameraImageRenderer");
  registry.Register<RenderCamera>("RenderCamera");
  registry.Register<ArSession>("ArSession");
  registry.Register<WorldRoot>("WorldRoot");
  registry.Register<MotionTrackingCamera>("MotionTrackingCamera");
  registry.Register<SurfaceTracker>("SurfaceTracker");
  registry.Register<VideoRecorder>("VideoRecorder");
  registry.Register<SparseSpatialMapWorker>("SparseSpatialMapWorker");
  registry.Register<SparseSpatialMap>("SparseSpatialMap");
  registry.Register<DenseSpatialMapBuilder>("DenseSpatialMapBuilder");
  registry.Register<CloudRecognizer>("CloudRecognizer");
}

}  // namespace ar
