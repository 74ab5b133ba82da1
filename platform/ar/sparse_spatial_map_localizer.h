#pragma once
// The localiser of a sparse map worker: while started, it looks for the worker's loaded maps around the
// device and reports the one it recognises as the worker's localised map.

#include "platform/ar/ar_types.h"

namespace ar {

class SparseSpatialMapWorker;

struct SparseSpatialMapLocalizerConfig {
  LocalizationMode localizationMode = LocalizationMode::UntilSuccess;
};

class SparseSpatialMapLocalizer {
 public:
  explicit SparseSpatialMapLocalizer(SparseSpatialMapWorker& worker) : worker_(worker) {}
  SparseSpatialMapLocalizer(const SparseSpatialMapLocalizer&) = delete;
  SparseSpatialMapLocalizer& operator=(const SparseSpatialMapLocalizer&) = delete;

  SparseSpatialMapLocalizerConfig LocalizerConfig;

  void StartLocalization();
  // The localised map, if any, stops being localised at once.
  void StopLocalization();
  bool IsLocalizing() const { return running_; }

 private:
  friend class SparseSpatialMapWorker;
  SparseSpatialMapWorker& worker_;
  bool running_ = false;
  // In the until-success mode the search ends with the first success.
  bool succeeded_ = false;
};

}  // namespace ar
