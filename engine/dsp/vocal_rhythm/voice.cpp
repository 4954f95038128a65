/*
 * Wraps a pitch corrector with a delayed dry path, saturation, mix and trim. set_params translates
 * this device's rows into the persistent inner map, hands that to the inner device and stores
 * targets for the smoothed controls. process splits long calls into pieces, and run records the
 * dry input, lets the inner device overwrite the buffers with the shifted voice, then drives and
 * blends it. The latency is read again whenever the inner device is configured, because the dry
 * read position depends on it.
 */
#include "engine/dsp/vocal_rhythm/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dsp::vocal_rhythm::voice {

namespace {

constexpr double kLn2 = 0.69314718055994531;

float value_or(const ParamMap& map, std::string_view name, float fallback) noexcept {
  const auto it = map.find(name);
  return it == map.end() ? fallback : float(it->second);
}

// log cosh u, written so that it neither overflows nor loses its small values.
inline double log_cosh(double u) noexcept {
  // Taking the magnitude keeps the exponent at or below 0: for u = 1000 the result is about
  // 999.31, where cosh itself would overflow.
  const double a = std::fabs(u);
  return a + std::log1p(std::exp(-2.0 * a)) - kLn2;
}

// Smoothing over 20 ms, about 0.001 per sample at 48000 Hz. The floor of one sample avoids a
// division by zero at very low rates.
inline float coefficient(float sample_rate) { return 1.0f - std::exp(-1.0f / std::max(0.02f * sample_rate, 1.0f)); }

// One smoothing step; within 1e-7 the value lands on the target, so a glide to 0 ends at exactly
// 0.
inline void glide(float& value, float target, float coef) noexcept {
  value += (target - value) * coef;
  if (std::fabs(target - value) < 1e-7f) value = target;
}

// One channel of the drive: the anti-aliased tanh of x = level x wet against the previous
// driven input, normalised and blended in by `blend`.
inline float drive(float wet, float level, float norm, float blend, float& state, double& f_state) noexcept {
  const float x = level * wet;
  const float x0 = state;
  // Kept in double because the quotient below subtracts two nearly equal values.
  const double fx = log_cosh(double(x));
  // For nearly equal inputs the quotient tends to 0/0, so its limit, tanh at the midpoint, is used
  // instead.
  const float y = std::fabs(x - x0) < 1e-4f ? std::tanh(0.5f * (x + x0))
                                            : float((fx - f_state) / (double(x) - double(x0)));
  state = x;
  f_state = fx;
  return wet + blend * (y * norm - wet);
}

}  // namespace

uint64_t latency_of(const ParamMap& map, float sample_rate) noexcept {
  // The inner device reads `mode` and `voice` under the same names and reports this latency.
  return tune::latency_of(map, sample_rate);
}

Voice::Voice() : dry_l_(8192, 0.0f), dry_r_(8192, 0.0f) {
  // put writes only to existing entries, so every name has to be in the map before the first
  // set_params.
  for (std::string_view name : kInnerNames) inner_map_.emplace(std::string(name), 0.0);
  inner_.set_params(inner_map_);
  latency_ = inner_.latency();
  drive_coef_ = mix_coef_ = gain_coef_ = coefficient(sr_);
  set_params(defaults_of(kParams));
}

// The name must be one of kInnerNames: the result of find is dereferenced without a check.
void Voice::put(std::string_view name, double value) noexcept { inner_map_.find(name)->second = value; }

void Voice::set_params(const ParamMap& map) {
  const float p = std::clamp(value_or(map, "pitch", 0.0f), -12.0f, 12.0f);
  const bool robot = value_or(map, "robot", 0.0f) > 0.5f;
  const bool q = value_or(map, "quantize", 0.0f) > 0.5f || robot;

  // The project key and scale come from outside: only finite values are kept.
  if (const auto k = map.find("_pkey"); k != map.end() && std::isfinite(k->second)) {
    // Without a finite `_pkey` the stored key and scale both stay as they were; a key that comes
    // without a scale means chromatic.
    project_key_ = k->second;
    const auto s = map.find("_pscale");
    if (s == map.end())
      project_scale_ = double(tune::kChromatic);
    else if (std::isfinite(s->second))
      project_scale_ = s->second;
  }
  put("_pkey", project_key_);
  put("_pscale", project_scale_);

  put("voice", param_or(map, "voice", 1.0));
  put("mode", param_or(map, "mode", 0.0));
  put("transpose", double(p));
  put("formant", double(std::clamp(value_or(map, "formant", 0.0f), -12.0f, 12.0f)));
  // The blend with the dry voice happens in run, so the inner device stays fully wet.
  put("mix", 1.0);
  put("tolerance", 0.0);
  put("humanize", 0.0);
  // In cents: a pitch of 3.5 gives -350, so a note pulled to 3.5 semitones below a key note
  // reaches that note once transposed.
  put("detune", q ? -100.0 * double(p) : 0.0);
  put("amount", q ? 1.0 : 0.0);
  put("hard_tune", robot ? 1.0 : 0.0);
  if (robot) {
    static constexpr std::string_view kNotes[12] = {"note_c",  "note_cs", "note_d",  "note_ds", "note_e",  "note_f",
                                                    "note_fs", "note_g",  "note_gs", "note_a",  "note_as", "note_b"};
    const int n = tune::whole_param(map, "robot_note", 9, 0, 11);
    put("speed_ms", 0.0);
    put("vibrato", 0.0);
    put("follow_project", 0.0);
    put("scale", double(tune::kCustom));
    for (int k = 0; k < 12; ++k) put(kNotes[k], k == n ? 1.0 : 0.0);
  } else {
    // Quantising glides to the note in 12 ms; plain transposition corrects nothing.
    put("speed_ms", q ? 12.0 : 0.0);
    put("vibrato", 1.0);
    put("follow_project", param_or(map, "follow_project", 1.0));
    put("key", param_or(map, "key", 0.0));
    put("scale", double(std::clamp(value_or(map, "scale", 0.0f), 0.0f, 12.0f)));
  }
  inner_.set_params(inner_map_);
  latency_ = inner_.latency();

  drive_target_ = std::clamp(value_or(map, "drive_db", 0.0f), 0.0f, 36.0f);
  mix_target_ = std::clamp(value_or(map, "mix", 1.0f), 0.0f, 1.0f);
  trim_ = std::pow(10.0f, value_or(map, "output_db", 0.0f) / 20.0f);
}

