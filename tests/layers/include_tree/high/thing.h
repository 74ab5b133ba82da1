#pragma once
// A higher folder's header, which includes a lower folder's, a file beside it and an outside library.

#include <vector>

#include "low/base.h"

inline int Thing() {
  return Base() + static_cast<int>(std::vector<int>{1}.size());
}
