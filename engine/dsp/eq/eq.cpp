#include "engine/dsp/eq/eq.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace dsp::eq {

namespace {

constexpr double kFlush = 1e-30;  // states below this are set to 0 to keep denormals out

inline double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Moves a fade toward its target by one step, never past it.
inline double toward(double v, double target, double step) {
  if (v < target) return std::min(v + step, target);
  if (v > target) return std::max(v - step, target);
  return v;
}
// a where c holds, else b, chosen by a mask.
inline double pick(bool c, double a, double b) {
  const uint64_t m = 0 - uint64_t(c);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & m) | (std::bit_cast<uint64_t>(b) & ~m));
}
inline void flush(double& v) {
  if (std::abs(v) < kFlush) v = 0.0;
}

// Any difference a band can only take by switching (with fade 0) rather than gliding.
bool differs(const BandCfg& a, const BandCfg& b) {
  return a.on != b.on || a.freq != b.freq || a.gain != b.gain || a.q != b.q || a.dyn_thresh != b.dyn_thresh ||
         a.dyn_range != b.dyn_range || a.place != b.place || a.bypass != b.bypass;
}

// Runs x through the band's sections in slot order; only slot 0 can be a one-pole section.
inline double cascade(const Band& b, double x, double (*s)[2]) {
  int i = 0;
  if (b.sections[0].one_pole) {
    x = b.sections[0].tick_one_pole(x, s[0][0]);
    i = 1;
  }
  for (; i < b.count; ++i) x = b.sections[size_t(i)].tick(x, s[i][0], s[i][1]);
  return x;
}

// The frames of one band over one sub-block, with its placement and dynamics fixed for the
// sub-block so that the per-frame loop has no decisions left in it.
// kOne: the band is one second-order section, whose states (and the detector's) then stay in
// registers over the sub-block instead of going through memory every frame.
template <int P, bool Dyn, bool kSettled, bool kOne>
void run_frames(Band& b, double* L, double* R, int m, double d, double fade_target, double e) {
  constexpr bool kMs = P == Place::mid || P == Place::side;
  constexpr bool kA = P == Place::stereo || P == Place::left || P == Place::mid;
  constexpr bool kB = P == Place::stereo || P == Place::right || P == Place::side;
  double fade = b.fade;
  double env = b.envelope;
  double sa[1][2] = {{b.sa[0][0], b.sa[0][1]}}, sb[1][2] = {{b.sb[0][0], b.sb[0][1]}};
  double da[2] = {b.da[0], b.da[1]}, db[2] = {b.db[0], b.db[1]};
  const SvfSection one = b.sections[0];
  for (int j = 0; j < m; ++j) {
    if constexpr (!kSettled) fade = toward(fade, fade_target, d);
    double a = L[j], c = R[j];
    if constexpr (kMs) {
      const double l = a;
      a = 0.5 * (l + c);
      c = 0.5 * (l - c);
    }
    if constexpr (Dyn) {
      double level = 0.0;
      if constexpr (kA) level = std::abs(b.detector.tick(a, kOne ? da[0] : b.da[0], kOne ? da[1] : b.da[1]));
      if constexpr (kB)
        level = std::max(level, std::abs(b.detector.tick(c, kOne ? db[0] : b.db[0], kOne ? db[1] : b.db[1])));
      // The choice is random on noise: a mask, not a branch.
      env = pick(level > env, level, env * e);
    }
    if constexpr (kOne) {
      if constexpr (kA) a += fade * (one.tick(a, sa[0][0], sa[0][1]) - a);
      if constexpr (kB) c += fade * (one.tick(c, sb[0][0], sb[0][1]) - c);
    } else {
      if constexpr (kA) a += fade * (cascade(b, a, b.sa) - a);
      if constexpr (kB) c += fade * (cascade(b, c, b.sb) - c);
    }
    if constexpr (kMs) {
      L[j] = a + c;
      R[j] = a - c;
    } else {
      L[j] = a;
      R[j] = c;
    }
  }
  b.fade = fade;
  b.envelope = env;
  if constexpr (kOne) {
    if constexpr (kA) b.sa[0][0] = sa[0][0], b.sa[0][1] = sa[0][1];
    if constexpr (kB) b.sb[0][0] = sb[0][0], b.sb[0][1] = sb[0][1];
    if constexpr (Dyn && kA) b.da[0] = da[0], b.da[1] = da[1];
    if constexpr (Dyn && kB) b.db[0] = db[0], b.db[1] = db[1];
  }
}

