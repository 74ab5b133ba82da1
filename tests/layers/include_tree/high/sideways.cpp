// A folder that includes one of its own layer without its row saying so.

#include "high/thing.h"
#include "side/other.h"

int Sideways() {
  return Thing() + Other();
}
