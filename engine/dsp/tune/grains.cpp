// The grain scheduling of the pitch corrector's synthesis: one grain per sung period, laid out at
// the corrected spacing (pitch-synchronous overlap-add), read from the input rings through the
// windowed-sinc table (synthesis.cpp) so that a grain can be resampled for a formant shift; dry
// and wet are crossfaded when the voicing starts and stops.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/tune/synthesis.h"
#include "engine/dsp/tune/tune.h"

namespace dsp::tune {

namespace {

constexpr float kTwoPi = 6.2831855f;

int free_slot(const std::array<Tune::Grain, Tune::kGrains>& grains, int last_grain) noexcept {
  for (int k = 0; k < Tune::kGrains; ++k)
    if (!grains[size_t(k)].in_use) return k;
  return (last_grain + 1) % Tune::kGrains;  // the oldest is cut off
}

float median3(const std::array<float, 3>& v) noexcept {
  return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
}

// The pitch class of a note, 0..11 for negative notes too.
inline size_t pitch_class(int note) noexcept { return size_t(((note % 12) + 12) % 12); }

}  // namespace

float Tune::dry_share(uint8_t& fade, double t, double fade_start, float fade_len) noexcept {
  if (fade == 0) return 1.0f;
  if (fade == 1) return 0.0f;
  const float r = float((t - fade_start) / double(fade_len));
  if (fade == 2) {
    if (r >= 1.0f) {
      fade = 1;
      return 0.0f;
    }
    return 1.0f - smooth01(r);
  }
  if (r >= 1.0f) {
    fade = 0;
    return 1.0f;
  }
  return smooth01(r);
}

void Tune::start_grain() noexcept {
  const double t = double(now);
  const float P = pred_period;
  const double O = t + double(P) - double(latency_samples);  // the earliest analysis position
  Found f = mark_at(O + double(P));
  const float w = f.period;
  double Q = f.pos;
  while (Q < O) Q += double(std::max(w, 8.0f));
  has_target = false;
  correction = 0.0f;
  note_time = 0.0f;
  in_tolerance = false;
  pitch_hist.fill(std::numeric_limits<float>::quiet_NaN());
  next_ana_period = next_syn_period = w;
  const int slot = free_slot(grains, last_grain);
  Grain& g = grains[size_t(slot)];
  g.centre = Q + double(latency_samples);
  g.offset = double(latency_samples);
  g.left = std::max(float(g.centre - t), 1.0f);
  g.right = w;
  g.ratio = 1.0f;
  g.gain = 1.0f;
  g.in_use = true;
  last_grain = slot;
  last_centre = g.centre;
  last_offset = double(latency_samples);
  fade = 2;
  fade_len = g.left;
  fade_start = t;
  active = true;
  pending = false;
}

void Tune::prepare_grain() noexcept {
  // 1. Where the newest grain was read, and the mark about one period after it.
  const double A0 = last_centre - last_offset;
  const float P0 = next_ana_period;
  Found f = mark_at(A0 + 1.5 * double(P0));
  if (f.pos <= A0 + 0.5 * double(P0)) f = {A0 + double(P0), P0};
  const double S = f.pos;
  const float Pa = std::max(f.period, 8.0f);

  // 2-3. The sung pitch on the grid, and the median of the last three readings.
  const float sung_note = 12.0f * std::log2(sample_rate / Pa / 440.0f) + 69.0f;
  const float diff = sung_note - grid_st;
  if (std::isnan(pitch_hist[0])) {
    pitch_hist.fill(diff);
  } else {
    pitch_hist[0] = pitch_hist[1];
    pitch_hist[1] = pitch_hist[2];
    pitch_hist[2] = diff;
  }
  const float m = median3(pitch_hist);
  const int P = int(std::round(m));

  // 4. The nearest allowed note (the lower one on a tie): held MIDI pitch classes or the scale.
  const bool midi_mode = midi_target && held_count > 0;
  const uint8_t* table = midi_mode ? held_pc.data() : allowed.data();
  bool have_best = false;
  int best = 0;
  for (int j = P - 11; j <= P + 11; ++j) {
    if (table[pitch_class(j)] == 0) continue;
    if (!have_best || std::fabs(m - float(j)) < std::fabs(m - float(best))) {
      best = j;
      have_best = true;
    }
  }

  // 5. Hysteresis: a held target stays unless another note is more than 0.15 semitone nearer.
  bool renewed = false;
  if (have_best) {
    const bool keep = has_target && (best == target_note ||
                                     (table[pitch_class(target_note)] != 0 &&
                                      std::fabs(m - float(target_note)) <= std::fabs(m - float(best)) + 0.15f));
    if (!keep) {
      has_target = true;
      target_note = best;
      renewed = true;
    }
  } else if (has_target) {
    has_target = false;
    renewed = true;
  }
  if (renewed) {
    note_time = 0.0f;
    pitch_smooth = diff;
    dev_slow = diff - float(has_target ? target_note : P);
    dev_fast = 0.0f;
    in_tolerance = false;
  }

  // 6. Time since the last grain.
  const float dt = next_syn_period / sample_rate;
  note_time += dt;
  pitch_smooth += (diff - pitch_smooth) * (1.0f - std::exp(-dt / 0.15f));

  // 7. The voice passes as sung without a target, on a bypass switch or outside the note range.
  const bool bypass = !has_target || (!midi_mode && allowed[pitch_class(target_note)] == 2) ||
                      sung_note < range_low - 0.5f || sung_note > range_high + 0.5f;
  const float T = float(has_target ? target_note : P);

  // 8. Tolerance, with hysteresis.
  const float threshold = in_tolerance ? 1.5f * tolerance_st + 0.03f : tolerance_st;
  in_tolerance = std::fabs(T - pitch_smooth) <= threshold && tolerance_st > 0.0f;

  // 9. The slow intonation and the fast wobble (vibrato) around the target.
  const float V = diff - T;
  dev_slow += (V - dev_slow) * (1.0f - std::exp(-kTwoPi * 2.5f * dt));
  dev_fast += ((V - dev_slow) - dev_fast) * (1.0f - std::exp(-kTwoPi * 10.0f * dt));

  // 10. The correction wanted, keeping the singer's vibrato from 60 ms into a note.
  float raw = 0.0f;
  if (!bypass && !in_tolerance) {
    const float vib = std::clamp(smooth01((note_time - 0.06f) / 0.15f) * dev_fast, -1.0f, 1.0f);
    raw = amount * (T + vib * vibrato - diff);
  }

  // 11. Retune speed, slowed on held notes by humanise.
  const float s = speed_ms + humanize * 300.0f * smooth01((note_time - 0.12f) / 0.4f);
  const float c = s >= 0.5f ? correction + (raw - correction) * (1.0f - std::exp(-dt * 1000.0f / s)) : raw;
  correction = std::fabs(c) < 2e-4f && raw == 0.0f ? 0.0f : c;

  // 12. Added vibrato, fading in over 300 ms after its delay.
  vib_phase += dt * vib_rate_hz;
  vib_phase -= std::floor(vib_phase);
  const float added = vib_depth <= 0.0f ? 0.0f
                                        : std::sin(kTwoPi * vib_phase) * vib_depth * 0.01f *
                                              smooth01((note_time * 1000.0f - vib_delay_ms) / 300.0f);

  // 13. Meter state.
  sung = sung_note;
  target = bypass ? 0.0f : T + grid_st;
  shift = correction + added + transpose_st;

  // 14. The pitch ratio and the grain's resampling ratio.
  const float rho = std::clamp(std::exp2(shift / 12.0f), 0.45f, 2.3f);
  const float g = std::clamp(formant_follow ? formant_ratio * rho : formant_ratio, 0.5f, 2.0f);
  identity = std::fabs(shift) < 5e-4f && std::fabs(g - 1.0f) < 1e-6f;

  // 15. Spacing and width. Unshifted grains lock onto the marks once their offset has drifted
  // back within half a sample of the latency.
  float spacing = 0.0f, width = 0.0f;
  if (identity) {
    const double d = last_offset - double(latency_samples);
    double centre = 0.0;
    if (std::fabs(d) < 0.5) {
      centre = S + double(latency_samples);
      phase_locked = true;
    } else {
      const double pa = double(Pa);
      const double step = d <= 0.5 * pa ? pa - std::min(d, 0.0035 * pa)
                                        : pa + std::min(std::max(pa - d, 0.0), 0.0035 * pa) + 0.001;
      centre = last_centre + step;
      phase_locked = false;
    }
    spacing = width = std::max(float(centre - last_centre), 8.0f);
  } else {
    spacing = std::max(Pa / rho, 8.0f);
    width = std::max(std::min(spacing, Pa / g), 6.0f);
    phase_locked = false;
  }

  // 16. The newest grain fades out exactly as the next one fades in.
  grains[size_t(last_grain)].right = width;
  next_ana_period = Pa;
  next_syn_period = spacing;
  next_centre = last_centre + double(spacing);
  next_width = width;
  next_ratio = g;
  next_gain = std::sqrt(spacing / width);
  pending = true;
}

void Tune::launch_grain() noexcept {
  const int slot = free_slot(grains, last_grain);
  double offset = double(latency_samples);
  if (!phase_locked) {
    // Read from a mark that is fully written, with room for the interpolator's four samples
    // ahead and for the resampled grain's reach.
    const double margin = double(latency_samples) + (identity ? 0.0 : 4.0);
    const double reach = double(next_width) * double(std::fabs(next_ratio - 1.0f)) * 1.1;
    const Found y = mark_at(next_centre - (margin + reach) + 0.001);
    offset = std::max(next_centre - y.pos, double(latency_samples));
  }
  Grain& g = grains[size_t(slot)];
  g.centre = next_centre;
  g.offset = offset;
  g.left = g.right = next_width;
  g.ratio = next_ratio;
  g.gain = next_gain;
  g.in_use = true;
  last_grain = slot;
  last_centre = next_centre;
  last_offset = offset;
  pending = false;
}

void Tune::stop_grains() noexcept {
  const float w = std::max(next_ana_period, 8.0f);
  grains[size_t(last_grain)].right = w;
  fade = 3;
  fade_len = w;
  fade_start = last_centre;
  active = false;
}

}  // namespace dsp::tune
