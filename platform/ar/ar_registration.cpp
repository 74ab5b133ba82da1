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

void ReadImageTargetFields(ImageTarget& t, assets::FieldReader& read) {
  // "sourceKind": 0 image file, 1 target data file; "pathType": 0 absolute, 1 relative to the shipped data.
  read("sourceKind", t.sourceKind);
  read("pathType", t.imageFileSource.pathType);
  read("path", t.imageFileSource.path);
  read("name", t.imageFileSource.name);
  read("scale", t.imageFileSource.scale);
  read("targetDataPathType", t.targetDataFileSource.pathType);
  read("targetDataPath", t.targetDataFileSource.path);
  read("tracker", t.tracker);
  read("TargetLoad", t.TargetLoad);
  read("TargetFound", t.TargetFound);
  read("TargetLost", t.TargetLost);
}

void RegisterArTypes(assets::ComponentRegistry& registry) {
  registry.Register<ImageTarget>("ImageTarget", ReadImageTargetFields);
  registry.Register<ImageTracker>("ImageTracker", [](ImageTracker&, assets::FieldReader&) {});
  registry.Register<PictureColoring>("PictureColoring", [](PictureColoring& p, assets::FieldReader& read) {
    read("cameraImageRenderer", p.cameraImageRenderer);
  });
  registry.Register<CameraImageRenderer>(
      "CameraImageRenderer",
      [](CameraImageRenderer& r, assets::FieldReader& read) { read("FrameUpdate", r.FrameUpdate); });
  registry.Register<RenderCamera>("RenderCamera", [](RenderCamera& r, assets::FieldReader& read) {
    read("targetCamera", r.targetCamera);
  });
  registry.Register<ArSession>("ArSession", [](ArSession& s, assets::FieldReader& read) {
    read("centerMode", s.centerMode);
    read("worldRoot", s.worldRoot);
    read("camera", s.camera);
    read("cameraRoot", s.cameraRoot);
    read("FrameChange", s.FrameChange);
  });
  registry.Register<WorldRoot>("WorldRoot", [](WorldRoot&, assets::FieldReader&) {});
  registry.Register<MotionTrackingCamera>(
      "MotionTrackingCamera",
      [](MotionTrackingCamera& c, assets::FieldReader& read) { read("DeviceCreated", c.DeviceCreated); });
  registry.Register<SurfaceTracker>("SurfaceTracker", [](SurfaceTracker& s, assets::FieldReader& read) {
    read("target", s.target);
    read("defaultDistance", s.defaultDistance);
  });
  registry.Register<VideoRecorder>("VideoRecorder", [](VideoRecorder&, assets::FieldReader&) {});
  registry.Register<SparseSpatialMapWorker>("SparseSpatialMapWorker",
                                            [](SparseSpatialMapWorker&, assets::FieldReader&) {});
  registry.Register<SparseSpatialMap>("SparseSpatialMap", [](SparseSpatialMap& m, assets::FieldReader& read) {
    // "sourceKind": 0 a map being built, 1 a map of the map service.
    read("sourceKind", m.sourceKind);
    read("ID", m.mapServiceSource.ID);
    read("Name", m.mapServiceSource.Name);
    read("mapWorker", m.mapWorker);
    read("showPointCloud", m.showPointCloud);
  });
  registry.Register<DenseSpatialMapBuilder>("DenseSpatialMapBuilder",
                                            [](DenseSpatialMapBuilder&, assets::FieldReader&) {});
  registry.Register<CloudRecognizer>("CloudRecognizer", [](CloudRecognizer&, assets::FieldReader&) {});
}

}  // namespace ar