// By placement, dynamics, and whether the fade already sits at its target (then it stays).
using RunFn = void (*)(Band&, double*, double*, int, double, double, double);
// ... and whether the band is one second-order section.
template <int P, bool kOne>
constexpr RunFn kRunOf[2][2] = {{run_frames<P, false, false, kOne>, run_frames<P, false, true, kOne>},
                                {run_frames<P, true, false, kOne>, run_frames<P, true, true, kOne>}};
constexpr const RunFn (*kRun[2][5])[2] = {{kRunOf<0, false>, kRunOf<1, false>, kRunOf<2, false>, kRunOf<3, false>, kRunOf<4, false>},
                                          {kRunOf<0, true>, kRunOf<1, true>, kRunOf<2, true>, kRunOf<3, true>, kRunOf<4, true>}};

}  // namespace

// ---- band -------------------------------------------------------------------------------------

void Band::clear_state() {
  for (auto& s : sa) s[0] = s[1] = 0.0;
  for (auto& s : sb) s[0] = s[1] = 0.0;
  da[0] = da[1] = db[0] = db[1] = 0.0;
}

void Band::redesign(double sample_rate, double scale) {
  const double gain = design_gain(scale);
  // The processor keeps its rate designable (see `prepare`), so these always have a result.
  count = design(running, sections, sample_rate, gain).value_or(0);
  designed_freq = running.freq;
  designed_gain = gain;
  designed_q = running.q;
  designed_dynamic = dynamic();
  // The detector depends on neither gain: a band whose dynamics move only its gain keeps it.
  const DetectorKey key{running.type, running.freq, running.q, sample_rate};
  if (designed_dynamic && !(detector_key == key)) {
    if (const auto d = isolating_section(running.type, running.freq, running.q, sample_rate)) {
      detector = *d;
      detector_key = key;
    }
  }
}

double curve_loudness_db(const BandCfg* cfgs, int count, double sample_rate, double scale) {
  constexpr int kPoints = 40;
  double t[kPoints], power[kPoints];
  for (int k = 0; k < kPoints; ++k) {
    const std::optional<double> w = warp(sample_rate, 40.0 * std::pow(300.0, double(k) / 39.0));
    if (!w) return 0.0;  // no rate, no curve: nothing to make up for
    t[k] = *w;
    power[k] = 1.0;
  }
  for (int i = 0; i < count; ++i) {
    const BandCfg& c = cfgs[i];
    if (!c.on || c.bypass) continue;
    Sections s;
    const int n = design(c, s, sample_rate, scale * c.gain).value_or(0);
    const bool half = c.place != Place::stereo;  // changes the power of half the signal
    for (int k = 0; k < kPoints; ++k) {
      double p = 1.0;
      for (int j = 0; j < n; ++j) p *= s[size_t(j)].power_t(t[k]);
      p = std::max(p, 1e-30);
      power[k] *= half ? 0.5 * p + 0.5 : p;
    }
  }
  double mean = 0.0;
  for (double p : power) mean += p;
  mean /= kPoints;
  return 10.0 * std::log10(std::max(mean, 1e-12));
}

// ---- processor --------------------------------------------------------------------------------

Eq::Eq()
    : bands_(std::make_unique<std::array<Band, kBands>>()),
      quiet_(std::make_unique<Quiet>()),
      wave_(std::make_unique<Wave>()) {
  const uint32_t caps[2] = {8192, 8192};
  tap_ = tap::FxTap::make(caps);
  tap_->set_rates(48000.0f, 0.0f);
}

