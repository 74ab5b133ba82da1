#pragma once
// A lower folder's header.

inline int Base() {
  return 1;
}
