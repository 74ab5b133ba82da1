#pragma once
// The One-Euro filter: a low-pass filter whose cut-off rises with the signal's speed, so a value at rest
// stops jittering while a moving one does not trail.

namespace vision {

struct OneEuroParameters {
  // Cut-off in Hz at rest; lower is steadier.
  double minCutoff = 1.0;
  // How fast the cut-off rises with speed (per unit of the value per second); higher trails less.
  double beta = 0.3;
  // Cut-off for the speed estimate itself.
  double derivativeCutoff = 1.0;
};

class OneEuroFilter {
 public:
  explicit OneEuroFilter(OneEuroParameters parameters = {}) : parameters_(parameters) {}

  // The filtered value of `value` seen at `seconds`; the first call, and one after Reset, passes it through.
  double operator()(double value, double seconds);
  void Reset() { started_ = false; }

 private:
  OneEuroParameters parameters_;
  bool started_ = false;
  double last_ = 0;
  double speed_ = 0;
  double time_ = 0;
};

}  // namespace vision