void Eq::prepare(uint32_t, float sample_rate) {
  // The band designs need 0.49 x rate >= 5 Hz; a host rate below that (or not a number) would
  // leave them without a result, so such rates design as the lowest usable one.
  sample_rate_ = double(sample_rate) >= 10.25 ? double(sample_rate) : 10.25;
  tap_->set_rates(sample_rate, 0.0f);
  primed_ = false;
  quiet_->built = false;
}

void Eq::set_params(const ParamMap& map) {
  quiet_->built = false;
  std::array<BandCfg, kBands> targets;
  for (int i = 0; i < kBands; ++i) {
    BandCfg c = BandCfg::from_params(map, i);
    c.on = c.on && !c.bypass;  // a bypassed band is processed exactly like an off band
    c.bypass = false;
    (*bands_)[size_t(i)].target = c;
    targets[size_t(i)] = c;
  }
  output_db_ = param_or(map, "output_db", 0.0);
  auto_on_ = param_or(map, "auto_gain", 0.0) > 0.5;
  scale_target_ = clampd(param_or(map, "scale", 1.0), 0.0, 2.0);
  const double solo = std::round(param_or(map, "solo_band", 0.0));
  solo_target_ = solo >= 1.0 ? unsigned(std::min(solo, double(kBands))) : 0u;

  auto_gain_ = auto_on_ ? -clampd(curve_loudness_db(targets.data(), kBands, sample_rate_, scale_target_), -18.0, 18.0)
                        : 0.0;
  tap_->store(meter::kAutoGain, float(auto_gain_));

  if (!primed_) {
    primed_ = true;
    settle();
  }
}

void Eq::reset() { settle(); }

void Eq::settle() {
  quiet_->built = false;
  scale_ = scale_target_;
  out_gain_ = std::pow(10.0, (output_db_ + auto_gain_) / 20.0);
  solo_ = solo_target_;
  solo_fade_ = solo_target_ != 0 ? 1.0 : 0.0;
  for (double& s : listen_state_) s = 0.0;
  for (Band& b : *bands_) {
    b.running = b.target;
    b.fade = b.target.on ? 1.0 : 0.0;
    b.dyn_gain = b.usage = b.envelope = 0.0;
    b.clear_state();
    b.redesign(sample_rate_, scale_target_);
  }
}

bool Eq::quiet() const {
  if (solo_ != 0 || solo_target_ != 0 || solo_fade_ != 0.0 || scale_ != scale_target_) return false;
  for (const Band& b : *bands_) {
    if (!b.target.on && b.fade == 0.0) continue;
    const Place p = b.running.place;
    if (!b.target.on || b.fade != 1.0 || !(b.running == b.target) || b.dynamic() || b.dyn_gain != 0.0 ||
        b.designed_freq != b.running.freq || b.designed_gain != b.design_gain(scale_) ||
        b.designed_q != b.running.q || p == Place::mid || p == Place::side || b.sections[0].one_pole)
      return false;
  }
  return true;
}

