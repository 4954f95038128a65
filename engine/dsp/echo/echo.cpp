/*
 * Runs a stereo feedback echo over four delay lines that share one write index. `prepare` sizes
 * the lines and sets the rate-based constants; `set_params` computes filters from that rate, so it
 * has to follow `prepare`. `process` moves the delay towards its target, reads the repeats, feeds
 * them back through `loop` and mixes them into the input in place. Chunks with the extra effects
 * settled off go to `plain_chunk`, which works on the same lines, filters and smoothers, so a
 * change to the arithmetic of one path must be made in the other.
 */
#include "engine/dsp/echo/echo.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/echo/lines.h"
#include "engine/dsp/echo/repeats.h"

namespace dsp::echo {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
// The smallest line, so that the read range [1, length - 2] is never empty at any rate.
constexpr size_t kMinLine = 4;

using common::flush;

// A view of one line for one sample, with `w` the write index before that sample is written. Each
// requested delay is held against `hi` before the read.
struct Reader {
  const float* b;
  uint32_t len;
  uint32_t w;
  float hi;
  inline float at(float d) const { return common::read_delay(b, len, w, common::hold_delay(d, hi)); }
  // At `n`, crossfaded from `o` with weight `x` (the new delay's share) while x is below 1.
  inline float faded(float n, float o, float x) const { return x < 1.0f ? (1.0f - x) * at(o) + x * at(n) : at(n); }
};

}  // namespace

Echo::Echo() {
  for (ParamSmoother* s : {&fb_, &mix_, &feel_, &sat_, &wob_, &duck_, &width_}) s->coefficient = 0.002f;
}

void Echo::prepare(uint32_t, float sample_rate) {
  const float sr = sample_rate;
  sr_ = sr;
  // 216000 samples at 48 kHz. The 4.5 seconds hold a 3 second delay swung by half, or a 1.5 second
  // delay read at three times its length.
  const size_t len = std::max(size_t(std::floor(std::max(4.5f * sr, 0.0f))), kMinLine);
  for (auto& l : lines_) l.assign(len, 0.0f);
  w_ = 0;
  // The share of the remaining distance covered per sample, about 0.0005 at 48 kHz; scaling by the
  // rate keeps the time constant near 42 ms at other rates.
  glide_ = 1.0f - std::exp(-1.0f / (sr * 2000.0f / 48000.0f));
  xf_step_ = 1.0f / (0.05f * sr);
  xf_ = 1.0f;
  const float c = ParamSmoother::coefficient_for(0.03f, sr);
  for (ParamSmoother* s : {&fb_, &mix_, &feel_, &sat_, &wob_, &duck_, &width_}) s->coefficient = c;
  // These four are the share of the old value kept per sample. The envelope rises over 0.5 ms and
  // falls over 40 ms; the reduction is slower, 8 ms and 250 ms, so the gain moves more smoothly
  // than the input peaks.
  env_att_ = std::exp(-1.0f / (0.0005f * sr));
  env_rel_ = std::exp(-1.0f / (0.04f * sr));
  red_att_ = std::exp(-1.0f / (0.008f * sr));
  red_rel_ = std::exp(-1.0f / (0.25f * sr));
  // With the colour at 0, the next `process` sets the colour filters again for the new rate if the
  // style has one.
  colour_ = 0.0f;
  traces_.prepare(sr);
}

void Echo::set_params(const ParamMap& map) {
  time_ms_ = param_or(map, "time_ms", 350.0);
  sync_ = param_or(map, "sync", 0.0);
  fb_.set_target(float(param_or(map, "feedback", 0.35)));
  mix_.set_target(float(param_or(map, "mix", 0.25)));
  sat_.set_target(float(param_or(map, "saturation", 0.0)));
  wob_.set_target(float(param_or(map, "wobble", 0.0)));
  duck_.set_target(float(param_or(map, "duck", 0.0)));
  width_.set_target(float(param_or(map, "width", 1.0)));
  // Percent to fraction: 33 becomes 0.33, so a 300 ms delay is read at 399 ms and 201 ms. The two
  // reads still add up to twice the delay, which keeps every second repeat on the beat.
  feel_.set_target(float(param_or(map, "feel", 0.0)) / 100.0f);
  ping_ = param_or(map, "ping_pong", 0.0) > 0.5;
  style_ = whole(param_or(map, "style", 0.0), 4);
  heads_ = whole(param_or(map, "heads", 6.0), 6);
  const float low_cut = float(param_or(map, "low_cut", 150.0));
  const float high_cut = float(param_or(map, "high_cut", 7000.0));
  // All four loops get the same settings; `plain_chunk` relies on this when it takes the
  // coefficients from loop 0 alone.
  for (Loop& f : loops_) {
    f.hp.set(FilterKind::HighPass, sr_, low_cut, 0.707f, 0.0f);
    f.lp.set(FilterKind::LowPass, sr_, high_cut, 0.707f, 0.0f);
  }
}

