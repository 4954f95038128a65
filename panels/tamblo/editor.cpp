/*
 * Works out the numbers and texts the pad editor draws. `hit_span` turns the pad's settings and
 * the hit's length into a `HitSpan`, whose gain then shapes the waveform and the envelope line
 * from those same fields. The cell lookups check their indices, so a selection that no longer fits
 * the pad gives a fallback.
 */
#include "panels/tamblo/editor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <fmt/format.h>

namespace panels::tamblo {

namespace {

// The decay setting at and above which the pad plays its sample's own tail.
constexpr double kDecayOff = 9999.5;
// A product that lands a rounding error above a whole number of pairs still counts as that
// number (0.115 s of a 0.5 s hit with 500 pairs is 115 pairs, not 116).
constexpr double kPairSlack = 1e-9;

}  // namespace

HitSpan hit_span(const dsp::tamblo::PadValues& v, double length, size_t count) {
  namespace r = dsp::tamblo::pad_row;
  HitSpan g;
  // Twelve semitones double the rate, and a cent is a hundredth of a semitone.
  g.rate = std::exp2((v[r::tune_st] + v[r::cents] / 100.0) / 12.0);
  g.attack = v[r::attack_ms] / 1000.0;
  g.hold = v[r::hold_ms] / 1000.0;
  g.start = v[r::start_ms] / 1000.0;
  g.decay = v[r::decay_ms] < kDecayOff ? v[r::decay_ms] / 1000.0 : INFINITY;
  // Envelope times are playback seconds, so the rate turns them into seconds of the sample. The
  // factor 1.15 reaches 69 dB down: a 100 ms decay at rate 1, with start, attack and hold at 0,
  // ends at 0.115 s.
  g.end = std::isfinite(g.decay) ? std::min(g.start + g.rate * (g.attack + g.hold + 1.15 * g.decay), length) : length;
  const double f = length > 0 ? std::clamp(g.end / length, 0.05, 1.0) : 1.0;
  // The bounds stay in order for `clamp` at any count, and the final min gives 0 pairs for an
  // empty overview.
  const size_t lo = std::min<size_t>(2, count), hi = std::max<size_t>(2, count);
  const double want = std::ceil(f * double(count) - kPairSlack);
  g.pairs = std::min(std::clamp(want > 0 ? size_t(want) : size_t(0), lo, hi), count);
  g.first = v[r::reverse] > 0.5 ? count - g.pairs : 0;
  // Derived from whole pairs and not from `end`, so the ruler and start marker agree with the
  // drawn waveform.
  g.span = count > 0 ? length * double(g.pairs) / double(count) : 0.0;
  g.start_at = g.span > 0 ? std::clamp(g.start / g.span, 0.0, 1.0) : 0.0;
  return g;
}

double HitSpan::gain(double x) const {
  if (x < start_at) return 0.0;
  const double t = (x - start_at) * span / rate;
  double g = attack > 0 ? std::min(t / attack, 1.0) : 1.0;
  // −6.9078 is ln 0.001, a fall of 60 dB. A decay of 0 gives exp(−∞) = 0 right after the hold.
  if (t - attack - hold > 0 && std::isfinite(decay)) g *= std::exp(-6.9078 * (t - attack - hold) / decay);
  return g;
}

double ruler_step(double span) {
  // A span of 0.115 s fails 0.01 with 11.5 steps and takes 0.025 with 4.6.
  for (double step : {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0})
    if (span / step <= 9) return step;
  return 5.0;
}

std::string sounds_text(double secs) {
  const double ms = secs * 1000.0;
  if (ms < 100) return fmt::format("{:.1f} ms", ms);
  if (ms < 1000) return fmt::format("{:.0f} ms", ms);
  return fmt::format("{:.2f} s", secs);
}

int choke_shown(double setting, std::optional<int64_t> kit_choke) {
  const long own = std::lround(setting);
  if (own != -1) return int(own);
  if (!kit_choke) return -1;
  // The kit's 0 becomes 100 because the header prints a group for values above 0.
  return *kit_choke == 0 ? 100 : int(*kit_choke);
}

std::pair<size_t, size_t> shown_cell(const tk::PadDef& pad, const std::optional<std::pair<size_t, size_t>>& selected) {
  if (selected && selected->first < pad.layers.size() && selected->second < pad.layers[selected->first].rr.size())
    return *selected;
  return {pad.layers.empty() ? 0 : pad.layers.size() - 1, 0};
}

const tk::Rr* loaded_rr(const tk::Kit* kit, uint8_t note, std::pair<size_t, size_t> cell) {
  if (!kit) return nullptr;
  const uint16_t i = kit->note_map[note & 0x7F];
  if (i == tk::kNoPad || i >= kit->pads.size()) return nullptr;
  const tk::Pad& pad = kit->pads[i];
  if (cell.first >= pad.layers.size() || cell.second >= pad.layers[cell.first].rrs.size()) return nullptr;
  return &pad.layers[cell.first].rrs[cell.second];
}

std::string first_file_name(const tk::PadDef& pad, std::pair<size_t, size_t> cell) {
  if (cell.first >= pad.layers.size() || cell.second >= pad.layers[cell.first].rr.size()) return {};
  // The map is ordered by key, so the first file is the one with the smallest key.
  const std::map<std::string, std::string>& files = pad.layers[cell.first].rr[cell.second].files;
  if (files.empty()) return {};
  return std::filesystem::path(files.begin()->second).filename().string();
}

}  // namespace panels::tamblo
