// Rounding as the platform's numeric conversions do it: to the nearest whole number, halves to
// the even neighbour (2.5 gives 2, 3.5 gives 4).
#pragma once

#include <cmath>

namespace qm {

inline double RoundHalfEven(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

}  // namespace qm
