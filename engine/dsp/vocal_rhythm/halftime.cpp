#include "engine/dsp/vocal_rhythm/halftime.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/tempo/tempo_map.h"

namespace dsp::vocal_rhythm::halftime {

namespace {

constexpr float kHalfPi = 1.5707964f;

// Clamps v to lo..hi; a value that is not a number takes lo.
template <class T>
T clamp_or_low(T v, T lo, T hi) {
  return v >= lo ? (v <= hi ? v : hi) : lo;
}

}  // namespace

Halftime::Halftime() { prepare(1024, 48000.0f); }

void Halftime::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float frames = std::trunc(6.0f * sample_rate);
  const uint64_t n = std::bit_ceil(frames >= 1.0f ? uint64_t(frames) : uint64_t(1));
  hist_l_.assign(n, 0.0f);
  hist_r_.assign(n, 0.0f);
  mask_ = n - 1;
  traces_.prepare(sample_rate);
  wet_coef_ = 1.0f - std::exp(-1.0f / std::max(0.005f * sample_rate, 1.0f));
  forget();
}

void Halftime::reset() {
  std::fill(hist_l_.begin(), hist_l_.end(), 0.0f);
  std::fill(hist_r_.begin(), hist_r_.end(), 0.0f);
  forget();
}

// The playing state after a reset; the wet gain, the last beat and the slice index stay.
void Halftime::forget() {
  write_ = first_valid_ = 2 * (mask_ + 1);
  window_ = kNoWindow;
  started_ = false;
  fade_left_ = 0;
  free_beat_ = 0.0;
  expected_ = kNoPosition;
}

void Halftime::set_params(const ParamMap& map) {
  mode_ = uint8_t(clamp_or_low(std::round(float(param_or(map, "mode", 0.0))), 0.0f, 3.0f));
  length_beats_ = double(clamp_or_low(float(param_or(map, "length_beats", 4.0)), 0.25f, 8.0f));
  slice_beats_ = double(clamp_or_low(float(param_or(map, "slice_beats", 0.25)), 0.0625f, 2.0f));
  active_ = float(param_or(map, "active", 1.0)) > 0.5f;
  pattern_ = uint32_t(clamp_or_low(std::round(float(param_or(map, "pattern", 255.0))), 0.0f, 255.0f));
  mix_ = clamp_or_low(float(param_or(map, "mix", 1.0)), 0.0f, 1.0f);
  smooth_ms_ = clamp_or_low(float(param_or(map, "smooth_ms", 4.0)), 1.0f, 20.0f);
}

// Where the playhead of a window reads `elapsed` frames after the window's start, how far it
// moves per frame, its gain and (stutter and reverse) the slice it is in.
template <int Mode>
Halftime::Head Halftime::playhead(double elapsed, double start, double length) const {
  if constexpr (Mode == 0) {
    return {start + elapsed * 0.5, 0.5, 1.0f, 0};
  } else if constexpr (Mode == 3) {
    const double u = 1.0 - std::clamp(elapsed / length, 0.0, 1.0);
    const double speed = std::pow(u, 1.5);
    const float gain = std::min(std::sqrt(float(speed)), 1.0f);
    return {start + length * (1.0 - std::pow(u, 2.5)) / 2.5, speed, gain, 0};
  } else {
    const double slice = std::min(std::max(length * slice_beats_ / length_beats_, 16.0), length);
    const double k = std::floor(elapsed / slice);
    const double begin = slice * k;
    if constexpr (Mode == 1) return {start + elapsed - begin, 1.0, 1.0f, int64_t(k)};
    return {start + 2.0 * begin - 1.0 - elapsed, -1.0, 1.0f, int64_t(k)};
  }
}

// The playhead `from` becomes the faded-out one, starting one frame on.
void Halftime::begin_fade(const Head& from) {
  old_pos_ = from.pos + from.step;
  old_step_ = from.step;
  old_gain_ = from.gain;
  const float len = std::max(std::trunc(smooth_ms_ * 0.001f * sr_), 8.0f);
  fade_len_ = fade_left_ = uint32_t(len);
}

// Catmull-Rom read of both histories at x, clamped to the frames recorded since the reset that
// the ring still holds (w is the frame just written).
void Halftime::read(double x, uint64_t w, float& l, float& r) const {
  const uint64_t lo = std::max(first_valid_, w - mask_ + 4);
  x = clamp_or_low(x, double(lo), double(w));
  const double fi = std::floor(x);
  const uint64_t i = uint64_t(fi);
  const float t = float(x - fi);
  const float* hl = hist_l_.data();
  const float* hr = hist_r_.data();
  const uint64_t m = mask_;
  if (t < 1e-6f) {
    l = hl[i & m];
    r = hr[i & m];
    return;
  }
  const uint64_t a = (i > lo ? i - 1 : lo) & m, b = i & m, c = std::min(i + 1, w) & m, d = std::min(i + 2, w) & m;
  auto cubic = [t](float ym1, float y0, float y1, float y2) {
    return y0 + t * (0.5f * (y1 - ym1) + t * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) +
                                              t * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1))));
  };
  l = cubic(hl[a], hl[b], hl[c], hl[d]);
  r = cubic(hr[a], hr[b], hr[c], hr[d]);
}