void Eq::process_quiet(float* left, float* right, int n) {
  // The bands' sections in series as one chain; a band on one channel leaves the other alone.
  // Built again only after something may have changed the bands; between quiet blocks the
  // chain's states are the bands' own.
  Chain& chain = quiet_->chain;
  if (!quiet_->built) {
    chain.clear();
    for (Band& b : *bands_) {
      if (!b.target.on) continue;
      const bool use_a = b.running.place != Place::right, use_b = b.running.place != Place::left;
      for (int i = 0; i < b.count; ++i)
        chain.add(use_a ? &b.sections[size_t(i)] : nullptr, use_b ? &b.sections[size_t(i)] : nullptr, b.sa[i],
                  b.sb[i]);
    }
    chain.pad();
    quiet_->built = true;
  }
  const double G = std::pow(10.0, (output_db_ + auto_gain_) / 20.0);
  const double c_out = std::exp(-1.0 / (0.01 * sample_rate_));
  double* A = quiet_->a;
  double* B = quiet_->b;
  for (int start = 0; start < n; start += Quiet::kFrames) {
    const int m = std::min(Quiet::kFrames, n - start);
    float* L = left + start;
    float* R = right + start;
    if (out_gain_ == G && m % 2 == 0) {
      // Straight from and back to the host's buffers.
      chain.run(L, R, size_t(m), G);
      continue;
    }
    for (int j = 0; j < m; ++j) {
      A[j] = double(L[j]);
      B[j] = double(R[j]);
    }
    chain.run(A, B, size_t(m));
    if (out_gain_ == G) {
      for (int j = 0; j < m; ++j) {
        L[j] = float(G * A[j]);
        R[j] = float(G * B[j]);
      }
    } else {
      for (int j = 0; j < m; ++j) {
        if (out_gain_ != G) out_gain_ = std::abs(out_gain_ - G) >= 1e-6 ? G + c_out * (out_gain_ - G) : G;
        L[j] = float(out_gain_ * A[j]);
        R[j] = float(out_gain_ * B[j]);
      }
    }
  }
  // Tiny states to 0, and the states back into their bands.
  chain.flush(kFlush);
  size_t k = 0;
  for (int index = 0; index < kBands; ++index) {
    Band& b = (*bands_)[size_t(index)];
    if (!b.target.on) continue;
    const bool use_a = b.running.place != Place::right, use_b = b.running.place != Place::left;
    for (int i = 0; i < b.count; ++i, ++k) {
      if (use_a) {
        b.sa[i][0] = chain.svf_s1(2 * k);
        b.sa[i][1] = chain.svf_s2(2 * k);
      }
      if (use_b) {
        b.sb[i][0] = chain.svf_s1(2 * k + 1);
        b.sb[i][1] = chain.svf_s2(2 * k + 1);
      }
      flush(b.sa[i][0]);
      flush(b.sa[i][1]);
      flush(b.sb[i][0]);
      flush(b.sb[i][1]);
    }
    tap_->store(index, 0.0f);
  }
}

bool Eq::kept(const Band& b) const {
  const BandCfg& r = b.running;
  return r == b.target && b.designed_freq == r.freq && b.designed_q == r.q && !b.dynamic() && b.dyn_gain == 0.0 &&
         b.designed_gain == b.design_gain(scale_);
}

bool Eq::wave_ready(int n) const {
  if (n < kSubBlock) return false;
  if (solo_ != 0 || solo_target_ != 0 || solo_fade_ != 0.0 || scale_ != scale_target_) return false;
  int working = 0;
  for (const Band& b : *bands_) {
    if (!b.target.on && b.fade == 0.0) continue;
    ++working;
    const Place p = b.running.place;
    if (!b.target.on || b.fade != 1.0 || b.running.type != b.target.type || b.running.slope != b.target.slope ||
        p != b.target.place)
      return false;
  }
  return working > 0;
}

