/*
 * Holds the pitch corrector's control side: it sizes and clears the state, turns a parameter map
 * into ready-to-use settings, tracks held MIDI notes and reports meters and traces, while
 * `synthesis` does the per-sample work on the same object. `prepare` has to come before
 * `set_params`, because the look-ahead is counted in samples at the stored rate. Each `process`
 * call applies the block's MIDI events, runs the audio in chunks, then writes the meters from the
 * state left at the end.
 */
#include "engine/dsp/tune/tune.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/tune/synthesis.h"

namespace dsp::tune {

namespace {

constexpr double kPi = 3.14159265358979323846;

float value_or(const ParamMap& map, std::string_view name, float fallback) noexcept {
  const auto it = map.find(name);
  return it == map.end() ? fallback : float(it->second);
}

bool switch_on(const ParamMap& map, std::string_view name) noexcept { return value_or(map, name, 0.0f) > 0.5f; }

// The look-ahead of mode 1 in whole samples (halves away from zero); mode 0 has none.
uint64_t look_ahead(const ParamMap& map, float sample_rate) noexcept {
  // The negated test also sends a NaN mode to 0.
  if (!(value_or(map, "mode", 0.0f) > 0.5f)) return 0;
  const int voice = whole_param(map, "voice", 1, 0, 3);
  // For the "mid" row, 16 ms at 44100 Hz is 705.6, so 706 samples.
  const double v = std::round(double(kVoices[voice].latency_ms) * 0.001 * double(sample_rate));
  return v > 0.0 ? uint64_t(v) : 0;
}

}  // namespace

uint32_t latency_of(const ParamMap& map, float sample_rate) noexcept { return uint32_t(look_ahead(map, sample_rate)); }

SincTable make_sinc_table() {
  SincTable t{};
  for (int r = 0; r <= 256; ++r) {
    const double x = double(r) / 256.0;
    double sum = 0.0;
    double h[8];
    for (int j = 0; j < 8; ++j) {
      // Signed distance from the wanted point to tap j: with r = 128, taps 3 and 4 lie at -0.5 and
      // 0.5 and weigh the same.
      const double s = double(j - 3) - x;
      const double sinc = std::fabs(s) < 1e-6 ? 1.0 : std::sin(kPi * s) / (kPi * s);
      const double u = std::clamp(s / 4.0, -1.0, 1.0);
      // A Blackman window four samples to each side: 1 at the centre, 0 at u = -1 and u = 1.
      const double w = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2.0 * kPi * u);
      h[j] = sinc * w;
      sum += h[j];
    }
    // Dividing by the sum removes the gain error of the cut-off sinc, so a constant signal keeps
    // its level at each fraction.
    for (int j = 0; j < 8; ++j) t[size_t(r)][size_t(j)] = float(h[j] / sum);
  }
  return t;
}

Tune::Tune() : detector(), sinc(make_sinc_table()), scratch(kScratch, 0.0f), span(kSpan, 0.0f) {
  for (size_t k : {trace::kSung, trace::kTuned, trace::kTarget}) traces.set_signed(k);
  prepare(1024, 48000.0f);
}

void Tune::prepare(uint32_t, float sr) {
  sample_rate = sr;
  // About 0.3 s of history, rounded up to a power of two so that `mask` can wrap indices: 48000 Hz
  // wants 14400 and gets 16384.
  const uint64_t want = uint64_t(std::max(0.0f, std::trunc(0.3f * sr)));
  const uint64_t n = std::max<uint64_t>(8192, std::bit_ceil(std::max<uint64_t>(want, 1)));
  in_l.assign(n, 0.0f);
  in_r.assign(n, 0.0f);
  in_mono.assign(n, 0.0f);
  mask = n - 1;
  detector.prepare(sr);
  detector.set_range(kVoices[1].low_hz, kVoices[1].high_hz);
  traces.prepare(sr);
  // Comes last because `reset` derives `now` from the new mask.
  reset();
}

// Clears the signal history and the tracking but leaves the settings, the latency and the held
// MIDI notes, so a key still down keeps counting.
void Tune::reset() {
  std::fill(in_l.begin(), in_l.end(), 0.0f);
  std::fill(in_r.begin(), in_r.end(), 0.0f);
  std::fill(in_mono.begin(), in_mono.end(), 0.0f);
  now = 4 * (mask + 1);
  detector.clear();
  mark_pos.fill(0.0);
  mark_period.fill(0.0f);
  mark_count = 0;
  last_mark = 0.0;
  next_check = 0;
  ana_period = 0.0f;
  period_vel = 0.0f;
  pred_period = 100.0f;
  weak = drift = 0;
  voiced = false;
  has_target = false;
  target_note = 0;
  sung = target = shift = 0.0f;
  in_tolerance = false;
  correction = note_time = pitch_smooth = dev_slow = dev_fast = vib_phase = 0.0f;
  pitch_hist.fill(0.0f);
  for (Grain& g : grains) g.in_use = false;
  active = pending = false;
  fade = 0;
  // Both smoothed values start at their settings instead of gliding there after a reset.
  mix_smooth = mix;
  gain_smooth = out_gain;
}