template <int Mode>
void Halftime::run(float* left, float* right, uint32_t frames, double& beat, double window_len, double beat_step) {
  float* const hl = hist_l_.data();
  float* const hr = hist_r_.data();
  const uint64_t mask = mask_;
  uint64_t w = write_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float xl = left[i], xr = right[i];
    hl[w & mask] = xl;
    hr[w & mask] = xr;
    const double q = beat / length_beats_;
    const double kf = std::floor(q + 1e-9);
    const int64_t k = int64_t(kf);
    const double phase = std::clamp(q - kf, 0.0, 1.0);
    if (k != window_) {
      const bool fade = started_;
      if (fade) begin_fade(playhead<Mode>(double(w) - window_start_ - 1.0, window_start_, window_length_));
      window_ = k;
      window_start_ = std::max(double(w) - window_len * phase, double(first_valid_));
      window_length_ = window_len;
      // The slice the new window is in: 0 when it starts at its beginning. A window entered part
      // way (after a locate) keeps the fade from the old playhead instead of fading again at once
      // from a slice of its own that never played.
      slice_ = playhead<Mode>(double(w) - window_start_, window_start_, window_length_).slice;
      started_ = true;
    }
    hit_ = active_ && ((pattern_ >> (uint64_t(k) & 7u)) & 1u);
    const double e = double(w) - window_start_;
    const Head h = playhead<Mode>(e, window_start_, window_length_);
    if (h.slice != slice_) {
      begin_fade(playhead<Mode>(e - 1.0, window_start_, window_length_));
      slice_ = h.slice;
    }
    float wl, wr;
    read(h.pos, w, wl, wr);
    wl *= h.gain;
    wr *= h.gain;
    if (fade_left_ > 0) {
      const float a = float(fade_left_) / float(fade_len_) * kHalfPi;
      const float cs = std::cos(a), sn = std::sin(a);
      float ol, orr;
      read(old_pos_, w, ol, orr);
      wl = wl * cs + ol * old_gain_ * sn;
      wr = wr * cs + orr * old_gain_ * sn;
      old_pos_ += old_step_;
      --fade_left_;
    }
    const float target = hit_ ? mix_ : 0.0f;
    const float prev = wet_gain_;
    wet_gain_ += (target - wet_gain_) * wet_coef_;
    if (std::fabs(target - prev) < 1e-7f) wet_gain_ = target;
    const float g = wet_gain_;
    const float yl = xl + (wl - xl) * g, yr = xr + (wr - xr) * g;
    left[i] = yl;
    right[i] = yr;
    traces_.push(trace::kInput, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(trace::kOutput, std::max(std::fabs(yl), std::fabs(yr)));
    last_phase_ = float(phase);
    last_read_ = h.pos;
    ++w;
    beat += beat_step;
  }
  write_ = w;
}

void Halftime::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  // A tempo that is not a number counts as 1 BPM, both for the window and for the beat count.
  const double tempo = std::isfinite(ctx.tempo) ? ctx.tempo : 1.0;
  const double sr = double(sr_);
  double beat;
  if (ctx.playing) {
    const double t = double(ctx.position) / sr;
    beat = ctx.tempo_map ? ctx.tempo_map->sec_to_beat(t) : t * tempo / 60.0;
    if (expected_ != kNoPosition) {
      if (ctx.position != expected_) window_ = kNoWindow;  // a jump: the next frame starts a new window
      else if (std::fabs(beat - last_beat_) < 0.001) beat = last_beat_;
    }
  } else {
    beat = free_beat_;
  }
  expected_ = ctx.position + frames;
  const double requested = length_beats_ * 60.0 / std::max(tempo, 1.0) * sr;
  const double cap = cap_samples();
  capped_ = requested > cap;
  const double window_len = std::min(requested, cap);
  const double beat_step = tempo / 60.0 / sr;
  switch (mode_) {
    case 0: run<0>(left, right, frames, beat, window_len, beat_step); break;
    case 1: run<1>(left, right, frames, beat, window_len, beat_step); break;
    case 2: run<2>(left, right, frames, beat, window_len, beat_step); break;
    default: run<3>(left, right, frames, beat, window_len, beat_step); break;
  }
  if (frames > 0) {
    auto& tap = *traces_.tap();
    tap.store(meter::kPhase, last_phase_);
    tap.store(meter::kRead, float((last_read_ - window_start_) / std::max(window_length_, 1.0)));
    tap.store(meter::kWindow, float(uint64_t(window_) & 7u));
    tap.store(meter::kWet, wet_gain_);
    tap.store(meter::kWindowLength, float(window_length_ / sr));
    tap.store(meter::kCapped, capped_ ? 1.0f : 0.0f);
  }
  if (!ctx.playing) free_beat_ = beat;
  last_beat_ = beat;
}

}  // namespace dsp::vocal_rhythm::halftime
