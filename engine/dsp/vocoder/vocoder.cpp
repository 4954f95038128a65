/*
 * Shapes a carrier with the spectrum of the input. `process` cuts a block into segments of at most
 * 16 samples, runs `control_step` at each 16-sample boundary and hands the carrier, from the synth
 * or the sidechain, to `run_segment`, which measures the voice in bands, applies those envelopes
 * to the carrier's bands and mixes the result in place. `set_params` only replaces the settings
 * and redesigns the bank when that can be done at once; smoothing, formant slides and changes of
 * band count play out in the audio path. `prepare` has to run before sound, and the constructor
 * does so with a default rate.
 */
#include "engine/dsp/vocoder/vocoder.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/sidechain.h"
#include "engine/dsp/tune/scale.h"

namespace dsp::vocoder {

namespace {

// The values index `kVocoderParams`, so both must keep the same order. The assertion below
// compares only the lengths and would miss two swapped rows.
enum Row : int {
  kCarrier, kNotes, kChord, kRoot, kOctave, kSnap, kGlide, kFollowProject, kKey, kScale, kWave, kDetune, kNoise,
  kBands, kLow, kHigh, kFormant, kSharpness, kClarity, kConsonants, kAttack, kRelease, kFreeze, kGateDb, kTilt,
  kWidth, kMix, kOutput, kRowCount
};
static_assert(std::size(kVocoderParams) == kRowCount);

// A row's value from the map, or its default when absent or not a number.
double value(const ParamMap& map, Row row) noexcept {
  const ParamSpec& spec = kVocoderParams[row];
  const double v = param_or(map, spec.name, spec.def);
  return std::isfinite(v) ? v : spec.def;
}

// Through a 32-bit float, nearest whole number (halves away from zero), clamped.
int whole(const ParamMap& map, Row row, int lo, int hi) noexcept {
  return int(std::clamp(std::round(float(value(map, row))), float(lo), float(hi)));
}

float clamped(const ParamMap& map, Row row, float lo, float hi) noexcept {
  return std::clamp(float(value(map, row)), lo, hi);
}

// A hidden project entry: missing or not finite counts as absent.
const double* hidden(const ParamMap& map, std::string_view name) noexcept {
  const auto it = map.find(name);
  return it == map.end() || !std::isfinite(it->second) ? nullptr : &it->second;
}

// Key and interval wrap round the octave: key 7 with interval 5 sets class 0. `scale` is used as
// an index unchecked, so callers must keep it in the range of the table.
ScaleMask mask_of(int key, int scale) noexcept {
  ScaleMask m{};
  for (uint8_t i : tune::scales()[size_t(scale)].intervals) m[size_t((key + i) % 12)] = true;
  return m;
}

// A second-order all-pass section at `hz` (alpha = sin(w) / q).
void all_pass(Biquad& b, double hz, double q, double sr) {
  // The numerator is the denominator reversed, which gives a gain of 1 at all frequencies and
  // changes only the phase.
  const double w = 2.0 * M_PI * hz / sr;
  const double alpha = std::sin(w) / q;
  const double c = (1.0 - alpha) / (1.0 + alpha);
  const double d = -2.0 * std::cos(w) / (1.0 + alpha);
  b.b0 = b.a2 = float(c);
  b.b1 = b.a1 = float(d);
  b.b2 = 1.0f;
}

// Both states must be tiny, because one of them can pass through zero while the filter is still
// ringing.
void flush_states(Biquad& b) {
  if (std::fabs(b.s1) < 1e-20f && std::fabs(b.s2) < 1e-20f) b.s1 = b.s2 = 0.0f;
}

// Step of a one-pole smoother that covers about 63 % of the distance in `seconds`; 5 ms at 48 kHz
// gives about 0.0042.
float rate_coefficient(float seconds, float sr) { return 1.0f - std::exp(-1.0f / (seconds * sr)); }

}  // namespace

Vocoder::Vocoder() : tap_(tap::FxTap::make(2, 8192)) {
  set_.notes.mask = mask_of(0, 0);
  prepare(1024, 48000.0f);
}

// The bank is designed from the settings already held, without a formant slide, before `reset`
// clears the running state. Dropping `primed_` last makes the next parameter map take effect at
// once.
void Vocoder::prepare(uint32_t, float sample_rate) noexcept {
  sr_ = sample_rate;
  const double sr = sample_rate;
  detector_.prepare(sample_rate);
  detector_.set_range(65.0f, 1000.0f);
  hp4500_.set(FilterKind::HighPass, sample_rate, 4500.0f, 0.707f, 0.0f);
  lp1200_.set(FilterKind::LowPass, sample_rate, 1200.0f, 0.707f, 0.0f);
  // A light phase smear of each side's sum, so that the summed bands do not ring as one.
  constexpr double kHz[] = {240.0, 610.0, 1500.0, 3300.0, 6400.0};
  constexpr double kQ[] = {1.8, 2.2, 2.6, 3.0, 3.4};
  for (auto& chain : dispersion_)
    for (size_t k = 0; k < chain.size(); ++k) all_pass(chain[k], std::min(kHz[k], 0.4 * sr), kQ[k], sr);
  // Meter frames go out about 50 times a second: 48000 / 50 is 960 samples, or 60 control steps.
  // Below 32 samples the period is held at 1, since a zero would divide by zero on the next line.
  const uint32_t per_50 = uint32_t(std::max(std::floor(sr / 50.0), 0.0));
  frame_period_ = per_50 >= 32 ? per_50 / 16 : 1;
  tap_->set_rates(sample_rate, sample_rate / (16.0f * float(frame_period_)));
  k5_ = rate_coefficient(0.005f, sample_rate);
  k10_ = rate_coefficient(0.01f, sample_rate);
  gate_rise_ = rate_coefficient(0.002f, sample_rate);
  gate_fall_ = rate_coefficient(0.08f, sample_rate);
  level_fall_ = rate_coefficient(0.04f, sample_rate);
  fade_k_ = rate_coefficient(0.0015f, sample_rate);
  smooth_k_ = rate_coefficient(0.015f, sample_rate);
  formant_now_ = set_.bank.formant;
  build_bank();
  reset();
  primed_ = false;
}

void Vocoder::set_params(const ParamMap& map) noexcept {
  VocoderSettings s;
  // The device's own key and scale, or the project's when following it and the host gave one.
  int key = whole(map, kKey, 0, 11);
  int scale = whole(map, kScale, 0, 12);
  s.follow_project = value(map, kFollowProject) > 0.5;
  if (s.follow_project && !map.empty())
    if (const double* pkey = hidden(map, "_pkey"); pkey && *pkey >= 0.0) {
      // Project keys beyond 11 fold into the octave, so 14 becomes 2. A project key without a
      // scale selects the chromatic one instead of the device's own scale.
      key = int(std::fmod(std::trunc(*pkey), 12.0));
      const double* pscale = hidden(map, "_pscale");
      scale = pscale ? int(std::clamp(std::trunc(*pscale), 0.0, 12.0)) : tune::kChromatic;
    }
  s.scale = scale;
  s.sidechain_carrier = std::round(float(value(map, kCarrier))) >= 1.0f;
  s.notes.mode = NoteMode(whole(map, kNotes, 0, 3));
  s.notes.chord = whole(map, kChord, 0, 5);
  s.notes.root = whole(map, kRoot, 24, 84);
  s.notes.octave = whole(map, kOctave, -2, 2);
  s.notes.key = key;
  s.notes.snap = clamped(map, kSnap, 0.0f, 1.0f);
  s.notes.mask = mask_of(key, scale);
  s.synth.wave = Wave(whole(map, kWave, 0, 3));
  s.synth.detune = clamped(map, kDetune, 0.0f, 1.0f);
  s.synth.octave = s.notes.octave;
  s.synth.glide_ms = std::max(float(value(map, kGlide)), 1.0f);
  s.synth.midi = s.notes.mode == NoteMode::midi;
  s.noise = clamped(map, kNoise, 0.0f, 1.0f);
  s.bank.bands = uint32_t(std::clamp(std::floor(float(value(map, kBands)) + 0.5f), 8.0f, 32.0f));
  s.bank.low_hz = clamped(map, kLow, 50.0f, 500.0f);
  s.bank.high_hz = clamped(map, kHigh, 2000.0f, 16000.0f);
  s.bank.formant = clamped(map, kFormant, -12.0f, 12.0f);
  s.bank.sharpness = clamped(map, kSharpness, 0.0f, 1.0f);
  s.bank.tilt_db = clamped(map, kTilt, -12.0f, 12.0f);
  s.bank.width = clamped(map, kWidth, 0.0f, 1.0f);
  s.bank.attack_ms = std::max(float(value(map, kAttack)), 0.5f);
  s.bank.release_ms = std::max(float(value(map, kRelease)), 5.0f);
  s.clarity = clamped(map, kClarity, 0.0f, 1.0f);
  s.consonants = clamped(map, kConsonants, 0.0f, 1.0f);
  s.freeze = value(map, kFreeze) > 0.5;
  s.gate_db = float(value(map, kGateDb));
  s.mix = clamped(map, kMix, 0.0f, 1.0f);
  s.output_gain = std::pow(10.0f, float(value(map, kOutput)) / 20.0f);
  set_ = s;

  // Squared once here so that the sample loop can compare it with the mean square without a root:
  // -40 dB becomes 0.01, then 0.0001.
  const float threshold = std::pow(10.0f, s.gate_db / 20.0f);
  gate_threshold_sq_ = threshold * threshold;
  // Runs from 0.08 at clarity 0 to 1 at clarity 1. `control_step` divides by it, so a band whose
  // carrier level is 0.08 gets the same gain at any clarity, and turning the control mainly
  // changes the balance between bands.
  clarity_floor_ = std::pow(0.08f, 1.0f - s.clarity);
  if (!primed_) {
    // The first map takes effect at once: no glide from the defaults.
    mix_now_ = s.mix;
    gain_now_ = s.output_gain;
    formant_now_ = s.bank.formant;
    primed_ = true;
  }
  // A new band count waits for the bank to fade out (in `process`); anything else is redesigned now.
  if (s.bank.bands == bank_.built.bands) build_bank();
}

// Takes the sliding formant instead of the setting, and the band count straight from the settings.
// The coefficients are copied into one array per kind for the band loops; the filter states are
// left alone, so sound carries on across a redesign.
void Vocoder::build_bank() noexcept {
  BankSpec spec = set_.bank;
  spec.formant = formant_now_;
  design_bank(bank_, spec, sr_);
  for (uint32_t b = 0; b < kMaxBands; ++b) {
    coef_.ab0[b] = bank_.analysis[b].b0;
    coef_.aa1[b] = bank_.analysis[b].a1;
    coef_.aa2[b] = bank_.analysis[b].a2;
    coef_.sb0[b] = bank_.synthesis[b].b0;
    coef_.sa1[b] = bank_.synthesis[b].a1;
    coef_.sa2[b] = bank_.synthesis[b].a2;
  }
}

void Vocoder::clear_bank_state() noexcept { bands_ = BandState{}; }

// Clears the signal history but keeps the settings and the bank design. The voices are silenced
// without touching their phases or pitches, and mix and output gain jump to their targets so that
// playback does not start with a ramp.
void Vocoder::reset() noexcept {
  detector_.prepare(sr_);
  detector_.set_range(65.0f, 1000.0f);
  detector_.dither = 1e-15f;
  clear_bank_state();
  hp4500_.clear();
  lp1200_.clear();
  eh_ = el_ = sibilance_ = mean_square_ = 0.0f;
  gate_env_ = 0.0f;
  notes_.clear();
  for (auto& chain : dispersion_)
    for (Biquad& b : chain) b.clear();
  clock_ = 0;
  for (CarrierVoice& v : synth_.voices) {
    v.note = 255;
    v.level = 0.0f;
    v.gate = 0.0f;
  }
  fade_ = 1.0f;
  band_change_ = false;
  mix_now_ = set_.mix;
  gain_now_ = set_.output_gain;
  counter_ = 0;
  offset_ = 1e-18f;
}

void Vocoder::control_step() noexcept {
  clock_ += 16;
  // The note targets must be set before `update` so that it acts on them in this step. In midi
  // mode `process` has already applied the events due.
  if (set_.notes.mode != NoteMode::midi) notes_.control(set_.notes, synth_);
  const SynthReport report = synth_.update(set_.synth, sr_);

  const BankSpec& want = set_.bank;
  const BankSpec& built = bank_.built;
  if (want.bands != built.bands)
    band_change_ = true;
  else if (want.low_hz != built.low_hz || want.high_hz != built.high_hz || want.sharpness != built.sharpness)
    build_bank();
  // The formant slides at most 60 semitones per second, redesigning the bank as it goes.
  if (std::fabs(formant_now_ - want.formant) > 1e-4f) {
    // There are sr / 16 steps a second, so 960 / sr a step makes 60 semitones a second; at 48 kHz
    // that is 0.02 a step, and an octave takes 0.2 s.
    const float most = 960.0f / sr_;
    formant_now_ += std::clamp(want.formant - formant_now_, -most, most);
  }
  // While a new band count is pending the redesign must wait, because `build_bank` would switch to
  // that count before the old bank has faded out.
  if (!band_change_ && std::fabs(formant_now_ - bank_.built.formant) > 1e-4f) build_bank();

  // Clarity divides each band's carrier level out, so that a dull or bright carrier still
  // speaks every band; at 0 the carrier keeps its own tone.
  const uint32_t n = bank_.n;
  const float clarity = set_.clarity;
  const float scale = 2.2f * bank_.makeup / clarity_floor_;
  for (uint32_t b = 0; b < n; ++b) {
    // The floor limits the boost of near-silent bands: at full clarity the division adds at most a
    // factor of 125.
    const float level = std::max(bands_.carrier_level[b], 0.008f);
    bands_.gain[b] = bank_.tilt[b] * scale / (clarity == 0.0f ? 1.0f : std::pow(level, clarity));
  }

  tap::FxTap& t = *tap_;
  t.store(meter::kBands, float(n));
  t.store(meter::kDetected, notes_.detected);
  t.store(meter::kLowest, report.lowest);
  t.store(meter::kMask, float(report.mask));
  t.store(meter::kSibilance, sibilance_);
  t.store(meter::kGate, gate_env_);
  // Filter states that have decayed to nothing are cleared here rather than at the end of each
  // block, so that the output does not depend on how the host cuts the blocks.
  for (auto& chain : dispersion_)
    for (Biquad& b : chain) flush_states(b);
  flush_states(hp4500_);
  flush_states(lp1200_);
  if (++frame_counter_ >= frame_period_) {
    frame_counter_ = 0;
    push_frames();
  }
}

// The spans keep the full width whatever the band count, with zeros above it. Peaks restart after
// each frame, so a frame shows the largest value since the one before.
void Vocoder::push_frames() noexcept {
  float env[kMaxBands], peak[kMaxBands];
  const uint32_t n = bank_.n;
  for (uint32_t b = 0; b < kMaxBands; ++b) {
    env[b] = b < n ? bands_.env[b] * gate_env_ : 0.0f;
    peak[b] = b < n ? bands_.peak[b] : 0.0f;
  }
  bands_.peak.fill(0.0f);
  tap_->rings[trace::kEnvelopes]->push_span(env, kMaxBands);
  tap_->rings[trace::kPeaks]->push_span(peak, kMaxBands);
}

void Vocoder::midi_event(const MidiEvent& e) noexcept {
  if (set_.notes.mode == NoteMode::midi) notes_.midi_event(e, synth_);
}

// `at` is the position in the block, while `carrier` is indexed from the start of the segment.
// Input and output share the buffers, so the dry samples are read before they are overwritten.
template <bool Freeze>
void Vocoder::run_segment(float* left, float* right, uint32_t at, uint32_t len, const float* carrier,
                          float activity) noexcept {
  const VocoderSettings& s = set_;
  const float noise = s.noise, consonants = 0.7f * s.consonants;
  float in_peak = 0.0f, out_peak = 0.0f;
  for (uint32_t i = 0; i < len; ++i) {
    const uint32_t t = at + i;
    const float dry_l = left[t], dry_r = right[t];
    const float x = 0.5f * (dry_l + dry_r) - offset_;
    // The sign flips each sample so that the tiny offset does not add up to a constant level.
    offset_ = -offset_;
    // Runs while frozen too, so the carrier's notes can still follow the singer under a held
    // vowel. `clock_` moves in steps of 16, which sets the resolution of the note timing.
    if (detector_.feed(x))
      notes_.analysed(s.notes, detector_.locked, detector_.period, detector_.rate, clock_, sr_);

    // Consonants: much more energy above 4.5 kHz than below 1.2 kHz reads as a sibilant.
    eh_ += (std::fabs(hp4500_.tick(x)) - eh_) * k5_;
    el_ += (std::fabs(lp1200_.tick(x)) - el_) * k5_;
    // Equal levels of 0.1 give 0.2 / 0.4 = 0.5; once the low band is three times the high one the
    // result is 0. The small constant avoids 0 / 0 in silence.
    const float r = std::clamp((3.0f * eh_ - el_) / (3.0f * eh_ + el_ + 1e-6f), 0.0f, 1.0f);
    sibilance_ += (r - sibilance_) * k5_;
    mean_square_ += (x * x - mean_square_) * k10_;

    // Freeze holds the gate open, otherwise the held spectrum would fade as soon as the singer
    // stops.
    const float gate_target = (Freeze || mean_square_ > gate_threshold_sq_) ? 1.0f : 0.0f;
    gate_env_ += (gate_target - gate_env_) * (gate_target > gate_env_ ? gate_rise_ : gate_fall_);
    gate_env_ = common::flush(gate_env_);

    // This generator maps zero to zero, so its state must start from a non-zero value.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    // The top 24 bits scale to the range from -1 to just under 1.
    const float white = float(noise_ >> 8) / 8388608.0f - 1.0f;
    const float c = consonants * sibilance_;
    // At full consonants a clear sibilant gives c = 0.7, which leaves 0.3 of the carrier and adds
    // 0.7 of noise. `activity` scales the noise, so a silent synth lets none through.
    const float e = carrier[i] * (1.0f - noise) * (1.0f - c) + activity * (0.5f * noise + c) * white + offset_;

    // Read afresh for each sample because the band change below can swap the bank in the middle of
    // a segment.
    const uint32_t n = bank_.n;
    BandState& st = bands_;
    const Coefficients& k = coef_;
    // Both band loops run across the bands with no branch, so that they vectorise.
    // While frozen the analysis states and envelopes hold.
    if constexpr (!Freeze) {
      const float atk = bank_.attack, rel = bank_.release;
      for (uint32_t b = 0; b < n; ++b) {
        float u = x;
        // Three identical band-pass sections in series; their middle numerator coefficient is 0
        // and the last is minus the first, so only `ab0` is stored.
        for (int j = 0; j < 3; ++j) {
          const float y = k.ab0[b] * u + st.as1[j][b];
          st.as1[j][b] = st.as2[j][b] - k.aa1[b] * y;
          st.as2[j][b] = -k.ab0[b] * u - k.aa2[b] * y;
          u = y;
        }
        const float a = std::fabs(u);
        st.env[b] += (a - st.env[b]) * (a > st.env[b] ? atk : rel);
      }
    }
    const float fall = level_fall_;
    float out[kMaxBands];
    for (uint32_t b = 0; b < n; ++b) {
      float u = e;
      for (int j = 0; j < 3; ++j) {
        const float y = k.sb0[b] * u + st.ss1[j][b];
        st.ss1[j][b] = st.ss2[j][b] - k.sa1[b] * y;
        st.ss2[j][b] = -k.sb0[b] * u - k.sa2[b] * y;
        u = y;
      }
      const float az = std::fabs(u);
      const float lvl = st.carrier_level[b];
      // Jumps up with the carrier and decays with a 40 ms time constant; `control_step` turns this
      // level into the band's gain for the next 16 samples.
      st.carrier_level[b] = az > lvl ? az : lvl - lvl * fall;
      const float o = u * st.env[b] * st.gain[b];
      st.peak[b] = std::max(st.peak[b], std::fabs(o));
      out[b] = o;
    }
    float sum_l = 0.0f, sum_r = 0.0f;
    for (uint32_t b = 0; b < n; ++b) {
      sum_l += out[b] * bank_.pan_left[b];
      sum_r += out[b] * bank_.pan_right[b];
    }
    for (Biquad& q : dispersion_[0]) sum_l = q.tick(sum_l);
    for (Biquad& q : dispersion_[1]) sum_r = q.tick(sum_r);

    // A new band count: fade the bank out, clear and redesign it, fade back in.
    fade_ += ((band_change_ ? 0.0f : 1.0f) - fade_) * fade_k_;
    // The fade has a 1.5 ms time constant, so it falls from 1 to 0.001 in roughly 10 ms. Returning
    // to the old count meanwhile does not cancel the change: the bank is still cleared and
    // rebuilt.
    if (band_change_ && fade_ < 0.001f) {
      clear_bank_state();
      build_bank();
      band_change_ = false;
    }

    mix_now_ += (s.mix - mix_now_) * smooth_k_;
    gain_now_ += (s.output_gain - gain_now_) * smooth_k_;
    // Gate and fade act on the vocoded part only; the dry signal passes at its mix share even when
    // the gate is closed.
    const float wet = fade_ * gate_env_ * mix_now_;
    const float dry = 1.0f - mix_now_;
    const float out_l = (dry_l * dry + sum_l * wet) * gain_now_;
    const float out_r = (dry_r * dry + sum_r * wet) * gain_now_;
    left[t] = out_l;
    right[t] = out_r;
    in_peak = std::max(in_peak, std::fabs(x));
    out_peak = std::max(out_peak, std::max(std::fabs(out_l), std::fabs(out_r)));
  }
  block_in_peak_ = std::max(block_in_peak_, in_peak);
  block_out_peak_ = std::max(block_out_peak_, out_peak);
}

void Vocoder::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept {
  block_in_peak_ = block_out_peak_ = 0.0f;
  if (frames > 0) {
    common::ScopedFlushDenormals no_denormals;
    // With the sidechain selected but no usable key, the pointer is null and the synth plays
    // instead.
    const Sidechain* key = set_.sidechain_carrier ? common::usable_key(ctx, frames) : nullptr;
    tap_->store(meter::kKeyed, key ? 1.0f : 0.0f);
    const bool midi = set_.notes.mode == NoteMode::midi;
    const std::span<const MidiEvent> events = ctx.events;
    size_t next = 0;
    float carrier[16];
    for (uint32_t t = 0; t < frames;) {
      // Events must be sorted by frame, since the loop stops at the first later one. They are
      // applied at segment starts, before the control step that acts on them.
      if (midi)
        while (next < events.size() && events[next].frame <= t) midi_event(events[next++]);
      if (counter_ == 0) control_step();
      // Segments end on the running 16-sample grid, not on block edges. With `counter_` at 10, a
      // block of 64 splits into 6, 16, 16, 16 and 10, and the next block resumes at 10.
      const uint32_t len = std::min(16u - counter_, frames - t);
      // Between control steps the carrier depends on nothing a sample changes, so a whole
      // segment of it is made at once.
      if (key)
        for (uint32_t i = 0; i < len; ++i) carrier[i] = 0.5f * (key->left[t + i] + key->right[t + i]);
      else
        synth_.render(carrier, len);
      const float activity = key ? 1.0f : synth_.activity;
      if (set_.freeze)
        run_segment<true>(left, right, t, len, carrier, activity);
      else
        run_segment<false>(left, right, t, len, carrier, activity);
      counter_ = (counter_ + len) & 15u;
      t += len;
    }
    // Events after the last control step of the block act before the next one.
    if (midi)
      while (next < events.size()) midi_event(events[next++]);
  }
  tap_->raise(meter::kInputPeak, block_in_peak_);
  tap_->raise(meter::kOutputPeak, block_out_peak_);
}

}  // namespace dsp::vocoder