void Echo::reset() {
  for (auto& l : lines_) std::fill(l.begin(), l.end(), 0.0f);
  for (Loop& f : loops_) {
    f.hp.clear();
    f.lp.clear();
    f.colour.clear();
  }
  env_ = reduction_ = 0.0f;
  // 0 stands for no delay yet: the next `process` starts at its target instead of gliding up from
  // 0.
  live_ = 0.0f;
  w_ = 0;
  wow_ = flutter_ = 0.0f;
  xf_ = 1.0f;
  for (ParamSmoother* s : {&fb_, &mix_, &feel_, &sat_, &wob_, &duck_, &width_}) s->value = s->target;
}

float Echo::line_peak(int k) const {
  float p = 0.0f;
  for (float v : lines_[size_t(k)]) p = std::max(p, std::fabs(v));
  return p;
}

// One pass round the feedback path: high-pass, low-pass, optional colour, optional drive. The
// caller applies the feedback amount, and must give each line read its own `Loop`, since the
// filters carry state from sample to sample.
inline float Echo::loop(Loop& f, float x, float drive_k, bool drive, bool analog) {
  x = f.lp.tick(f.hp.tick(x));
  if (colour_ > 0.0f) x = f.colour.tick(x);
  if (drive) {
    // Dividing by `drive_k` keeps quiet signals near their level while loud ones are limited: at
    // full saturation `drive_k` is 6 and the symmetric curve stays within 1/6. The analog curve is
    // shifted by 0.15 to make it lopsided, and subtracting tanh(0.15) keeps silence at 0, so no
    // constant offset builds up in the loop.
    x = analog ? (std::tanh(drive_k * x + 0.15f) - std::tanh(0.15f)) / drive_k : std::tanh(drive_k * x) / drive_k;
  }
  return x;
}

