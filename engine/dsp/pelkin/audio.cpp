// The slicer's audio path: block start, sub-blocks split at events, the voices rendering their
// cuts, and the chain after them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/pelkin/pelkin.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::pelkin::engine {

namespace {

// Values below this are flushed from recursive states after each sub-block.
constexpr float kFlush = 1e-20f;

// Decaying feedback would otherwise linger in denormal numbers, which many processors handle
// slowly.
float flushed(float x) { return std::fabs(x) < kFlush ? 0.0f : x; }

}  // namespace

// Adds one voice to the mix buffers for frames from up to to, and marks it free when its release,
// kill fade or region ends. It dereferences held_ and subtracts 1 from count_, so render checks
// both before calling.
void Pelkin::render_voice(Voice& v, uint32_t from, uint32_t to) noexcept {
  const Region& region = regions_[std::min<size_t>(v.cut, count_ - 1)];
  // The global and the region's own reverse cancel out: with both set, the cut plays forward.
  const bool reversed = on(kReverse) != region.reverse;
  const double start = reversed ? region.end - 1.0 : region.start;
  const tamblo::pcm::Pcm& pcm = *held_->samples;
  const bool stereo = pcm.channels > 1;
  const double rate = double(rate_);
  const float attack = float(std::max(values_[kAttackMs] * 0.001 * rate, 1.0));
  // exp(-6.9) is about 0.001, so the envelope drops by 60 dB over the release time. The one-frame
  // minimum keeps a zero time from dividing by zero.
  const float release = float(std::exp(-6.9 / std::max(values_[kReleaseMs] * 0.001 * rate, 1.0)));
  const float kill_step = float(1.0 / (0.004 * rate));
  const double fade_in = 0.0015 * rate, fade_out = 0.004 * rate;
  // The distance to the target rate decays with a time constant of a quarter of the glide time,
  // leaving about 2% (exp(-4)) once the full time has passed. At 0.5 ms or less the rate jumps.
  const double glide = values_[kGlideMs] > 0.5 ? std::exp(-1.0 / (values_[kGlideMs] * 0.001 * rate * 0.25)) : 0.0;
  const bool loop = rounded(kPlay) == 2;
  const double period = stutter_period();
  float peak = 0.0f;
  for (uint32_t f = from; f < to; ++f) {
    if (v.state == Voice::kPlaying) {
      v.envelope = std::min(v.envelope + 1.0f / attack, 1.0f);
    } else {
      v.envelope *= release;
      if (v.envelope < 0.0001f) {
        v.state = Voice::kFree;
        break;
      }
    }
    // A kill below 1 is a fade in progress that takes 4 ms from full level, or 192 frames at 48
    // kHz; a value of 1 leaves the voice alone.
    if (v.kill < 1.0f) {
      v.kill -= kill_step;
      if (v.kill <= 0.0f) {
        v.state = Voice::kFree;
        break;
      }
    }
    // Dividing by the rate turns source samples into output frames: 4800 samples at rate 2 leave
    // 2400 frames. The edge fades therefore last equally long at any pitch.
    const double left = (reversed ? v.position - region.start : region.end - v.position) / v.rate;
    if (left <= 0.0) {
      // The jump back leaves this frame silent. It goes unnoticed because the edge fades bring the
      // level down before the end and up again from zero at the start.
      if (loop && v.gate) {
        v.position = start;
        continue;
      }
      v.state = Voice::kFree;
      break;
    }
    const double played = reversed ? (region.end - 1.0) - v.position : v.position - region.start;
    double edge = std::clamp(std::min(played / v.rate / fade_in, left / fade_out), 0.0, 1.0);
    if (period > 0.0 && v.gate) {
      // The stutter fades out over the last 4 ms of each repeat, so the jump back to the start
      // happens at zero level. Adding the period instead of assigning it carries the fraction over
      // and keeps the repeats from drifting.
      v.countdown -= 1.0;
      if (v.countdown < fade_out) edge *= std::max(v.countdown / fade_out, 0.0);
      if (v.countdown <= 0.0) {
        v.countdown += period;
        v.position = start;
      }
    }
    const float sl = pcm.read(0, v.position);
    const float sr = stereo ? pcm.read(1, v.position) : sl;
    const float level = v.envelope * float(edge) * v.amplitude * std::min(v.kill, 1.0f);
    mix_l_[f] += level * sl * v.gain_l;
    mix_r_[f] += level * sr * v.gain_r;
    peak = std::max(peak, level * std::max(std::fabs(sl), std::fabs(sr)));
    v.position += reversed ? -v.rate : v.rate;
    v.rate = glide > 0.0 ? v.target + glide * (v.rate - v.target) : v.target;
  }
  // Cuts from kHitCuts on have no meter of their own.
  if (v.cut < meter::kHitCuts) tap_->raise(meter::kHitFirst + int(v.cut), peak);
}