void Eq::process_wave(float* left, float* right, int n) {
  Wave& w = *wave_;
  // The sections of the bands that work, in order, one slot each; their states move into the
  // slots. How each band gets its next sub-block's design: by `prepare_band`, kept, or by the
  // vectorised dynamics.
  enum Mode : uint8_t { kEach, kKept, kDyn };
  constexpr int kMax = Wave::kMaxSlots;
  int index[kMax], part[kMax];
  Mode mode[kMax];
  bool dyn[kMax] = {};
  int S = 0;
  // Bells and notches have m0 = 1, m2 = 0, and only a bell can be dynamic, its detector a
  // band-pass (m0 = m2 = 0).
  bool bells = true, stereo = true, ms = false, one = false;
  for (int i = 0; i < kBands; ++i) {
    Band& b = (*bands_)[size_t(i)];
    if (!b.target.on) continue;
    const BandCfg& r = b.running;
    const Place place = r.place;
    const bool band_ms = place == Place::mid || place == Place::side;
    ms = ms || band_ms;
    one = one || b.sections[0].one_pole;
    bells = bells && (r.type == BandType::bell || r.type == BandType::notch);
    stereo = stereo && r.place == Place::stereo;
    const Mode m = kept(b) ? kKept
                   : b.count == 1 && r == b.target && b.designed_freq == r.freq && b.designed_q == r.q &&
                           b.dynamic() && b.designed_dynamic
                       ? kDyn
                       : kEach;
    for (int p = 0; p < b.count; ++p) {
      const int s = S++;
      index[s] = i;
      part[s] = p;
      mode[s] = m;
      const double st[8] = {b.sa[p][0], b.sa[p][1], b.sb[p][0], b.sb[p][1], b.da[0], b.da[1], b.db[0], b.db[1]};
      for (int q = 0; q < 8; ++q) w.st[q][s] = st[q];
      w.use_a[s] = place == Place::stereo || place == Place::left || place == Place::mid ? 1.0 : 0.0;
      w.use_b[s] = place == Place::stereo || place == Place::right || place == Place::side ? 1.0 : 0.0;
      w.ms_in[s] = band_ms && p == 0 ? 1.0 : 0.0;
      w.ms_out[s] = band_ms && p == b.count - 1 ? 1.0 : 0.0;
      w.env[s] = b.envelope;
      w.dynamic[s] = 0.0;
      if (m == kKept) w.set(s, b.sections[size_t(p)], nullptr, 0.0);
    }
    const int s = S - 1;
    if (m == kDyn) {
      dyn[s] = true;
      w.set(s, b.sections[0], &b.detector, fall_of(b));
      w.dynamic[s] = 1.0;
      w.type[s] = double(r.type.index());
      w.thresh[s] = r.dyn_thresh;
      w.range[s] = scale_ * r.dyn_range;
      w.full[s] = std::pow(10.0, (r.dyn_thresh + std::max(2.0 * std::abs(w.range[s]), 3.0) + 0.01) / 20.0);
      w.release[s] = clampd(30000.0 / clampd(r.freq, 20.0, 20000.0), 80.0, 400.0);
      w.attack[s] = attack_of(b, kSubBlock);
      w.dyn_gain[s] = b.dyn_gain;
      w.usage[s] = b.usage;
      w.base_gain[s] = scale_ * r.gain;
      w.designed_gain[s] = b.designed_gain;
      w.q[s] = clampd(r.q, 0.05, 40.0);
      w.g0[s] = warped_cutoff(r.freq, sample_rate_).value_or(0.0);  // the rate is designable
      w.g[s] = b.sections[0].g;
      w.k[s] = b.sections[0].k;
    }
  }
  const double sr = sample_rate_;
  const SubConsts k{1.0 / (0.006 * sr), std::exp(-double(kSubBlock) / (0.012 * sr)), std::exp(-double(kSubBlock) / sr),
                    kSubBlock};
  const double c_out = std::exp(-1.0 / (0.01 * sr));
  const double G = std::pow(10.0, (output_db_ + auto_gain_) / 20.0);
  const int subs = n / kSubBlock;
  for (int T = 0; T < subs + S - 1; ++T) {
    const int from = T & 1;
    if (T < subs) {
      const float* L = left + T * kSubBlock;
      const float* R = right + T * kSubBlock;
      for (int j = 0; j < kSubBlock; ++j) {
        w.io[from][0][j][0] = double(L[j]);
        w.io[from][1][j][0] = double(R[j]);
      }
    }
    // Slot s works on sub-block T - s. A band designed per sub-block is designed when its
    // first section takes the sub-block; its section i takes the design from i steps before.
    const int lo = std::max(0, T - subs + 1), hi = std::min(S, T + 1);
    for (int s = lo; s < hi; ++s) {
      if (mode[s] != kEach) continue;
      Band& b = (*bands_)[size_t(index[s])];
      const int p = part[s];
      if (p > 0) {
        w.set(s, w.designs[index[s]][(T - p) % kMaxSections][p], nullptr, 0.0);
        continue;
      }
      prepare_band(b, k);
      dyn[s] = b.dynamic();
      w.set(s, b.sections[0], dyn[s] ? &b.detector : nullptr, dyn[s] ? fall_of(b) : 0.0);
      w.env[s] = b.envelope;
      if (b.count > 1) std::copy_n(b.sections.begin(), b.count, w.designs[index[s]][T % kMaxSections]);
    }
    w.dynamics(lo, hi, sr, k.c1, bells);
    w.step(from, lo, hi, bells, stereo, ms, one);
    for (int s = lo; s < hi; ++s) {
      if (part[s] != 0) continue;
      Band& b = (*bands_)[size_t(index[s])];
      if (mode[s] == kEach && dyn[s]) b.envelope = w.env[s];
      tap_->store(index[s], mode[s] == kDyn ? float(w.dyn_gain[s]) : (dyn[s] ? float(b.dyn_gain) : 0.0f));
    }
    if (T >= S - 1) {
      const int u = T - (S - 1);
      float* L = left + u * kSubBlock;
      float* R = right + u * kSubBlock;
      for (int j = 0; j < kSubBlock; ++j) {
        if (out_gain_ != G) out_gain_ = std::abs(out_gain_ - G) >= 1e-6 ? G + c_out * (out_gain_ - G) : G;
        L[j] = float(out_gain_ * w.io[1 - from][0][j][S]);
        R[j] = float(out_gain_ * w.io[1 - from][1][j][S]);
      }
    }
  }
  // The states back into their bands, for the channels each works on.
  for (int s = 0; s < S; ++s) {
    Band& b = (*bands_)[size_t(index[s])];
    const int p = part[s];
    if (w.use_a[s] > 0.0) {
      b.sa[p][0] = w.st[0][s], b.sa[p][1] = w.st[1][s];
      if (dyn[s]) b.da[0] = w.st[4][s], b.da[1] = w.st[5][s];
    }
    if (w.use_b[s] > 0.0) {
      b.sb[p][0] = w.st[2][s], b.sb[p][1] = w.st[3][s];
      if (dyn[s]) b.db[0] = w.st[6][s], b.db[1] = w.st[7][s];
    }
    if (mode[s] == kDyn) {
      b.envelope = w.env[s];
      b.dyn_gain = w.dyn_gain[s];
      b.usage = w.usage[s];
      b.designed_gain = w.designed_gain[s];
      SvfSection& sec = b.sections[0];
      sec.g = w.g[s];
      sec.k = w.k[s];
      sec.a1 = w.sec[0][s];
      sec.a2 = w.sec[1][s];
      sec.a3 = w.sec[2][s];
      sec.m0 = w.sec[3][s];
      sec.m1 = w.sec[4][s];
      sec.m2 = w.sec[5][s];
    }
  }
}

