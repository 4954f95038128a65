#include "panels/fx/eq/edit.h"

#include <algorithm>
#include <cmath>

namespace fx::eq {

using dsp::eq::BandType;

int type_class(BandType t) {
  switch (t.value) {
    case BandType::bell:
    case BandType::notch:
    case BandType::band_pass: return 0;
    case BandType::tilt: return 1;
    default: return 2;  // shelves and cuts
  }
}

bool is_cut(BandType t) { return t == BandType::low_cut || t == BandType::high_cut; }

double truncate_to(double v, double step) {
  // A step below 1 is 1/n for a whole n: multiplying by n and dividing the integer by n keeps
  // 0.1 and 0.01 steps exact where multiplying by the step would not.
  if (step < 1.0) {
    const double n = std::round(1.0 / step);
    return std::trunc(v * n) / n;
  }
  return std::trunc(v / step) * step;
}

namespace {

// The frequency step of a frequency: 0.1 Hz below 100, 1 below 1000, 10 below 10000, else 100.
double freq_step(double hz) { return hz < 100.0 ? 0.1 : hz < 1000.0 ? 1.0 : hz < 10000.0 ? 10.0 : 100.0; }

// Counts steps of 0.1 Hz by multiplying by 10, so that no error of 0.1 enters.
double steps_of(double hz, double step) { return step < 1.0 ? hz * 10.0 : hz / step; }
double from_steps(double n, double step) { return step < 1.0 ? n / 10.0 : n * step; }

}  // namespace

double drag_freq(double hz) {
  const double f = std::clamp(hz, 10.0, 30000.0);
  return truncate_to(f, freq_step(f));
}

double add_freq(double hz) {
  const double f = std::clamp(hz, 10.0, 30000.0);
  const double step = freq_step(f);
  return from_steps(std::round(steps_of(f, step)), step);  // std::round: halves away from zero
}

BandType type_at(double hz) {
  if (hz < 30.0) return BandType::low_cut;
  if (hz < 90.0) return BandType::low_shelf;
  if (hz <= 9000.0) return BandType::bell;
  if (hz <= 16000.0) return BandType::high_shelf;
  return BandType::high_cut;
}

std::optional<uint32_t> added_band(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("band");
  if (it == answer.end() || !it->is_number()) return std::nullopt;
  const double n = it->get<double>();
  if (!(n >= 1.0 && n <= double(dsp::eq::kBands)) || n != std::floor(n)) return std::nullopt;
  return uint32_t(n) - 1;
}

void eq_put_field(uint32_t band, nlohmann::json& object, int field, double value) {
  const std::string_view name = dsp::eq::band_name(int(band), field);
  if (name.empty() || band >= uint32_t(dsp::eq::kBands)) return;
  object[std::string(name)] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json add_args(std::string_view target, const model::Plugin& model, BandType type, double freq,
                        double gain) {
  nlohmann::json args = {{"target", std::string(target)},
                         {"plugin", model.instance_id},
                         {"freq", add_freq(freq)},
                         {"type", std::string(type.name())}};
  if (is_cut(type)) {
    args["slope"] = 24;
  } else if (!type.gainless()) {
    args["gain"] = std::round(std::clamp(gain, -30.0, 30.0) * 10.0) / 10.0;
  }
  return args;
}

}  // namespace fx::eq
