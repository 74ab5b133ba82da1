#pragma once
// Fields of the JSON bodies and files the service reads.

#include <cmath>
#include <nlohmann/json.hpp>

namespace cloud {

// A finite number above 0 (JSON integers too), into `out`.
inline bool PositiveNumber(const nlohmann::json& value, double& out) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  if (!std::isfinite(number) || number <= 0) return false;
  out = number;
  return true;
}

}  // namespace cloud