void Eq::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  const int n = int(frames);
  if (n <= 0) return;
  tap::TapRing& in_ring = *tap_->rings[trace::kInput];
  tap::TapRing& out_ring = *tap_->rings[trace::kOutput];
  in_ring.push_mono(left, right, frames);

  // A built chain means the last block was quiet and nothing has changed the bands since (every
  // change clears `built`), so the bands are still quiet.
  if (quiet_->built || quiet()) {
    process_quiet(left, right, n);
    out_ring.push_mono(left, right, frames);
    return;
  }
  quiet_->built = false;
  // Whole sub-blocks as a wavefront where the bands allow it; a last, shorter one as below.
  int start = 0;
  if (wave_ready(n)) {
    start = n / kSubBlock * kSubBlock;
    process_wave(left, right, start);
  }

  const double sr = sample_rate_;
  const double d = 1.0 / (0.006 * sr);
  const double c_out = std::exp(-1.0 / (0.01 * sr));
  const double G = std::pow(10.0, (output_db_ + auto_gain_) / 20.0);

  for (; start < n; start += kSubBlock) {
    const int m = std::min(kSubBlock, n - start);
    float* L = left + start;
    float* R = right + start;
    for (int j = 0; j < m; ++j) {
      wl_[j] = dl_[j] = double(L[j]);
      wr_[j] = dr_[j] = double(R[j]);
    }
    if (scale_ != scale_target_) {
      scale_ = std::abs(scale_ - scale_target_) >= 0.0001
                   ? scale_target_ + std::exp(-double(m) / (0.02 * sr)) * (scale_ - scale_target_)
                   : scale_target_;
    }
    const SubConsts k{d, std::exp(-double(m) / (0.012 * sr)), std::exp(-double(m) / sr), m};
    for (int i = 0; i < kBands; ++i) band_step((*bands_)[size_t(i)], i, k);
    listen(k);
    for (int j = 0; j < m; ++j) {
      if (out_gain_ != G) out_gain_ = std::abs(out_gain_ - G) >= 1e-6 ? G + c_out * (out_gain_ - G) : G;
      L[j] = float(out_gain_ * wl_[j]);
      R[j] = float(out_gain_ * wr_[j]);
    }
  }

  out_ring.push_mono(left, right, frames);
}

