/*
 * Gives the enum values their spelled-out names, with one overload for each enum, chosen by the
 * argument's type. The views returned point at string literals, so callers may keep them. The
 * switches have no default case, which lets a compiler warn when a new enumerator is left out.
 */
#include "platform/ar/ar_types.h"

namespace ar {

std::string_view Name(CenterMode value) {
  switch (value) {
    case CenterMode::FirstTarget:
      return "FirstTarget";
    case CenterMode::Camera:
      return "Camera";
    case CenterMode::SpecificTarget:
      return "SpecificTarget";
    case CenterMode::WorldRoot:
      return "WorldRoot";
    case CenterMode::ExternalControl:
      return "ExternalControl";
  }
  // Reached only by a number that is no enumerator, such as a cast of 9, which gives an empty name
  // rather than an error; the other overloads end the same way.
  return "";
}

std::string_view Name(TrackingStatus value) {
  switch (value) {
    case TrackingStatus::NotTracking:
      return "NotTracking";
    case TrackingStatus::Limited:
      return "Limited";
    case TrackingStatus::Tracking:
      return "Tracking";
  }
  return "";
}

std::string_view Name(MotionTrackingDeviceType value) {
  switch (value) {
    case MotionTrackingDeviceType::MotionTracker:
      return "MotionTracker";
    case MotionTrackingDeviceType::ARKit:
      return "ARKit";
    case MotionTrackingDeviceType::ARCore:
      return "ARCore";
  }
  return "";
}

std::string_view Name(SparseWorkingMode value) {
  switch (value) {
    case SparseWorkingMode::Build:
      return "Build";
    case SparseWorkingMode::Localize:
      return "Localize";
  }
  return "";
}

std::string_view Name(LocalizationMode value) {
  switch (value) {
    case LocalizationMode::UntilSuccess:
      return "UntilSuccess";
    case LocalizationMode::KeepUpdate:
      return "KeepUpdate";
  }
  return "";
}

// The names follow the enumerators and not their numbers, so reordering the enum leaves the text
// unchanged.
std::string_view Name(CloudStatus value) {
  switch (value) {
    case CloudStatus::UnknownError:
      return "UnknownError";
    case CloudStatus::FoundTarget:
      return "FoundTarget";
    case CloudStatus::TargetNotFound:
      return "TargetNotFound";
    case CloudStatus::ReachedAccessLimit:
      return "ReachedAccessLimit";
    case CloudStatus::RequestIntervalTooLow:
      return "RequestIntervalTooLow";
  }
  return "";
}

}  // namespace ar
