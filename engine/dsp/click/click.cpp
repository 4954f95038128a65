/*
 * Turns the transport position into click sounds and mixes them into the buffers. At the start of
 * each block `process` asks `tick_at_or_after` for the next click, starts a voice on the frame
 * that reaches it and asks again from the following frame. Each click copies its sound, pitch and
 * gain into a voice, so a later parameter change reaches only later clicks. The timing is derived
 * afresh from the context's position, so no beat counter has to follow a transport jump.
 */
#include "engine/dsp/click/click.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/param_read.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::click {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// sin(2 pi frac(x)), the fraction taken in 64 bits so that long clicks keep their pitch.
inline float wave(double x) { return float(std::sin(kTwoPi * (x - std::floor(x)))); }

// A whole-number parameter: rounded half away from zero as a 32-bit float, then clamped.
inline int whole(const ParamMap& map, const ParamSpec& row, int lo, int hi) {
  const float v = common::read_param(map, row);
  // A NaN would slip through the clamp, and converting it to int is undefined, so it becomes the
  // lowest value.
  if (!(v == v)) return lo;
  return int(std::clamp(std::round(v), float(lo), float(hi)));
}

}  // namespace

float Voice::next(float sample_rate) {
  if (remaining == 0) return 0.0f;
  const double t = double(count) / double(sample_rate);
  const double f = frequency;
  float value = 0.0f;
  switch (sound) {
    case 0: {
      const float r = float(remaining) / float(length);
      value = r * r * wave(f * t);
      break;
    }
    case 1:
      value = float(std::exp(-t / 0.009)) * (wave(f * t) + 0.55f * wave(1.58 * f * t)) * 0.8f;
      break;
    case 2: {
      noise = noise * 1664525u + 1013904223u;
      // The shift leaves 23 bits, which a float holds exactly; dividing by 2^23 gives 0 up to just
      // below 1, which is then spread over -0.6 to 0.6.
      const float n = (float(noise >> 9) / 8388608.0f * 2.0f - 1.0f) * 0.6f;
      value = (t < 0.0015 ? float(1.0 - t / 0.0015) * n : 0.0f) + float(std::exp(-t / 0.0025)) * wave(f * t);
      break;
    }
    default:
      value = float(std::exp(-t / 0.055)) * std::tanh((wave(f * t) + 0.8f * wave(1.504 * f * t)) * 1.6f) * 0.75f;
      break;
  }
  // Ramps the last 0.5 ms down to avoid a step where the voice ends: at 48 kHz the last 24 frames
  // fall from 1 to 1/24.
  const float fade = std::min(float(remaining) / (sample_rate * 0.0005f), 1.0f);
  --remaining;
  ++count;
  return fade * value * gain;
}

Click::Click() : tap_(tap::FxTap::make(0, 0)) {}

Tick Click::tick_at_or_after(uint32_t sub, const ProcessCtx& ctx, uint64_t position, double sr) {
  const double p = double(position);
  sub = std::max(sub, 1u);
  if (ctx.tempo_map) {
    double t = p / sr;
    for (int tries = 0; tries < 4; ++tries) {
      const tempo::Tick tick = ctx.tempo_map->next_tick(sub, t);
      const double c = std::max(std::ceil(sr * tick.time - 1e-6), 0.0);
      if (c >= p) return {c >= 1.8e19 ? Tick::kNone : uint64_t(c), uint8_t(tick.kind)};
      t = tick.time + 1e-6;
    }
    return {};
  }
  const double num = std::max<uint32_t>(ctx.ts_num, 1u), den = std::max<uint32_t>(ctx.ts_den, 1u);
  // A tempo that is not a finite number counts as 1 BPM, like a tempo below 1.
  const double tempo = std::isfinite(ctx.tempo) ? std::max(ctx.tempo, 1.0) : 1.0;
  const double step = 60.0 / tempo * 4.0 / den / sub;
  // k counts clicks from position 0. At 120 BPM in 4/4 with sub 1 the step is 0.5 s, so position
  // 24001 at 48 kHz gives k = 2, frame 48000, kind 1. The small tolerance keeps rounding error
  // from skipping a click that falls right on p.
  double k = std::max(std::ceil(p / sr / step - 1e-7), 0.0);
  for (int tries = 0; tries < 4; ++tries) {
    const double c = std::max(std::ceil(sr * step * k - 1e-6), 0.0);
    if (c >= p) {
      if (c >= 1.8e19) return {};
      const uint8_t kind = std::fmod(k, double(sub) * num) == 0.0 ? 0 : std::fmod(k, double(sub)) == 0.0 ? 1 : 2;
      return {uint64_t(c), kind};
    }
    k = std::max(std::ceil((step * k + 1e-6) / step - 1e-7), 0.0);
  }
  return {};
}

void Click::prepare(uint32_t, float sample_rate) {
  sample_rate_ = std::max(sample_rate, 1.0f);
  tap_->set_rates(sample_rate_, 0.0f);
}

void Click::set_params(const ParamMap& map) {
  // Rows are picked by index, so their order in kClickParams must match these reads.
  sound_ = uint8_t(whole(map, kClickParams[0], 0, 3));
  accent_ = common::read_param(map, kClickParams[1]) >= 0.5f;
  const float adb = common::read_param(map, kClickParams[2]);
  accent_db_ = adb == adb ? std::clamp(adb, 0.0f, 12.0f) : 6.0f;
  subdivision_ = uint32_t(whole(map, kClickParams[3], 1, 4));
  level_ = std::pow(10.0f, common::read_param(map, kClickParams[4]) / 20.0f);
}

void Click::start(uint8_t kind) {
  const Sound& s = kSounds[std::min<uint8_t>(sound_, 3)];
  const bool accented = kind == 0 && accent_;
  const float hz = accented ? s.accented_hz : kind == 2 ? s.subdivision_hz : s.beat_hz;
  const float gain = accented ? level_ * std::pow(10.0f, accent_db_ / 20.0f)
                     : kind == 2 ? level_ * kSubdivisionGain
                                 : level_;
  tap_->store(meter::kKind, float(kind));
  tap_->store(meter::kGain, gain);
  Voice& v = voices_[next_voice_];
  v.remaining = v.length = uint32_t(s.length_s * double(sample_rate_));
  v.count = 0;
  v.gain = gain;
  v.frequency = hz;
  v.noise = 0x2545F491u;
  v.sound = sound_;
  next_voice_ ^= 1;
}

void Click::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  // When stopped, the default Tick holds a position no frame reaches, so nothing new starts while
  // sounding voices still ring out.
  Tick next = ctx.playing ? tick_at_or_after(subdivision_, ctx, ctx.position, sample_rate_) : Tick{};
  for (uint32_t i = 0; i < frames; ++i) {
    const uint64_t p = ctx.position + i;
    if (p == next.position) {
      start(next.kind);
      next = tick_at_or_after(subdivision_, ctx, next.position + 1, sample_rate_);
    }
    const float y = voices_[0].next(sample_rate_) + voices_[1].next(sample_rate_);
    left[i] += y;
    right[i] += y;
  }
}

void Click::reset() {
  voices_[0] = Voice{};
  voices_[1] = Voice{};
  next_voice_ = 0;
}

}  // namespace dsp::click
