#include "engine/commands/tamblo/numbers.h"

#include <cmath>

namespace commands::tamblo {

namespace {

Json rounded(double v, double scale) {
  const double r = std::round(v * scale) / scale;  // std::round takes halves away from zero
  if (!std::isfinite(r)) return nullptr;
  return r;
}

}  // namespace

Json two_decimals(double v) { return rounded(v, 100.0); }
Json one_decimal(double v) { return rounded(v, 10.0); }

}  // namespace commands::tamblo
