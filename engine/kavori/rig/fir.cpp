#include "engine/kavori/rig/fir.h"

#include <algorithm>

#include <Eigen/Core>

namespace kavori::rig {

void Fir::reserve(size_t n) {
  if (history.size() < 2 * n) history.assign(2 * n, 0.0f);
  kernel.reserve(n);
}

void Fir::load(std::span<const float> taps) {
  if (taps.empty()) {
    kernel.assign(1, 1.0f);
  } else {
    kernel.assign(taps.begin(), taps.end());
  }
  if (history.size() < 2 * kernel.size()) history.resize(2 * kernel.size());
  clear();
}

void Fir::write(float y) noexcept {
  const size_t n = kernel.size();
  pos = pos == 0 ? n - 1 : pos - 1;
  history[pos] = y;
  history[pos + n] = y;
}

float Fir::run(float y) noexcept {
  write(y);
  using Vec = Eigen::Matrix<float, Eigen::Dynamic, 1>;
  const auto n = Eigen::Index(kernel.size());
  return Eigen::Map<const Vec>(kernel.data(), n).dot(Eigen::Map<const Vec>(history.data() + pos, n));
}

void Fir::clear() noexcept {
  std::fill(history.begin(), history.end(), 0.0f);
  pos = 0;
}

}  // namespace kavori::rig
