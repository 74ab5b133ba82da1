#pragma once
// Makes the package's scene components available to object templates of asset archives.

namespace assets {
class ComponentRegistry;
class FieldReader;
}  // namespace assets

namespace ar {

class ImageTarget;

// Registers "ImageTarget", "ImageTracker", "PictureColoring", "CameraImageRenderer", "RenderCamera",
// "ArSession", "WorldRoot", "MotionTrackingCamera", "SurfaceTracker", "VideoRecorder",
// "SparseSpatialMapWorker", "SparseSpatialMap", "DenseSpatialMapBuilder" and "CloudRecognizer". Cloud
// credentials are never read from templates: they are settings of the running app.
void RegisterArTypes(assets::ComponentRegistry& registry);

// Reads the fields of an image target, or of a type derived from it, from a template's manifest.
void ReadImageTargetFields(ImageTarget& target, assets::FieldReader& read);

}  // namespace ar