// The per-sample steps of `process` for a chunk without ping-pong, heads, wobble, drive or ducking:
// the delay glide, crossfade and smoothers first, then the lines (run_lines), then width, traces
// and mix; the same arithmetic in the same order, so the same output.
void Echo::plain_chunk(float* left, float* right, uint32_t m, float target, float hi) {
  // `m` must not exceed 256, the `kChunk` of `process`, or these buffers overrun.
  float a[256], b[256], oa[256], ob[256], xs[256], fb[256], mix[256], width[256], wl[256], wr[256];
  bool fading = false;
  // Settled (the glide no longer moves the delay, no crossfade, the swing still), every sample
  // reads at the same delays.
  const bool still = live_ + (target - live_) * glide_ == live_ && xf_ >= 1.0f && feel_.settled();
  // The glide stops when its step is lost to float rounding, not at the exact target: with a delay
  // of 16800 samples at 48 kHz it can rest almost 2 samples away.
  if (still) {
    // The settled step changes nothing: one set of delays serves the whole chunk.
    const float feel = feel_.step();
    std::fill_n(a, m, live_ * (1.0f + feel));
    std::fill_n(b, m, live_ * (1.0f - feel));
    std::fill_n(oa, m, prev_ * (1.0f + feel));
    std::fill_n(ob, m, prev_ * (1.0f - feel));
    std::fill_n(xs, m, 1.0f);
  } else {
    for (uint32_t i = 0; i < m; ++i) {
      live_ += (target - live_) * glide_;
      float x = 1.0f;
      if (xf_ < 1.0f) {
        xf_ = std::min(xf_ + xf_step_, 1.0f);
        x = 0.5f - 0.5f * std::cos(kPi * xf_);
      }
      fading |= x < 1.0f;
      xs[i] = x;
      const float feel = feel_.step();
      // No wobble: the modulation is 0 and adds nothing.
      a[i] = live_ * (1.0f + feel);
      b[i] = live_ * (1.0f - feel);
      oa[i] = prev_ * (1.0f + feel);
      ob[i] = prev_ * (1.0f - feel);
    }
  }
  // Saturation, wobble and ducking are not stepped here, because the caller has checked that their
  // smoothers are settled.
  fb_.steps(fb, m);
  mix_.steps(mix, m);
  width_.steps(width, m);
  LineRun r;
  for (int k = 0; k < 4; ++k) r.line[k] = lines_[size_t(k)].data();
  r.len = uint32_t(lines_[0].size());
  r.w = w_;
  r.hi = hi;
  r.a = a;
  r.b = b;
  r.oa = oa;
  r.ob = ob;
  r.x = xs;
  r.fb = fb;
  r.fading = fading;
  r.still = still;
  r.colour = colour_ > 0.0f;
  // Index k picks high-pass, low-pass or colour, and j the loop. Coefficients are shared, but the
  // states are per loop and must be copied back after the run, or the filters would jump at the
  // next chunk.
  for (int k = 0; k < 3; ++k) {
    const Biquad& c = k == 0 ? loops_[0].hp : k == 1 ? loops_[0].lp : loops_[0].colour;
    r.coef[k][0] = c.b0;
    r.coef[k][1] = c.b1;
    r.coef[k][2] = c.b2;
    r.coef[k][3] = c.a1;
    r.coef[k][4] = c.a2;
    for (int j = 0; j < 4; ++j) {
      const Biquad& q = k == 0 ? loops_[size_t(j)].hp : k == 1 ? loops_[size_t(j)].lp : loops_[size_t(j)].colour;
      r.s1[k][j] = q.s1;
      r.s2[k][j] = q.s2;
    }
  }
  run_lines(r, left, right, wl, wr, m);
  w_ = r.w;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) {
      Biquad& q = k == 0 ? loops_[size_t(j)].hp : k == 1 ? loops_[size_t(j)].lp : loops_[size_t(j)].colour;
      q.s1 = r.s1[k][j];
      q.s2 = r.s2[k][j];
    }
  // The same clearing the per-sample path does when ducking is off and the reduction has died
  // away.
  env_ = reduction_ = 0.0f;
  // Width first, in place (at 1 the repeats stay as they are), so that the traces read the input
  // and the wet before the mix overwrites the input.
  const bool as_is = width_.settled() && std::fabs(width_.value - 1.0f) <= 0.00001f;
  for (uint32_t i = 0; i < m && !as_is; ++i) {
    if (std::fabs(width[i] - 1.0f) > 0.00001f) {
      const float mid = (wl[i] + wr[i]) * 0.5f, side = width[i] * (wl[i] - wr[i]) * 0.5f;
      wl[i] = mid + side;
      wr[i] = mid - side;
    }
  }
  // The traces take each period's part of the chunk in one step: the same values as a push per
  // sample.
  for (uint32_t i = 0; i < m;) {
    // The run is cut at the input trace's period end and used for both traces, so the two have to
    // advance in step; each push below must therefore use the same `run`.
    const uint32_t run = std::min(traces_.left_in_period(trace::kInput), m - i);
    traces_.push_run(trace::kInput, common::abs_max2(left + i, right + i, run), run);
    traces_.push_run(trace::kWet, common::abs_max2(wl + i, wr + i, run), run);
    i += run;
  }
  for (uint32_t i = 0; i < m; ++i) {
    left[i] = wl[i] * mix[i] + left[i] * (1.0f - mix[i]);
    right[i] = wr[i] * mix[i] + right[i] * (1.0f - mix[i]);
  }
}

