#pragma once
// A folder of the same layer as high/ whose row lets it use high/.

#include "high/thing.h"

inline int Other() {
  return Thing();
}
