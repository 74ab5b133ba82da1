#include "platform/vision/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace vision {

namespace {
double Alpha(double cutoff, double dt) {
  const double tau = 1.0 / (2 * std::numbers::pi * cutoff);
  return 1.0 / (1.0 + tau / dt);
}
}  // namespace

double OneEuroFilter::operator()(double value, double seconds) {
  const double dt = seconds - time_;
  if (!started_ || !(dt > 0)) {
    // A repeated or backward time stamp restarts the filter rather than divide by nothing.
    if (!started_ || dt < 0) {
      started_ = true;
      speed_ = 0;
      last_ = value;
    }
    time_ = seconds;
    return last_;
  }
  const double rawSpeed = (value - last_) / dt;
  speed_ += Alpha(parameters_.derivativeCutoff, dt) * (rawSpeed - speed_);
  const double cutoff = parameters_.minCutoff + parameters_.beta * std::abs(speed_);
  last_ += Alpha(cutoff, dt) * (value - last_);
  time_ = seconds;
  return last_;
}

}  // namespace vision