// The buffers are cleared before the early return, so that without a recording the chain still
// receives silence and its effects can ring out.
void Pelkin::render(uint32_t from, uint32_t to) noexcept {
  std::fill(mix_l_.begin() + from, mix_l_.begin() + to, 0.0f);
  std::fill(mix_r_.begin() + from, mix_r_.begin() + to, 0.0f);
  if (!held_ || count_ == 0) return;
  for (Voice& v : voices_)
    if (!v.free()) render_voice(v, from, to);
}

// Runs the voice mix through filter, drive, crush, inner effects, smoothed gain and limiter,
// working in the mix buffers and writing the result to left and right. Filter, crush, gain and
// wobble state carry over between calls, so sub-blocks must come in order.
void Pelkin::chain(float* left, float* right, uint32_t n, uint64_t position, const ProcessCtx& ctx) noexcept {
  float* l = mix_l_.data();
  float* r = mix_r_.data();
  const double rate = double(rate_);

  // Filter with the wobble on its cutoff; the phase follows the transport while it plays.
  const int mode = rounded(kFilter);
  if (mode >= 1 && mode <= 3) {
    const double tempo = std::isfinite(ctx.tempo) ? ctx.tempo : 120.0;
    const double cycle = kWobbleBeats[table_index(values_[kWobbleRate])];
    // While playing, the phase is derived anew from the position in each sub-block, so it follows
    // jumps and tempo changes. When stopped, it runs on from its last value.
    if (ctx.playing) {
      const double sec = double(position) / rate;
      const double beats = ctx.tempo_map ? ctx.tempo_map->sec_to_beat(sec) : sec * tempo / 60.0;
      wobble_phase_ = engine::wobble_phase(beats, cycle);
    }
    const double step = tempo / 60.0 / rate / cycle;
    const float wobble = float(values_[kWobble]), cutoff = float(values_[kCutoff]);
    const float resonance = float(values_[kResonance]);
    const FilterMode fm = FilterMode(mode);
    // The cutoff is clamped to 30 Hz up to 0.45 of the rate, and std::clamp needs the lower bound
    // not to exceed the upper one. Otherwise the filter is skipped while the phase still advances.
    const bool runs = 0.45 * rate >= 30.0;
    // A moving cutoff needs new coefficients for each frame; without wobble one set serves the
    // whole sub-block.
    if (wobble > 0.0f) {
      for (uint32_t i = 0; i < n; ++i) {
        const float lfo = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * wobble_phase_));
        wobble_phase_ += step;
        wobble_phase_ -= std::floor(wobble_phase_);
        if (!runs) continue;
        const SvfCoeffs c = svf_coeffs(wobble_cutoff(cutoff, wobble, lfo, rate_), resonance, rate_);
        l[i] = svf_tick(svf_[0], c, l[i], fm);
        r[i] = svf_tick(svf_[1], c, r[i], fm);
      }
    } else {
      // The phase advances even at zero wobble, so raising the amount later joins the cycle where
      // it would have been.
      wobble_phase_ += step * double(n);
      wobble_phase_ -= std::floor(wobble_phase_);
      if (runs) {
        const SvfCoeffs c = svf_coeffs(wobble_cutoff(cutoff, 0.0f, 0.0f, rate_), resonance, rate_);
        for (uint32_t i = 0; i < n; ++i) {
          l[i] = svf_tick(svf_[0], c, l[i], fm);
          r[i] = svf_tick(svf_[1], c, r[i], fm);
        }
      }
    }
    for (SvfState& s : svf_) s = {flushed(s.s1), flushed(s.s2)};
  }

  const float drive = float(values_[kDrive]);
  if (drive > 0.001f)
    for (uint32_t i = 0; i < n; ++i) {
      l[i] = drive_sample(l[i], drive, drive_makeup_);
      r[i] = drive_sample(r[i], drive, drive_makeup_);
    }

  const float crush = float(values_[kCrush]);
  if (crush > 0.001f) {
    crush_.run(l, r, n, crush);
    crush_.held[0] = flushed(crush_.held[0]);
    crush_.held[1] = flushed(crush_.held[1]);
  }

  // The inner effects get neither events nor sidechain, since process already handles the events
  // itself; their position is that of this sub-block, not of the block.
  ProcessCtx inner = ctx;
  inner.events = {};
  inner.sidechain.reset();
  inner.position = position;
  for (uint32_t k = 0; k < kInnerCount; ++k)
    if (values_[kInnerAmount[k]] > 0.001) inner_[k].fx->process(l, r, n, inner);

  for (uint32_t i = 0; i < n; ++i) {
    // Each frame closes 0.2% of the gap to the target, about 63% after 500 frames, so gain changes
    // do not click.
    gain_ += 0.002f * (gain_target_ - gain_);
    const float yl = soft_limit(gain_ * l[i]), yr = soft_limit(gain_ * r[i]);
    left[i] = yl;
    right[i] = yr;
    block_peak_ = std::max({block_peak_, std::fabs(yl), std::fabs(yr)});
  }
}

