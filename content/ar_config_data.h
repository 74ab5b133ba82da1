#pragma once
// The content configuration: the models the host wants shown, read from "mivoArConfig.json".

#include <optional>
#include <string>
#include <vector>

struct ArModel {
  std::string modelName;
  bool isLock = false;
  std::string md5;

  template <class V>
  void Fields(V& v) {
    v("modelName", modelName);
    v("isLock", isLock);
    v("md5", md5);
  }
};

struct ArConfigData {
  // Absent until the reader sets it; a file without "models", or with "models": null, lists no model.
  std::optional<std::vector<ArModel>> models;

  template <class V>
  void Fields(V& v) {
    v("models", models);
  }
};