void Tune::set_params(const ParamMap& map) {
  const bool hard = switch_on(map, "hard_tune");
  const int voice = whole_param(map, "voice", 1, 0, 3);
  allowed = processor_tuning(map).mask;
  // Hard tune overrides these four whatever the map says; the `vib_` settings below are still
  // read.
  if (hard) {
    speed_ms = 0.0f;
    humanize = 0.0f;
    vibrato = 0.0f;
    amount = 1.0f;
  } else {
    speed_ms = std::max(value_or(map, "speed_ms", 20.0f), 0.0f);
    humanize = std::clamp(value_or(map, "humanize", 0.3f), 0.0f, 1.0f);
    vibrato = std::clamp(value_or(map, "vibrato", 1.0f), 0.0f, 1.0f);
    amount = std::clamp(value_or(map, "amount", 1.0f), 0.0f, 1.0f);
  }
  vib_depth = std::max(value_or(map, "vib_depth", 0.0f), 0.0f);
  vib_rate_hz = value_or(map, "vib_rate_hz", 5.5f);
  vib_delay_ms = value_or(map, "vib_delay_ms", 350.0f);
  tolerance_st = std::max(value_or(map, "tolerance", 0.0f), 0.0f) * 0.01f;
  transpose_st = value_or(map, "transpose", 0.0f) + value_or(map, "fine", 0.0f) * 0.01f;
  // The grid is not clamped beyond the reference: the voice shifter moves it by whole
  // transpositions through `detune`.
  grid_st = 12.0f * std::log2(std::clamp(value_or(map, "reference_hz", 440.0f), 400.0f, 480.0f) / 440.0f) +
            value_or(map, "detune", 0.0f) * 0.01f;
  formant_ratio = std::exp2(std::clamp(value_or(map, "formant", 0.0f), -12.0f, 12.0f) / 12.0f);
  formant_follow = switch_on(map, "formant_follow");
  midi_target = switch_on(map, "midi_target");
  mix = std::clamp(value_or(map, "mix", 1.0f), 0.0f, 1.0f);
  out_gain = std::pow(10.0f, value_or(map, "output_db", 0.0f) / 20.0f);
  range_low = value_or(map, "range_low", 24.0f);
  range_high = value_or(map, "range_high", 108.0f);
  detector.set_range(kVoices[voice].low_hz, kVoices[voice].high_hz);
  const uint64_t lat = look_ahead(map, sample_rate);
  // Grains were placed for the old look-ahead, so a change drops the voiced stretch; an unchanged
  // value leaves a sounding note alone.
  if (lat != latency_samples) {
    // The voice passes dry until the next note is found.
    latency_samples = lat;
    voiced = false;
    for (Grain& g : grains) g.in_use = false;
    active = pending = false;
    fade = 0;
  }
  traces.tap()->store(meter::kLatency, float(latency_samples));
}

void Tune::track_midi(std::span<const MidiEvent> events) noexcept {
  for (const MidiEvent& e : events) {
    const uint8_t note = e.d1 & 0x7F;
    if (e.is_note_on()) {
      // Only a change of state counts, so a repeated note-on or a stray note-off cannot unbalance
      // the counters. With notes 48 and 60 down, class 0 holds 2 and survives the release of one.
      if (!held[note]) {
        held[note] = true;
        ++held_pc[note % 12];
        ++held_count;
      }
    } else if (e.is_note_off()) {
      if (held[note]) {
        held[note] = false;
        --held_pc[note % 12];
        --held_count;
      }
    } else if (e.kind() == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
      // Controllers 120 and 123 are MIDI's all sound off and all notes off.
      held.fill(false);
      held_pc.fill(0);
      held_count = 0;
    }
  }
}

void Tune::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  track_midi(ctx.events);
  float peak = 0.0f;
  // Sample by sample the analysis and the synthesis; per chunk the traces and the peak.
  SynthesisTraces tr;
  for (uint32_t at = 0; at < frames; at += SynthesisTraces::kChunk) {
    const uint32_t m = std::min(SynthesisTraces::kChunk, frames - at);
    synthesis(*this, left + at, right + at, m, tr);
    traces.push_span(trace::kSung, tr.sung, m);
    traces.push_span(trace::kTuned, tr.tuned, m);
    traces.push_span(trace::kTarget, tr.target, m);
    traces.push_span(trace::kInput, tr.input, m);
    // `synthesis` wrote in place, so this measures the output; the input trace comes from `tr`.
    peak = std::max(peak, common::abs_max2(left + at, right + at, m));
  }
  write_meters(peak);
}

void Tune::write_meters(float block_peak) noexcept {
  tap::FxTap& t = *traces.tap();
  const bool sounding = active && sung > 0.0f;
  t.store(meter::kSung, sounding ? sung : 0.0f);
  t.store(meter::kTarget, sounding ? target : 0.0f);
  // Pitches are in semitones, so 60.2 sung against 60 reads 20 cents.
  t.store(meter::kCents, sounding && target > 0.0f ? (sung - target) * 100.0f : 0.0f);
  t.store(meter::kSounding, sounding ? 1.0f : 0.0f);
  t.raise(meter::kPeak, block_peak);
  t.store(meter::kCorrection, sounding ? correction * 100.0f : 0.0f);
  t.store(meter::kOutPitch, sounding ? sung + shift : 0.0f);
  uint32_t pcs = 0;
  for (int k = 0; k < 12; ++k)
    if (held_pc[size_t(k)] != 0) pcs |= 1u << k;
  t.store(meter::kHeldClasses, float(pcs));
  t.store(meter::kClarity, detector.clarity);
}

}  // namespace dsp::tune