// Takes over a waiting change first, then alternates event handling and rendering in sub-blocks of
// at most kSub frames, each passed through the chain. Events are expected in ascending frame
// order.
void Pelkin::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept {
  take_from_slot();
  tap_->store(meter::kHeld, held_ ? 1.0f : 0.0f);
  tap_->store(meter::kSelected, float(selected_));
  // std::max would return a NaN given as its first argument, hence the separate test.
  stutter_tempo_ = std::isnan(ctx.tempo) ? 20.0 : std::max(ctx.tempo, 20.0);

  const auto events = ctx.events;
  size_t next = 0;
  for (uint32_t sub = 0; sub < frames; sub += kSub) {
    const uint32_t n = std::min(kSub, frames - sub);
    uint32_t at = 0;
    // Events up to the current frame are handled first, so the next one lies strictly later and
    // each pass renders at least one frame. With sub 0 and an event at frame 10, frames 0 to 9 are
    // rendered, the event is applied, and rendering resumes at 10.
    while (at < n) {
      while (next < events.size() && events[next].frame <= sub + at) handle(events[next++]);
      uint32_t to = n;
      if (next < events.size() && events[next].frame < sub + n) to = events[next].frame - sub;
      render(at, to);
      at = to;
    }
    chain(left + sub, right + sub, n, ctx.position + sub, ctx);
  }
  // Events stamped past the block still count.
  while (next < events.size()) handle(events[next++]);

  uint32_t busy = 0;
  const Voice* newest = nullptr;
  for (const Voice& v : voices_) {
    if (v.free()) continue;
    ++busy;
    if (!newest || v.stamp >= newest->stamp) newest = &v;
  }
  tap_->store(meter::kBusy, float(busy));
  tap_->raise(meter::kPeak, block_peak_);
  block_peak_ = 0.0f;
  const double source_rate = held_ ? double(held_->rate) : double(rate_);
  // The position is reported in seconds of the recording, using its own rate; -1 means that no
  // voice sounds.
  tap_->store(meter::kPosition, newest ? float(newest->position / source_rate) : -1.0f);
}

}  // namespace dsp::pelkin::engine
