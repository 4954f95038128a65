/*
 * Colours stereo audio in place through a fixed chain: noise, modulated delay, drive, sample hold,
 * room, tape stage, tone, then a mix with a delayed dry path. prepare sizes the buffers and
 * designs the filters; until it has run, process returns at once. set_params sets smoother
 * targets, plus the noise type and wobble rate, which apply directly. process steps the smoothers
 * frame by frame and stores their values per chunk, so its later passes see the amounts of the
 * same frame. Random draws share one generator, so their order is part of the sound.
 */
#include "engine/dsp/color/retro.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/tanh_exact.h"

namespace dsp::color::retro {

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Noise, distort, digital, space and magnetic are skipped for a frame whose smoothed amount is not
// above this; their filters, phases and lines then stand still instead of running on silence.
constexpr float kOff = 1e-4f;
// Frames per pass of process. It sizes the stack arrays there and is also the step of the tone
// smoother, so prepare divides the rate by it.
constexpr uint32_t kChunk = 32;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The rows of the six module amounts.
constexpr int kModuleRow[Retro::kModules] = {0, 2, 4, 5, 8, 9};
// The unequal lengths keep the echoes from falling together: at 48 kHz they give 657, 926, 1147
// and 1396 samples.
constexpr float kLineSeconds[Retro::kLines] = {0.0137f, 0.0193f, 0.0239f, 0.0291f};

float read(const ParamMap& map, std::string_view name, double fallback) {
  return float(param_or(map, name, fallback));
}
}  // namespace

Retro::Retro() : last_tone_(kNaN), last_magnetic_(kNaN) {
  traces_.set_signed(trace::kDeviation);
  // The tap reads "no dropout" before the first block, as it does after every block without one.
  traces_.tap()->store(meter::kDrop, 1.0f);
}

void Retro::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  // At least 4 samples everywhere, so that any positive rate gives defined buffers.
  const uint32_t len = std::bit_ceil(std::max<uint32_t>(uint32_t(std::floor(0.02f * sr_)), 4u));
  for (auto& b : buf_) b.assign(len, 0.0f);
  // The length is a power of two, so `& mask_` wraps an index. At 48 kHz, 960 samples round up to
  // 1024 and the mask is 1023.
  mask_ = len - 1;
  write_ = 0;
  // 288 samples at 48 kHz. The cap matches the upper limit that process puts on the delay, which
  // matters only for tiny buffers.
  base_ = std::min<uint32_t>(uint32_t(std::lround(0.006f * sr_)), len - 3);
  // Starting from the resting delay keeps the first frame from reporting a false pitch jump.
  prev_delay_ = float(base_);
  for (int k = 0; k < kLines; ++k) {
    lines_[k].assign(std::max<uint32_t>(uint32_t(std::floor(kLineSeconds[k] * sr_)), 4u), 0.0f);
    pos_[k] = 0;
    damp_[k] = 0.0f;
  }
  // The noise filters have fixed designs; the tone and magnetic sections are left to set_tone and
  // set_magnetic.
  for (auto& s : sec_) {
    s[kHissHp].set(FilterKind::HighPass, sr_, 1800.0f, 0.6f, 0.0f);
    s[kHissShelf].set(FilterKind::HighShelf, sr_, 7000.0f, 0.6f, 4.0f);
    s[kCrackleBp].set(FilterKind::BandPass, sr_, 2500.0f, 0.5f, 0.0f);
    s[kRumbleLp].set(FilterKind::LowPass, sr_, 28.0f, 0.707f, 0.0f);
  }
  for (auto& o : os_) o.set(2, sr_);
  const float k = ParamSmoother::coefficient_for(0.025f, sr_);
  for (auto& a : amount_) a.coefficient = k;
  for (ParamSmoother* s : {&mix_, &out_, &bits_, &rate_}) s->coefficient = k;
  gate_.coefficient = ParamSmoother::coefficient_for(0.06f, sr_);
  // This smoother steps once per chunk, so its rate is 1500 steps a second at 48 kHz; with the
  // full rate it would move 32 times too slowly.
  tone_.coefficient = ParamSmoother::coefficient_for(0.025f, sr_ / float(kChunk));
  // The designs below serve until the first chunk, which designs again because a comparison with
  // NaN fails.
  last_tone_ = last_magnetic_ = kNaN;
  set_tone(tone_.value);
  set_magnetic(amount_[kMagnetic].value);
  traces_.prepare(sr_);
}

