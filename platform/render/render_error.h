#pragma once
// Why drawing failed: a context that cannot be made, a shader that does not build, a GL error.

#include <stdexcept>

namespace render {

class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace render