void Voice::prepare(uint32_t max_block, float sample_rate) {
  sr_ = sample_rate;
  inner_.prepare(max_block, sample_rate);
  inner_.set_params(inner_map_);
  latency_ = inner_.latency();
  // At 48000 Hz the margin is 1200 frames; with blocks of 1024 the sum 2224 rounds up to 4096. The
  // length must be a power of two because run wraps its indices with a mask.
  const uint64_t margin = uint64_t(std::max(0.0f, std::trunc(0.025f * sample_rate)));
  const uint64_t length = std::max<uint64_t>(std::bit_ceil(uint64_t(max_block) + margin), 4096);
  dry_l_.assign(length, 0.0f);
  dry_r_.assign(length, 0.0f);
  // At least 1, or the loop in process would never advance.
  piece_ = std::max(max_block, 1u);
  drive_coef_ = mix_coef_ = gain_coef_ = coefficient(sample_rate);
  reset();
}

void Voice::reset() {
  inner_.reset();
  std::fill(dry_l_.begin(), dry_l_.end(), 0.0f);
  std::fill(dry_r_.begin(), dry_r_.end(), 0.0f);
  write_ = 0;
  state_l_ = state_r_ = 0.0f;
  // Must match the cleared drive states, since log cosh 0 is 0.
  f_l_ = f_r_ = 0.0;
  drive_ = drive_target_;
  mix_ = mix_target_;
  gain_ = trim_;
}

void Voice::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  if (frames <= piece_) {
    run(left, right, frames, ctx);
    return;
  }
  // A call longer than the prepared block goes in pieces. The block's events reach the inner
  // device with the first piece: it takes held notes at the start of a call and has no timing
  // inside one.
  run(left, right, piece_, ctx);
  ProcessCtx rest = ctx;
  rest.events = {};
  for (uint32_t done = piece_; done < frames;) {
    const uint32_t n = std::min(frames - done, piece_);
    // With pieces of 1024, a call of 2500 frames runs as 1024, 1024 and 452, at offsets 0, 1024
    // and 2048.
    rest.position = ctx.position + done;
    run(left + done, right + done, n, rest);
    done += n;
  }
}

void Voice::run(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept {
  const uint64_t mask = dry_l_.size() - 1;
  float* const dl = dry_l_.data();
  float* const dr = dry_r_.data();
  const uint64_t w = write_;
  // The dry input must be saved first, because the inner device works in place on the same
  // buffers.
  for (uint32_t i = 0; i < frames; ++i) {
    dl[(w + i) & mask] = left[i];
    dr[(w + i) & mask] = right[i];
  }
  inner_.process(left, right, frames, ctx);
  write_ = (w + frames) & mask;

  // Targets and smoothed values must both be neutral, or an unfinished glide would be cut off with
  // a step. The dry ring has been filled by now, so lowering the mix later finds valid history.
  const bool plain = drive_target_ == 0.0f && drive_ <= 1e-4f && mix_target_ >= 1.0f && mix_ >= 0.999999f &&
                     std::fabs(trim_ - 1.0f) <= 1e-6f && std::fabs(gain_ - 1.0f) <= 1e-6f;
  if (plain) return;

  // Adding size minus latency under the mask subtracts the latency without going negative: with
  // 4096 and 960, the frame written at 1000 reads (1000 + 3136) & 4095 = 40.
  const uint64_t back = mask + 1 - latency_;  // reads `latency` frames behind the write
  const float dt = drive_target_, mt = mix_target_, tt = trim_;
  const float dc = drive_coef_, mc = mix_coef_, gc = gain_coef_;
  for (uint32_t i = 0; i < frames; ++i) {
    glide(drive_, dt, dc);
    glide(mix_, mt, mc);
    glide(gain_, tt, gc);
    const uint64_t at = (w + i + back) & mask;
    float wl = left[i], wr = right[i];
    const float d = drive_;
    if (d > 1e-4f) {
      // The power and tanh are recomputed only while the drive is gliding. At 12 dB the gain is
      // 3.98 and the normaliser 0.25 / tanh(0.995), about 0.33.
      if (d != cached_drive_) {
        cached_drive_ = d;
        drive_gain_ = std::pow(10.0f, d / 20.0f);
        drive_norm_ = 0.25f / std::tanh(0.25f * drive_gain_);
      }
      const float blend = std::min(d / 6.0f, 1.0f);
      wl = drive(wl, drive_gain_, drive_norm_, blend, state_l_, f_l_);
      wr = drive(wr, drive_gain_, drive_norm_, blend, state_r_, f_r_);
    } else {
      // Clearing state and log cosh together keeps them a matching pair for when the drive
      // returns.
      state_l_ = state_r_ = 0.0f;
      f_l_ = f_r_ = 0.0;
    }
    const float xl = dl[at], xr = dr[at], m = mix_, g = gain_;
    left[i] = g * (xl + m * (wl - xl));
    right[i] = g * (xr + m * (wr - xr));
  }
}

}  // namespace dsp::vocal_rhythm::voice
