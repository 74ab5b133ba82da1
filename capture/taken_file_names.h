#pragma once
// Names of the files the capture scripts of one engine have made, so that two made within the same second
// never share a file: "<stem><extension>", else "<stem>_2<extension>", "<stem>_3<extension>", ...

#include <functional>
#include <set>
#include <string>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

class TakenFileNames final : public engine::EngineService {
 public:
  explicit TakenFileNames(engine::Engine&) {}

  // The first of those names not taken before in this engine and for which `exists` is false; it counts as
  // taken from then on.
  std::string Take(const std::string& stem, const std::string& extension,
                   const std::function<bool(const std::string&)>& exists);

 private:
  std::set<std::string> taken_;
};