void Eq::band_step(Band& b, int index, const SubConsts& k) {
  if (!b.target.on && b.fade == 0.0) return;  // off bands cost nothing
  prepare_band(b, k);
  run(b, index, k);
}

void Eq::prepare_band(Band& b, const SubConsts& k) {
  const bool same_topology = b.running.type == b.target.type && b.running.slope == b.target.slope;
  bool redesign = false;

  if (b.fade > 0.0) {
    // Glide: freq and Q move geometrically, gain linearly, with the 12 ms factor; a band whose
    // type or slope changed keeps its old filter while it fades out.
    BandCfg& r = b.running;
    const BandCfg& t = b.target;
    // A value already at its target stays there without the logarithm.
    if (r.freq != t.freq)
      r.freq = std::abs(std::log(r.freq / t.freq)) >= 0.0001 ? t.freq * std::pow(r.freq / t.freq, k.c12) : t.freq;
    if (r.q != t.q) r.q = std::abs(std::log(r.q / t.q)) >= 0.0001 ? t.q * std::pow(r.q / t.q, k.c12) : t.q;
    r.gain = std::abs(r.gain - t.gain) >= 0.001 ? t.gain + k.c12 * (r.gain - t.gain) : t.gain;
    r.dyn_thresh = t.dyn_thresh;
    r.dyn_range = t.dyn_range;
    r.on = t.on;
    if (!b.dynamic()) {
      if (b.dyn_gain != 0.0) {
        b.dyn_gain = std::abs(b.dyn_gain) >= 0.001 ? k.c12 * b.dyn_gain : 0.0;
        b.usage = 0.0;
      }
    } else {
      dynamics(b, k);
    }
    const double gain = b.design_gain(scale_);
    redesign = !(b.designed_freq == r.freq && b.designed_gain == gain && b.designed_q == r.q &&
                 !(b.dynamic() && !b.designed_dynamic));
  } else if (!same_topology || differs(b.running, b.target)) {
    // Switch: at fade 0 the band takes its whole new configuration from cleared states.
    b.running = b.target;
    b.dyn_gain = b.usage = b.envelope = 0.0;
    b.clear_state();
    redesign = true;
  }
  if (redesign) b.redesign(sample_rate_, scale_);
}

void Eq::dynamics(Band& b, const SubConsts& k) {
  const double f = clampd(b.running.freq, 20.0, 20000.0);
  const double level_db = 20.0 * std::log10(std::max(b.envelope, 1e-9));
  const double over = level_db - b.running.dyn_thresh;
  // Soft knee of 6 dB, then half of the overshoot (2:1), at most the range.
  const double knee = over <= -3.0 ? 0.0 : (over < 3.0 ? (over + 3.0) * (over + 3.0) / 12.0 : over);
  const double range = scale_ * b.running.dyn_range;
  const double target = (range < 0.0 ? -1.0 : (range > 0.0 ? 1.0 : 0.0)) * std::min(0.5 * knee, std::abs(range));
  // Faster for high bands; a band that has been working hard releases up to three times slower.
  double factor;
  if (std::abs(target) > std::abs(b.dyn_gain)) {
    factor = attack_of(b, k.m);
  } else {
    const double release = clampd(30000.0 / f, 80.0, 400.0) * (1.0 + 2.0 * b.usage);
    factor = std::exp(-double(k.m) / (sample_rate_ * release * 0.001));
  }
  b.dyn_gain = target + (b.dyn_gain - target) * factor;
  const double u = std::abs(range) > 1e-6 ? std::min(std::abs(b.dyn_gain / range), 1.0) : 0.0;
  b.usage += (1.0 - k.c1) * (u - b.usage);
}