void Retro::set_params(const ParamMap& map) {
  // Multiplies each module's clamped amount: noise 0.15 at magnitude 0.5 targets 0.075.
  const float magnitude = std::clamp(read(map, "magnitude", 1), 0.0f, 1.0f);
  for (int m = 0; m < kModules; ++m)
    amount_[m].set_target(std::clamp(read(map, kParams[kModuleRow[m]].name, kParams[kModuleRow[m]].def), 0.0f, 1.0f) *
                          magnitude);
  const float type = read(map, "noise_type", 0);
  // The self-comparison is false for NaN, which clamp would let through to an undefined integer
  // conversion; NaN becomes type 0.
  noise_type_ = type == type ? uint8_t(std::clamp(std::round(type), 0.0f, 3.0f)) : 0;
  wobble_rate_ = std::clamp(read(map, "wobble_rate_hz", 0.6), 0.05f, 8.0f);
  bits_.set_target(std::clamp(read(map, "bits", 10), 2.0f, 24.0f));
  rate_.set_target(std::max(read(map, "rate_hz", 12000), 100.0f));
  mix_.set_target(std::clamp(read(map, "mix", 1), 0.0f, 1.0f));
  // Decibels to linear gain: 6 dB gives about 1.995.
  out_.set_target(std::pow(10.0f, read(map, "output_db", 0) / 20.0f));
  tone_.set_target(std::clamp(read(map, "tone", -0.15), -1.0f, 1.0f));
}

// The corners move exponentially with the tone: -1 puts the low-pass at 1600 Hz, +1 the high-pass
// at 600 Hz. Both filters are designed each time, but process runs one only if its flag is set, so
// tones within 0.01 of zero bypass both.
void Retro::set_tone(float t) {
  const float lp = t < 0.0f ? 20000.0f * std::pow(0.08f, -t) : 20000.0f;
  const float hp = t < 0.0f ? 10.0f : 10.0f * std::pow(60.0f, t);
  dark_ = t < -0.01f;
  thin_ = t > 0.01f;
  for (auto& s : sec_) {
    s[kToneLp].set(FilterKind::LowPass, sr_, lp, 0.707f, 0.0f);
    s[kToneHp].set(FilterKind::HighPass, sr_, hp, 0.707f, 0.0f);
  }
}

// Amount 0 gives a 20 kHz low-pass and a flat bump, amount 1 gives 9 kHz and +4 dB. The bump's
// centre is held below half the sample rate.
void Retro::set_magnetic(float m) {
  for (auto& s : sec_) {
    s[kMagLp].set(FilterKind::LowPass, sr_, 20000.0f * std::pow(0.45f, m), 0.6f, 0.0f);
    s[kHeadBump].set(FilterKind::Peaking, sr_, std::min(85.0f, 0.49f * sr_), 1.1f, 4.0f * m);
  }
}

// Drive and make-up gain for the distortion, cached because pow is costly: an amount of 0.5 gives
// drive 4 and gain 4^-0.75, about 0.354. The initial NaN never equals an amount, so the first call
// computes.
void Retro::curve_for(float ds) {
  if (ds == dist_amount_) return;
  dist_amount_ = ds;
  dist_k_ = 1.0f + 12.0f * ds * ds;
  dist_norm_ = std::pow(dist_k_, -0.75f);
}

