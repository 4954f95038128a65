#include "panels/kitx/analyzer.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/vec_math.h"
#include "panels/kitx/graph.h"

namespace kitx {

void Analyzer::update(const dsp::tap::TapRing& ring, const FreqAxis& axis, uint32_t count, float sample_rate,
                      float dt, float tilt) {
  if (levels_.size() != count) levels_.assign(count, kFloor);
  const uint64_t w = ring.written();
  if (w == last_)
    idle_ += dt;
  else
    idle_ = 0.0f;
  last_ = w;
  const bool active = idle_ < kActive;
  if (active) spectrum_.run(ring);
  if (count == 0) return;

  const float rise = std::min(kRise * dt, 1.0f);
  const float fall = kFall * dt;
  auto smooth = [&](float& v, float target) {
    if (target > v)
      v += rise * (target - v);
    else
      v = std::max(v - fall, target);
  };
  if (!active) {
    for (float& v : levels_) smooth(v, kFloor);
    return;
  }

  const std::span<const float> bins = spectrum_.levels();
  const size_t m = bins.size();
  const ColumnsKey key{axis.rect.min.x, axis.rect.width(), axis.lo, axis.hi, count, sample_rate, tilt, m};
  if (columns_key_ != key) make_columns(key);
  // Bin powers once per frame, so that wide bands only sum.
  power_.resize(m);
  constexpr float kNeperPerBel = 0.230258509f;  // ln 10 / 10: 10^(dB / 10) = exp(dB ln 10 / 10)
  for (size_t k = wide_from_; k < m; ++k) power_[k] = bins[k] * kNeperPerBel;
  if (wide_from_ < m) dsp::common::exp_span(&power_[wide_from_], &power_[wide_from_], m - wide_from_);
  for (uint32_t i = 0; i < count; ++i) {
    const Column& c = columns_[i];
    float level;
    if (c.kind == Column::None) {
      level = kFloor;
    } else if (c.kind == Column::Narrow) {
      level = bins[c.s] + (bins[c.e] - bins[c.s]) * c.fr;
    } else {
      // Four running sums, so that the additions do not wait on each other (a wide column at the
      // top of the axis covers hundreds of bins).
      double part[4] = {0, 0, 0, 0};
      size_t k = c.s;
      for (; k + 4 <= c.e; k += 4)
        for (size_t l = 0; l < 4; ++l) part[l] += double(power_[k + l]);
      for (; k < c.e; ++k) part[0] += double(power_[k]);
      const double sum = (part[0] + part[1]) + (part[2] + part[3]);
      level = float(10.0 * std::log10(std::max(sum / double(c.e - c.s), 1e-14)));
    }
    // The transform's floor stands for no signal at all: tilted, it would read as sound at the
    // top of a wide axis (-140 dB + 4.5 dB per octave reaches -120 dB at 22 kHz).
    if (level > kFloor + 0.01f) level += c.tilt;
    smooth(levels_[i], level);
  }
}

void Analyzer::make_columns(const ColumnsKey& key) {
  columns_key_ = key;
  columns_.resize(key.count);
  const size_t m = key.bins;
  const float K = key.rate / float(spectrum_.size());
  const float top = std::max(float(m) - 1.001f, 0.0f);
  const double left = key.left, width = key.width;
  const double ratio = key.hi / key.lo;
  wide_from_ = m;
  for (uint32_t i = 0; i < key.count; ++i) {
    Column& c = columns_[i];
    // The centre of column i, as a frequency on the axis.
    const double xi = left + width * (double(i) + 0.5) / double(key.count);
    const float f = float(key.lo * std::pow(ratio, (xi - left) / width));
    const float a = 0.944f * f / K, b = 1.059f * f / K;
    c = {Column::None, 0, 0, 0.0f, 0.0f};
    if (m == 0 || !std::isfinite(a) || !std::isfinite(b)) {
      // No bins, or no frequency to look up (a rate of 0, an axis of no width): the floor.
    } else if (b - a < 1.5f) {
      // Narrow band: the level between the two nearest bins, interpolated in dB.
      const float pos = std::clamp(f / K, 0.0f, top);
      const size_t j = size_t(pos);
      c = {Column::Narrow, uint32_t(j), uint32_t(std::min(j + 1, m - 1)), pos - float(j), 0.0f};
    } else {
      // Wide band: the mean power of the bins it covers.
      const size_t s = std::min(size_t(std::max(std::floor(a), 0.0f)), m - 1);
      const size_t e = std::max(std::min(size_t(std::max(std::ceil(b), 0.0f)), m), s + 1);
      c = {Column::Wide, uint32_t(s), uint32_t(e), 0.0f, 0.0f};
      wide_from_ = std::min(wide_from_, s);
    }
    c.tilt = key.tilt * std::log2(std::max(f / 1000.0f, 0.001f));
  }
}

std::vector<ui::Vec2> Analyzer::points(ui::Rect rect, float db_lo, float db_hi) const {
  std::vector<ui::Vec2> pts;
  pts.reserve(levels_.size());
  const float n = float(std::max<size_t>(levels_.size(), 1));
  for (size_t i = 0; i < levels_.size(); ++i) {
    const float t = std::clamp((levels_[i] - db_lo) / (db_hi - db_lo), -0.02f, 1.0f);
    pts.push_back({rect.min.x + (float(i) + 0.5f) / n * rect.width(), rect.max.y - t * rect.height()});
  }
  return pts;
}

bool Analyzer::silent() const {
  return std::all_of(levels_.begin(), levels_.end(), [](float v) { return v < kSilent; });
}

void draw_spectrum(ui::Painter& p, ui::Rect rect, const Analyzer& an, float db_lo, float db_hi, const SpectrumLook& look) {
  if (an.silent()) return;
  const std::vector<ui::Vec2> pts = an.points(rect, db_lo, db_hi);
  fill_grad(p, pts, look.fill_top, look.fill_bottom, rect.max.y);
  p.polyline(pts, false, look.line, look.width);
}

}  // namespace kitx