void Echo::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  if (lines_[0].empty()) return;
  common::ScopedFlushDenormals no_denormals;
  const float sr = sr_;
  const uint32_t len = uint32_t(lines_[0].size());
  const float hi = float(len - 2);

  // The target delay. A synced time takes the repeat model's tempo rule, so that no tempo (0,
  // negative or not a number) gives an infinite delay; every read is held in range as well.
  const double secs = sync_ > 0.0 ? synced_seconds(sync_, ctx.tempo) : time_ms_ * 0.001;
  const bool space = style_ == 3;
  const Heads& heads = HEADS[heads_];
  const float longest = space ? float(heads.longest()) : 1.5f;
  // Dividing by the largest multiple keeps the farthest read within `hi`. At 48 kHz `hi` is
  // 215998, so with swing room of 1.5 the delay is capped at about 143998 samples, 3 seconds.
  const float target = common::hold_delay(float(secs * double(sr)), hi / longest);
  if (live_ == 0.0f) live_ = target;
  // Tested once per call, and only when no fade is running. At 48 kHz and a 350 ms delay the
  // threshold is 672 samples (4 %); below 50 ms the 2 ms floor takes over. `live_` jumps at once
  // and `prev_` keeps the old delay for the fade.
  if ((style_ == 0 || style_ == 4) && xf_ >= 1.0f &&
      std::fabs(target - live_) > std::max(0.04f * live_, 0.002f * sr)) {
    prev_ = live_;
    live_ = target;
    xf_ = 0.0f;
  }
  const float v = colour_hz(style_, target / sr).value_or(0.0f);
  // Changes of up to 1 Hz are ignored, so the filters are not recomputed for tiny moves. A colour
  // that was off starts from cleared states, not from what it held when it last ran.
  if (std::fabs(v - colour_) > 1.0f) {
    if (colour_ == 0.0f)
      for (Loop& f : loops_) f.colour.clear();
    colour_ = v;
    if (v > 0.0f)
      for (Loop& f : loops_) f.colour.set(FilterKind::LowPass, sr, v, style_ == 2 ? 0.62f : 0.5f, 0.0f);
  }
  const bool ping = (ping_ || style_ == 4) && !space;
  const bool analog = style_ == 2;
  const float wow_step = 0.55f / sr, flutter_step = 6.3f / sr;
  // Dividing by the root of the count keeps several heads near the level of one: three are scaled
  // by 0.577.
  const float inv_heads = 1.0f / std::sqrt(float(heads.count));
  const float last_head = float(heads.longest());

  float* la = lines_[0].data();
  float* lb = lines_[1].data();
  float* ra_line = lines_[2].data();
  float* rb_line = lines_[3].data();
  constexpr uint32_t kChunk = 256;
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t end = std::min(frames, at + kChunk);
    // Without ping-pong, space-echo heads, wobble, drive or ducking (each settled off for the whole
    // chunk), the repeats run a chunk at a time with the four loops side by side.
    const bool settled_off = wob_.settled() && wob_.value <= 0.0001f && sat_.settled() && sat_.value <= 0.0001f &&
                             duck_.settled() && duck_.value <= 0.0001f && reduction_ < 0.001f;
    // The test on `reduction_` keeps the per-sample path running after `duck` reaches 0, until the
    // remaining gain reduction has been released.
    if (!space && !ping && settled_off) {
      plain_chunk(left + at, right + at, end - at, target, hi);
      continue;
    }
    for (uint32_t i = at; i < end; ++i) {
      const float xl = left[i], xr = right[i];
      live_ += (target - live_) * glide_;
      float x = 1.0f;
      if (xf_ < 1.0f) {
        xf_ = std::min(xf_ + xf_step_, 1.0f);
        x = 0.5f - 0.5f * std::cos(kPi * xf_);
      }
      const float fb = fb_.step(), mix = mix_.step(), feel = feel_.step(), sat = sat_.step(), wob = wob_.step(),
                  duck = duck_.step(), width = width_.step();
      float mod = 0.0f;
      // The phases stay within 0 to 1 and hold while wobble is off. `mod` is in samples: at full
      // wobble and 48 kHz it stays within 48 * 2.17, about 104 samples.
      if (wob > 0.0001f) {
        wow_ += wow_step;
        wow_ -= std::floor(wow_);
        flutter_ += flutter_step;
        flutter_ -= std::floor(flutter_);
        mod = wob * sr / 1000.0f *
              (2.0f * std::sin(kTwoPi * wow_) + 0.12f * std::sin(kTwoPi * flutter_) +
               0.05f * std::sin(kTwoPi * 2.71f * flutter_));
      }
      const bool drive = sat > 0.0001f;
      const float k = 1.0f + 5.0f * sat;

      float wl, wr;
      if (space) {
        float wet[2];
        float* line[2] = {la, ra_line};
        const float in[2] = {xl, xr};
        for (int c = 0; c < 2; ++c) {
          const Reader rd{line[c], len, w_, hi};
          float sum = 0.0f;
          // The chosen heads are summed for the output, but only the farthest one feeds back. This
          // style uses just the A line of each channel.
          for (uint8_t m : heads.list()) sum += rd.at(live_ * float(m) + mod);
          const float back = rd.at(live_ * last_head + mod);
          line[c][w_] = flush(in[c] + fb * loop(loops_[size_t(2 * c)], back, k, drive, analog));
          wet[c] = sum * inv_heads;
        }
        wl = wet[0];
        wr = wet[1];
      } else {
        // A and B reads are swung in opposite directions, and B takes 0.8 of the wobble so the two
        // do not drift alike.
        const float a = live_ * (1.0f + feel) + mod, b = live_ * (1.0f - feel) + 0.8f * mod;
        const float oa = prev_ * (1.0f + feel), ob = prev_ * (1.0f - feel);
        if (!ping) {
          const Reader lA{la, len, w_, hi}, lB{lb, len, w_, hi}, rA{ra_line, len, w_, hi}, rB{rb_line, len, w_, hi};
          const float l_a = lA.faded(a, oa, x), l_b = lB.faded(b, ob, x);
          const float r_a = rA.faded(a, oa, x), r_b = rB.faded(b, ob, x);
          // The input enters line A only, and each line is fed from the other's read, so a sound
          // alternates between the a and b delays. Both reads come before the writes, and each
          // loop filters the line with its own index.
          la[w_] = flush(xl + fb * loop(loops_[1], l_b, k, drive, analog));
          lb[w_] = flush(fb * loop(loops_[0], l_a, k, drive, analog));
          ra_line[w_] = flush(xr + fb * loop(loops_[3], r_b, k, drive, analog));
          rb_line[w_] = flush(fb * loop(loops_[2], r_a, k, drive, analog));
          wl = l_a + l_b;
          wr = r_a + r_b;
        } else {
          const Reader lA{la, len, w_, hi}, rA{ra_line, len, w_, hi};
          const float l_a = lA.faded(a, oa, x), r_a = rA.faded(b, ob, x);
          // The mono input enters on the left only; the right line is fed from the left's read and
          // returns to it, so repeats come at a on the left, then a + b on the right.
          la[w_] = flush((xl + xr) * 0.5f + fb * loop(loops_[2], r_a, k, drive, analog));
          ra_line[w_] = flush(fb * loop(loops_[0], l_a, k, drive, analog));
          wl = l_a;
          wr = r_a;
        }
      }
      if (++w_ == len) w_ = 0;

      const float peak = std::max(std::fabs(xl), std::fabs(xr));
      if (duck <= 0.0001f && reduction_ < 0.001f) {
        env_ = reduction_ = 0.0f;
      } else {
        // One-pole step towards `peak`: the factor is the share of the old distance kept, chosen
        // by whether the level rises or falls.
        env_ = flush(peak + (peak > env_ ? env_att_ : env_rel_) * (env_ - peak));
        // Maps -45 dB to 0 and -25 dB to 1. An envelope of 0.01 is -40 dB and gives 0.25; with
        // `duck` at 1 that asks for 6 dB, a gain of about 0.5.
        const float level = (20.0f * std::log10(std::max(env_, 0.000000001f)) + 45.0f) / 20.0f;
        const float t = 24.0f * duck * std::clamp(level, 0.0f, 1.0f);
        reduction_ = flush(t + (t > reduction_ ? red_att_ : red_rel_) * (reduction_ - t));
        const float g = std::pow(10.0f, -reduction_ / 20.0f);
        // Applied after the lines are written, so the repeats in the loop keep their level and
        // return when the input stops.
        wl *= g;
        wr *= g;
      }
      // Scales the left-right difference around the mean: 0 makes both sides equal, and near 1 the
      // step is skipped so the samples stay exactly as they are.
      if (std::fabs(width - 1.0f) > 0.00001f) {
        const float mid = (wl + wr) * 0.5f, side = width * (wl - wr) * 0.5f;
        wl = mid + side;
        wr = mid - side;
      }
      traces_.push(trace::kInput, peak);
      traces_.push(trace::kWet, std::max(std::fabs(wl), std::fabs(wr)));
      left[i] = wl * mix + xl * (1.0f - mix);
      right[i] = wr * mix + xr * (1.0f - mix);
    }
  }

  // Clears filter states that have decayed to almost nothing. Both must be tiny, since one state
  // can pass near zero while a signal is still running.
  for (Loop& f : loops_)
    for (Biquad* b : {&f.hp, &f.lp, &f.colour})
      if (std::fabs(b->s1) < 1e-20f && std::fabs(b->s2) < 1e-20f) b->clear();
  // The meters are stored once per call, so they show the values at the end of the block.
  auto& tap = *traces_.tap();
  tap.store(meter::kTime, live_ / sr);
  tap.store(meter::kDucking, reduction_);
  tap.store(meter::kWow, wow_);
  tap.store(meter::kFeel, feel_.value);
}

}  // namespace dsp::echo