void Retro::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  if (buf_[0].empty()) return;
  gate_.set_target(ctx.playing ? 1.0f : 0.0f);
  const float sr = sr_;
  // One-pole coefficients: ks damps the room at 2600 Hz, kd smooths the drift over 0.35 s, kg the
  // dropout gain over 15 ms.
  const float ks = std::exp(-kTwoPi * 2600.0f / sr);
  const float kd = 1.0f - std::exp(-1.0f / (0.35f * sr));
  const float kg = 1.0f - std::exp(-1.0f / (0.015f * sr));
  const uint32_t len = mask_ + 1;
  float* wet[2] = {buf_[0].data(), buf_[1].data()};
  float* dry[2] = {buf_[2].data(), buf_[3].data()};
  float* io[2] = {left, right};
  float noise_peak = 0.0f, in_peak = 0.0f, out_peak = 0.0f;
  for (uint32_t start = 0; start < frames; start += kChunk) {
    const uint32_t end = std::min(frames, start + kChunk);
    const float tone = tone_.step();
    // Written as a negated `<=` so that a NaN in last_tone_ also leads to a design; `>` would be
    // false and skip it.
    if (!(std::fabs(tone - last_tone_) <= 1e-4f)) {
      last_tone_ = tone;
      set_tone(tone);
    }
    // Read before this chunk's steps, so the filters keep one design for 32 frames while the
    // saturation follows the amount frame by frame.
    const float mag_now = amount_[kMagnetic].value;
    if (!(std::fabs(mag_now - last_magnetic_) <= 1e-4f)) {
      last_magnetic_ = mag_now;
      set_magnetic(mag_now);
    }
    // The chunk in passes: the frame-by-frame part up to the delay lines (with every random draw
    // in its order: noise, drift, dropouts), the distortion stage by stage over the chunk's
    // sub-samples, then digital and space frame by frame, the magnetic saturation over the chunk,
    // its filters and the rest frame by frame. Each value meets the arithmetic of one frame at a
    // time.
    const uint32_t m = end - start;
    float ds_v[kChunk], dg_v[kChunk], sp_v[kChunk], mg_v[kChunk], mix_v[kChunk], out_v[kChunk], bits_v[kChunk],
        rate_v[kChunk], drop_t[kChunk];
    float y[2][kChunk], d[2][kChunk];
    // These choose the distortion path: whole chunk at once, frame by frame when the amount
    // crosses kOff inside the chunk, or none.
    bool any_ds = false, all_ds = true;
    for (uint32_t q = 0; q < m; ++q) {
      const uint32_t i = start + q;
      const float nz = amount_[kNoise].step(), wb = amount_[kWobble].step(), ds = amount_[kDistort].step();
      const float dg = amount_[kDigital].step(), sp = amount_[kSpace].step(), mg = amount_[kMagnetic].step();
      ds_v[q] = ds, dg_v[q] = dg, sp_v[q] = sp, mg_v[q] = mg;
      mix_v[q] = mix_.step(), out_v[q] = out_.step(), bits_v[q] = bits_.step(), rate_v[q] = rate_.step();
      const float gate = gate_.step();
      const float x[2] = {io[0][i], io[1][i]};
      any_ds |= ds > kOff;
      all_ds &= ds > kOff;

      // 1. noise
      float n[2] = {0.0f, 0.0f};
      if (nz > kOff && gate > kOff) {
        const float level = nz * gate;
        if (noise_type_ == 0) {
          float amp = pulse_;
          // The chance per frame, so the rate of crackles does not depend on the sample rate: at
          // amount 0.15 about 3.6 a second.
          if (unit() < (14.0f * nz + 1.5f) / sr) {
            const float a = unit();
            // Cubing favours quiet clicks; the size runs from 0.08 to just under 0.58, and the
            // next draw picks the sign.
            amp = a * a * a * 0.5f + 0.08f;
            if (draw() <= 0.0f) amp = -amp;
            crackle_gain_[0] = unit() * 0.4f + 0.6f;
            crackle_gain_[1] = unit() * 0.4f + 0.6f;
          }
          const float c = amp * (draw() * 0.3f + 0.7f);
          // The click decays by 0.86 a frame, to about 22 % after ten frames.
          pulse_ = amp * 0.86f;
          // Each draw has its own statement because C++ leaves the order of operands in a sum
          // open. The 1e-20 keeps the decaying filter state out of subnormal floats.
          const float surf_l = sec_[0][kCrackleBp].tick(draw() * 0.03f + 1e-20f);
          const float rumb_l = sec_[0][kRumbleLp].tick(draw() * 0.25f + 1e-20f);
          n[0] = level * (crackle_gain_[0] * c + surf_l + rumb_l);
          const float surf_r = sec_[1][kCrackleBp].tick(draw() * 0.03f + 1e-20f);
          const float rumb_r = sec_[1][kRumbleLp].tick(draw() * 0.25f + 1e-20f);
          n[1] = level * (rumb_r + surf_r + c * crackle_gain_[1]);
        } else if (noise_type_ == 1) {
          for (int k = 0; k < 2; ++k)
            n[k] = level * 0.035f * sec_[k][kHissShelf].tick(sec_[k][kHissHp].tick(draw() + 1e-20f));
        } else {
          // The phase counts cycles and is wrapped to 0 .. 1, so the float keeps its precision
          // over long runs.
          hum_ += (noise_type_ == 2 ? 50.0f : 60.0f) / sr;
          hum_ -= std::floor(hum_);
          const float th = kTwoPi * hum_;
          const float h = level * 0.04f *
                          (0.6f * std::sin(th) + 0.3f * std::sin(2.0f * th) + 0.18f * std::sin(3.0f * th) +
                           0.08f * std::sin(5.0f * th) + 0.04f * std::sin(7.0f * th));
          n[0] = n[1] = h;
        }
      }
      const float noise_mag = std::fabs(n[0]);
      traces_.push(trace::kNoise, noise_mag);
      noise_peak = std::max(noise_peak, noise_mag);

      // 2. wobble modulators
      wow_ += wobble_rate_ / sr;
      wow_ -= std::floor(wow_);
      flutter_ += 6.3f / sr;
      flutter_ -= std::floor(flutter_);
      if (drift_hold_ <= 0) {
        drift_target_ = draw();
        // A new drift target every 0.4 to 1.2 s divided by the wobble rate: 0.67 to 2 s at 0.6 Hz.
        // The floor of 0.2 limits the wait to 6 s.
        drift_hold_ = int32_t(sr * (unit() * 0.8f + 0.4f) / std::max(wobble_rate_, 0.2f));
      }
      --drift_hold_;
      // Two one-poles in a row turn the jumping target into a drift without corners.
      drift1_ += kd * (drift_target_ - drift1_);
      drift2_ += kd * (drift1_ - drift2_);
      // The bracket is in milliseconds and stays within 3.7, so at full wobble and 48 kHz the
      // delay swings at most about 178 samples around 288.
      float delay = sr * wb * (0.1f * std::sin(kTwoPi * flutter_) + 2.6f * std::sin(kTwoPi * wow_) + drift2_) * 0.001f +
                    float(base_);
      // The four taps stay inside the buffer and behind the write position.
      delay = std::clamp(delay, 1.0f, float(len - 3));
      // A growing delay plays slower, hence the minus sign: 0.001 sample more per frame reads as
      // -1.73 cents.
      deviation_ = (delay - prev_delay_) * -1731.234f;
      prev_delay_ = delay;
      traces_.push(trace::kDeviation, deviation_);

      // 3. delay lines
      const float pos = float(len + write_) - delay;
      const uint32_t ip = uint32_t(pos);
      const float f = pos - float(ip);
      for (int k = 0; k < 2; ++k) {
        float* w = wet[k];
        w[write_] = x[k] + n[k];
        const float a = w[(ip - 1) & mask_], b = w[ip & mask_], c = w[(ip + 1) & mask_], e = w[(ip + 2) & mask_];
        // Cubic interpolation through four neighbours: f = 0 gives b, f = 1 would give c, and the
        // slope stays continuous from one sample to the next.
        y[k][q] =
            b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * e) + f * (1.5f * (b - c) + 0.5f * (e - a))));
        dry[k][write_] = x[k];
        // Reads base_ frames back, the delay that latency() reports, so dry and wet line up when
        // the wobble is at rest.
        d[k][q] = dry[k][(write_ + len - base_) & mask_];
      }
      write_ = (write_ + 1) & mask_;

      // 7, its dropouts: they draw only on the amount and the random numbers.
      if (mg > kOff) {
        // A new dropout is drawn only when none is running: about 0.7 times the amount per second,
        // lasting 0.03 to 0.15 s. At full amount the target gain lies between 0.1 and 0.7.
        if (drop_count_ <= 0) {
          drop_target_ = 1.0f;
          if (unit() < 0.7f * mg / sr) {
            drop_count_ = int32_t(sr * (unit() * 0.12f + 0.03f));
            drop_target_ = 1.0f - mg * (unit() * 0.6f + 0.3f);
          }
        } else {
          --drop_count_;
        }
      } else {
        drop_target_ = 1.0f;
      }
      // Kept per frame because the gain is applied in the last pass, after the saturation.
      drop_t[q] = drop_target_;
    }

    // 4. distort at twice the rate: the chunk's sub-samples at once when every frame distorts.
    if (all_ds) {
      float u[2][2 * kChunk], t[2][2 * kChunk], k2[2 * kChunk], w2[2 * kChunk];
      for (uint32_t q = 0; q < m; ++q) {
        curve_for(ds_v[q]);
        // Both sub-samples of a frame share its constants, so index k belongs to frame k / 2.
        k2[2 * q] = k2[2 * q + 1] = dist_k_;
        w2[2 * q] = w2[2 * q + 1] = dist_norm_;
      }
      Oversampler::up_run2(os_[0], os_[1], y[0], y[1], m, u[0], u[1]);
      for (int c = 0; c < 2; ++c) {
        for (uint32_t k = 0; k < 2 * m; ++k) t[c][k] = k2[k] * u[c][k];
        common::tanh_exact_span(t[c], t[c], 2 * m);
        for (uint32_t k = 0; k < 2 * m; ++k) {
          const float dsk = ds_v[k / 2];
          u[c][k] = (1.0f - dsk) * u[c][k] + w2[k] * dsk * t[c][k];
        }
      }
      Oversampler::down_run2(os_[0], os_[1], u[0], u[1], m, y[0], y[1]);
    } else if (any_ds) {
      for (uint32_t q = 0; q < m; ++q) {
        const float ds = ds_v[q];
        // Frames at or below kOff pass unchanged and do not tick the oversamplers.
        if (!(ds > kOff)) continue;
        curve_for(ds);
        for (int c = 0; c < 2; ++c) {
          float y0 = 0.0f;
          for (uint32_t j = 0; j < 2; ++j) {
            const float u = os_[c].up(j, y[c][q]);
            const float v = os_[c].down((1.0f - ds) * u + dist_norm_ * ds * common::tanh_exact(dist_k_ * u));
            // Both sub-samples go through `down`, but the first one's result becomes the frame's
            // output.
            if (j == 0) y0 = v;
          }
          y[c][q] = y0;
        }
      }
    }

    // 5. digital and 6. space, frame by frame; the magnetic curve's arguments.
    float targ[2][kChunk], mag_k[kChunk], mag_norm[kChunk], mag_w[kChunk];
    bool any_mg = false;
    for (uint32_t q = 0; q < m; ++q) {
      const float dg = dg_v[q], sp = sp_v[q], mg = mg_v[q];
      if (dg > kOff) {
        // At 12 kHz and a 48 kHz stream this adds 0.25, so a new value is held every fourth frame.
        hold_ += rate_v[q] / sr;
        if (hold_ >= 1.0f) {
          // Steps per unit of amplitude: 10 bits give 512, so 0.3 becomes 153 / 512, about 0.2988.
          // Truncation goes towards zero, and fractional bits work while the smoother moves.
          const float qn = std::exp2(bits_v[q] - 1.0f);
          // Removing the whole part, not just 1, keeps the counter below 1 when the held rate
          // exceeds the stream's.
          hold_ -= std::floor(hold_);
          for (int c = 0; c < 2; ++c) held_[c] = std::trunc(qn * y[c][q]) / qn;
        }
        for (int c = 0; c < 2; ++c) y[c][q] += dg * (held_[c] - y[c][q]);
      }
      if (sp > kOff) {
        const float feed = (y[0][q] + y[1][q]) * 0.25f;
        // The slot at pos_ holds the line's oldest sample, so the lines must be read before the
        // loop below overwrites them.
        const float a = lines_[0][pos_[0]], b = lines_[1][pos_[1]], c = lines_[2][pos_[2]], e = lines_[3][pos_[3]];
        // Four orthogonal sign patterns; with the factor 0.5 below the mix preserves energy, so
        // the 0.62 feedback makes the room die away.
        const float h[kLines] = {a + b + c + e, a - b + c - e, a + b - c - e, a - b - c + e};
        for (int k = 0; k < kLines; ++k) {
          damp_[k] = ks * damp_[k] + (1.0f - ks) * h[k] * 0.5f + 1e-20f;
          lines_[k][pos_[k]] = feed + 0.62f * damp_[k];
          // These lengths are not powers of two, so the index wraps by comparison, not by mask.
          if (++pos_[k] >= lines_[k].size()) pos_[k] = 0;
        }
        y[0][q] = (1.0f - 0.3f * sp) * y[0][q] + sp * (a + 0.7f * c);
        y[1][q] = (1.0f - 0.3f * sp) * y[1][q] + sp * (b + 0.7f * e);
      }
      if (mg > kOff) {
        any_mg = true;
        // The same caching as in curve_for: amount 1 gives drive 4 and gain 4^-0.8, about 0.33.
        if (mg != mag_amount_) {
          mag_amount_ = mg;
          mag_k_ = 1.0f + 3.0f * mg;
          mag_norm_ = std::pow(mag_k_, -0.8f);
        }
        mag_k[q] = mag_k_, mag_norm[q] = mag_norm_, mag_w[q] = std::min(mg, 1.0f);
        for (int c = 0; c < 2; ++c) {
          const float z = mag_k[q] * y[c][q];
          // The added term is even in z and makes the curve lopsided: 1 becomes 1.025, -1 becomes
          // -0.975.
          targ[c][q] = z + 0.05f * z * z / (z * z + 1.0f);
        }
      } else {
        // Gives the span call defined input; the last pass skips these frames.
        targ[0][q] = targ[1][q] = 0.0f;
      }
    }
    if (any_mg)
      for (int c = 0; c < 2; ++c) common::tanh_exact_span(targ[c], targ[c], m);

    float mono[kChunk];
    for (uint32_t q = 0; q < m; ++q) {
      const uint32_t i = start + q;
      // 7. magnetic
      if (mg_v[q] > kOff) {
        for (int c = 0; c < 2; ++c) {
          float v = y[c][q] + mag_w[q] * (mag_norm[q] * targ[c][q] - y[c][q]) + 1e-20f;
          v = sec_[c][kHeadBump].tick(v);
          y[c][q] = sec_[c][kMagLp].tick(v);
        }
      }

      // 8. dropout gain
      drop_gain_ += kg * (drop_t[q] - drop_gain_);
      y[0][q] *= drop_gain_;
      y[1][q] *= drop_gain_;
      traces_.push(trace::kDropout, 1.0f - drop_gain_);

      // 9. tone
      if (dark_)
        for (int c = 0; c < 2; ++c) y[c][q] = sec_[c][kToneLp].tick(y[c][q] + 1e-20f);
      if (thin_)
        for (int c = 0; c < 2; ++c) y[c][q] = sec_[c][kToneHp].tick(y[c][q] + 1e-20f);

      // 10. output
      for (int c = 0; c < 2; ++c) {
        // The input is taken before the output overwrites it, for the input peak.
        const float x = io[c][i];
        const float o = out_v[q] * ((1.0f - mix_v[q]) * d[c][q] + mix_v[q] * y[c][q]);
        io[c][i] = common::flush_output(o);
        in_peak = std::max(in_peak, std::fabs(x));
        out_peak = std::max(out_peak, std::fabs(io[c][i]));
      }
      mono[q] = (io[0][i] + io[1][i]) * 0.5f;
    }
    traces_.tap()->rings[trace::kScope]->push_span(mono, m);
  }
  // The meter words are stored once per call; the peaks cover this block alone.
  tap::FxTap& t = *traces_.tap();
  t.store(meter::kDeviation, deviation_);
  t.store(meter::kDrop, drop_gain_);
  t.store(meter::kNoisePeak, noise_peak);
  t.store(meter::kInputPeak, in_peak);
  t.store(meter::kOutputPeak, out_peak);
}

// Silences the stored audio but leaves the smoothers, modulator phases, random generator and
// buffer positions as they are. With the buffers zeroed, the positions need no rewind.
void Retro::reset() {
  for (auto& b : buf_) std::fill(b.begin(), b.end(), 0.0f);
  for (auto& l : lines_) std::fill(l.begin(), l.end(), 0.0f);
  damp_.fill(0.0f);
  for (auto& s : sec_)
    for (Biquad& b : s) b.clear();
  for (auto& o : os_) o.clear();
  held_[0] = held_[1] = 0.0f;
  pulse_ = 0.0f;
  drop_gain_ = drop_target_ = 1.0f;
  drop_count_ = 0;
}

}  // namespace dsp::color::retro
