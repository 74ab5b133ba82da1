// A lower folder that includes upward.

#include "high/thing.h"

int Upward() {
  return Thing();
}
