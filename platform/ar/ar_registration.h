#pragma once
// Makes the package's scene components available to object templates of asset archives.

namespace assets {
class ComponentRegistry;
}  // namespace assets

namespace ar {

// Registers "ImageTarget", "ImageTracker", "PictureColoring", "CameraImageRenderer", "RenderCamera",
// "ArSession", "WorldRoot", "MotionTrackingCamera", "SurfaceTracker", "VideoRecorder",
// "SparseSpatialMapWorker", "SparseSpatialMap", "DenseSpatialMapBuilder" and "CloudRecognizer". Cloud
// credentials are never read from templates: they are settings of the running app.
void RegisterArTypes(assets::ComponentRegistry& registry);

}  // namespace ar