double Eq::attack_of(Band& b, int frames) const {
  // The attack depends on the frequency alone: its factor is kept while that stays.
  if (b.attack_freq != b.running.freq || b.attack_frames != frames || b.attack_rate != sample_rate_) {
    const double f = clampd(b.running.freq, 20.0, 20000.0);
    const double attack = clampd(2000.0 / f, 1.0, 40.0);
    b.attack = std::exp(-double(frames) / (sample_rate_ * attack * 0.001));
    b.attack_freq = b.running.freq;
    b.attack_frames = frames;
    b.attack_rate = sample_rate_;
  }
  return b.attack;
}

double Eq::fall_of(Band& b) const {
  if (b.fall_freq != b.running.freq || b.fall_rate != sample_rate_) {
    const double f = clampd(b.running.freq, 20.0, 20000.0);
    b.fall = std::exp(-1.0 / (sample_rate_ * clampd(3.0 / f, 0.004, 0.1)));
    b.fall_freq = b.running.freq;
    b.fall_rate = sample_rate_;
  }
  return b.fall;
}

void Eq::run(Band& b, int index, const SubConsts& k) {
  const bool keep = b.running.type == b.target.type && b.running.slope == b.target.slope &&
                    b.running.place == b.target.place && b.target.on;
  const bool dyn = b.dynamic();
  // The detector's envelope falls with a time constant of three periods of the band frequency,
  // between 4 ms and 100 ms; a static band has no detector to run.
  const double e = dyn ? fall_of(b) : 0.0;
  const double fade_target = keep ? 1.0 : 0.0;
  const bool one = b.count == 1 && !b.sections[0].one_pole;
  kRun[one ? 1 : 0][b.running.place.index()][dyn ? 1 : 0][b.fade == fade_target ? 1 : 0](b, wl_, wr_, k.m, k.d,
                                                                                        fade_target, e);

  for (int i = 0; i < b.count; ++i) {
    flush(b.sa[i][0]);
    flush(b.sa[i][1]);
    flush(b.sb[i][0]);
    flush(b.sb[i][1]);
  }
  flush(b.da[0]);
  flush(b.da[1]);
  flush(b.db[0]);
  flush(b.db[1]);
  flush(b.envelope);
  tap_->store(index, dyn ? float(b.dyn_gain) : 0.0f);
}

void Eq::listen(const SubConsts& k) {
  if (solo_target_ != solo_ && solo_fade_ <= 0.0) {
    solo_ = solo_target_;
    for (double& s : listen_state_) s = 0.0;
  }
  if (solo_ == 0) return;
  const BandCfg& t = (*bands_)[solo_ - 1].target;
  if (const auto d = isolating_section(t.type, t.freq, t.q, sample_rate_)) listen_ = *d;
  const bool ms = t.place == Place::mid || t.place == Place::side;
  const bool use_a = t.place == Place::stereo || t.place == Place::left || t.place == Place::mid;
  const bool use_b = t.place == Place::stereo || t.place == Place::right || t.place == Place::side;
  const double fade_target = solo_target_ == solo_ ? 1.0 : 0.0;
  double fade = solo_fade_;
  for (int j = 0; j < k.m; ++j) {
    fade = toward(fade, fade_target, k.d);
    double a = dl_[j], c = dr_[j];
    if (ms) {
      a = 0.5 * (dl_[j] + dr_[j]);
      c = 0.5 * (dl_[j] - dr_[j]);
    }
    const double la = use_a ? listen_.tick(a, listen_state_[0], listen_state_[1]) : 0.0;
    const double lb = use_b ? listen_.tick(c, listen_state_[2], listen_state_[3]) : 0.0;
    const double ll = ms ? la + lb : la;
    const double lr = ms ? la - lb : lb;
    wl_[j] += fade * (ll - wl_[j]);
    wr_[j] += fade * (lr - wr_[j]);
  }
  solo_fade_ = fade;
  for (double& s : listen_state_) flush(s);
}

}  // namespace dsp::eq
