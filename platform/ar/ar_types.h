/*
 * Declares scoped enums, so a value of one kind cannot pass for another or for an integer without
 * a cast.
 */
#pragma once
// Value kinds of the AR package and the names it gives them.

#include <string_view>

namespace ar {

// ArSession leaves the scene camera in place for Camera and ExternalControl, and moves it for the
// other three.
enum class CenterMode { FirstTarget, Camera, SpecificTarget, WorldRoot, ExternalControl };
enum class TrackingStatus { NotTracking, Limited, Tracking };
enum class MotionTrackingDeviceType { MotionTracker, ARKit, ARCore };
enum class SparseWorkingMode { Build, Localize };
enum class LocalizationMode { UntilSuccess, KeepUpdate };
// UnknownError is 0, so a zero-initialised status does not read as a found target.
enum class CloudStatus {
  UnknownError,
  FoundTarget,
  TargetNotFound,
  ReachedAccessLimit,
  RequestIntervalTooLow
};

std::string_view Name(CenterMode value);
std::string_view Name(TrackingStatus value);
std::string_view Name(MotionTrackingDeviceType value);
std::string_view Name(SparseWorkingMode value);
std::string_view Name(LocalizationMode value);
std::string_view Name(CloudStatus value);

}  // namespace ar
