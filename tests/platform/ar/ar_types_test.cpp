// The names the package gives its values.

#include "platform/ar/ar_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Each enumerator is compared with its literal text, so a changed spelling or letter case in a
// name fails here, as does an enumerator mapped to a neighbour's text. A value added to one of
// these enums is not covered until it gets a line of its own.
TEST(ArNames, EveryValueHasThePackagesName) {
  EXPECT_EQ(ar::Name(ar::CenterMode::FirstTarget), "FirstTarget");
  EXPECT_EQ(ar::Name(ar::CenterMode::Camera), "Camera");
  EXPECT_EQ(ar::Name(ar::CenterMode::SpecificTarget), "SpecificTarget");
  EXPECT_EQ(ar::Name(ar::CenterMode::WorldRoot), "WorldRoot");
  EXPECT_EQ(ar::Name(ar::CenterMode::ExternalControl), "ExternalControl");
  // The names alone would still match if the enumerators were reordered, so this pins the number
  // as well. A new mode placed before ExternalControl would push it from 4 to 5.
  EXPECT_EQ(static_cast<int>(ar::CenterMode::ExternalControl), 4) << "the order is the package's";
  EXPECT_EQ(ar::Name(ar::TrackingStatus::NotTracking), "NotTracking");
  EXPECT_EQ(ar::Name(ar::TrackingStatus::Limited), "Limited");
  EXPECT_EQ(ar::Name(ar::TrackingStatus::Tracking), "Tracking");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::MotionTracker), "MotionTracker");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::ARKit), "ARKit");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::ARCore), "ARCore");
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Build), "Build");
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Localize), "Localize");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::UntilSuccess), "UntilSuccess");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::KeepUpdate), "KeepUpdate");
  EXPECT_EQ(ar::Name(ar::CloudStatus::UnknownError), "UnknownError");
  EXPECT_EQ(ar::Name(ar::CloudStatus::FoundTarget), "FoundTarget");
  EXPECT_EQ(ar::Name(ar::CloudStatus::TargetNotFound), "TargetNotFound");
  EXPECT_EQ(ar::Name(ar::CloudStatus::ReachedAccessLimit), "ReachedAccessLimit");
  EXPECT_EQ(ar::Name(ar::CloudStatus::RequestIntervalTooLow), "RequestIntervalTooLow");
}

}  // namespace
