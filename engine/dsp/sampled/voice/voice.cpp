#include "engine/dsp/sampled/voice/voice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/common/steps_ahead.h"
#include "engine/dsp/common/vec_math.h"

namespace dsp::sampled::voice {

double loop_crossfade(double length) noexcept { return std::min(0.25 * length, 512.0); }

namespace {

// The steal order: a released voice beats one that is not, then a strictly lower level; the
// lower index on ties.
bool beats(const Voice& candidate, const Voice& best) noexcept {
  if (candidate.released != best.released) return candidate.released;
  return candidate.level < best.level;
}

// The round robin of layer `l`, advancing its counter when it has two or more samples.
uint16_t next_rr(std::array<uint16_t, Voices::kCounters>& rr, const load::Layer& l) noexcept {
  const size_t count = l.smps.size();
  if (count < 2) return 0;
  uint16_t& c = rr[l.id % Voices::kCounters];
  const size_t index = c % count;
  c = uint16_t(index + 1 == count ? 0 : index + 1);
  return uint16_t(index);
}

}  // namespace

size_t Voices::choose_slot() const noexcept {
  for (size_t i = 0; i < kVoices; ++i)
    if (!voices[i].active) return i;
  // Full: steal, leaving out the voices of this block while an older one is there.
  std::optional<size_t> best;
  for (int pass = 0; pass < 2 && !best; ++pass)
    for (size_t i = 0; i < kVoices; ++i) {
      if (pass == 0 && voices[i].serial > block_serial) continue;
      if (!best || beats(voices[i], voices[*best])) best = i;
    }
  return *best;
}

void Voices::fade_one_more(size_t chosen) noexcept {
  size_t free = 0;
  for (size_t i = 0; i < kVoices; ++i) free += !voices[i].active;
  if (free >= kKeepFree) return;
  std::optional<size_t> best;
  for (int pass = 0; pass < 2 && !best; ++pass)
    for (size_t i = 0; i < kVoices; ++i) {
      const Voice& v = voices[i];
      if (i == chosen || !v.active || v.fade_rate != 0.0f) continue;
      if (pass == 0 && v.serial > block_serial) continue;
      if (!best || beats(v, voices[*best])) best = i;
    }
  if (!best) return;
  Voice& v = voices[*best];
  v.fade_rate = 1.0f / (sr * 0.005f);
  v.held = false;
}

std::optional<size_t> Voices::start(const load::Inst& inst, const VoiceStart& r) noexcept {
  // 1.
  if (r.art >= inst.arts.size()) return std::nullopt;
  const load::Art& art = inst.arts[r.art];
  if (r.zone >= art.zones.size()) return std::nullopt;
  const load::Zone& zone = art.zones[r.zone];
  if (zone.layers.empty()) return std::nullopt;

  // 2, 3.
  const float vel = std::clamp(std::isnan(r.vel) ? 1.0f : r.vel, 1.0f, 127.0f);
  const int vr = std::min(int(std::round(vel)), 255);
  const size_t a = zone.layer_for(vr);

  // 4. The neighbour inside the crossfade band.
  const load::Layer& la = zone.layers[a];
  std::optional<size_t> b;
  float k = 0.0f;
  const float upper = float(la.vel_hi) + 0.5f - 6.0f;
  const float lower = float(la.vel_lo) - 0.5f + 6.0f;
  if (a + 1 < zone.layers.size() && vel > upper) {
    k = std::clamp((vel - upper) / 12.0f, 0.0f, 1.0f);
    if (k > 0.0f) b = a + 1;
  } else if (a > 0 && vel < lower) {
    k = std::clamp((lower - vel) / 12.0f, 0.0f, 1.0f);
    if (k > 0.0f) b = a - 1;
  }

  // 5.
  const uint16_t rr_a = next_rr(rr, la);
  const uint16_t rr_b = b ? next_rr(rr, zone.layers[*b]) : 0;

  // 6 to 8.
  const size_t slot = choose_slot();
  ++serial;
  fade_one_more(slot);

  // 9.
  const load::Smp& s = la.smps[rr_a];
  Voice& v = voices[slot];
  v = Voice{};
  v.gain_a = b ? std::sqrt(1.0f - k) : 1.0f;
  v.gain_b = b ? std::sqrt(k) : 0.0f;
  const double offset = double(std::max(r.offset_ms, 0.0f)) * 0.001 * double(sr);
  v.pos = s.start + std::min(offset, (s.end - s.start) * 0.5);
  v.step = s.pitch * std::exp2((double(r.note) - double(zone.root) + double(r.cents) / 100.0) / 12.0);
  v.target_step = v.step;
  v.glide = 1.0;
  v.serial = serial;
  v.layer_a = uint16_t(a);
  v.layer_b = uint16_t(b.value_or(0));
  v.rr_a = rr_a;
  v.rr_b = rr_b;
  v.gain = r.gain;
  const float attack = std::max(r.attack_ms, 0.0f) * 0.001f * sr;
  if (attack >= 1.0f) {
    v.env = 0.0f;
    v.attack_inc = 1.0f / attack;
  } else {
    v.env = 1.0f;
    v.attack_inc = 0.0f;
  }
  v.release_mul = 1.0f;
  v.fade = 1.0f;
  v.fade_rate = 0.0f;
  v.delay = r.delay;
  v.level = 0.0f;
  v.art = uint16_t(r.art);
  v.zone = uint16_t(r.zone);
  v.layers = b ? 2 : 1;
  v.note = r.note;
  v.key = r.key;
  v.string = r.string;
  v.kind = uint8_t(art.kind);
  v.active = true;
  v.old = false;
  v.held = true;
  v.released = false;
  return slot;
}

namespace {

// One compact sample read into the frame sums with its weight.
struct Read {
  const tamblo::pcm::Pcm* pcm = nullptr;
  float w = 0.0f;
};

const load::Smp* sample_of(const load::Zone& z, uint16_t layer, uint16_t rr) noexcept {
  if (layer >= z.layers.size() || rr >= z.layers[layer].smps.size()) return nullptr;
  return &z.layers[layer].smps[rr];
}

}  // namespace

void Voices::render(size_t index, const load::Inst& inst, std::array<float, 2> weights, float* left, float* right,
                    size_t n) noexcept {
  Voice& v = voices[index];
  if (!v.active) return;

  // 1. The samples.
  const load::Smp* first = nullptr;
  const load::Smp* second = nullptr;
  if (v.art < inst.arts.size() && v.zone < inst.arts[v.art].zones.size() && v.layers > 0) {
    const load::Zone& z = inst.arts[v.art].zones[v.zone];
    first = sample_of(z, v.layer_a, v.rr_a);
    if (v.layers == 2) second = sample_of(z, v.layer_b, v.rr_b);
  }
  if (!first) {
    v.active = false;
    v.level = 0.0f;
    return;
  }

  // The reads of this block: each output of each sample whose weight is not 0.
  std::array<Read, 4> reads{};
  size_t nreads = 0;
  const load::Smp* smps[2] = {first, second};
  const float gains[2] = {v.gain_a, v.gain_b};
  for (size_t s = 0; s < 2; ++s) {
    if (!smps[s]) continue;
    const float ws = gains[s] * smps[s]->gain;
    for (size_t o = 0; o < 2; ++o) {
      const float w = ws * weights[o];
      if (smps[s]->pcm[o] && w != 0.0f) reads[nreads++] = Read{smps[s]->pcm[o].get(), w};
    }
  }

  // 2. The loop.
  const bool looping = v.sustaining() && first->loop_span.has_value();
  const double loop_start = looping ? first->loop_span->first : 0.0;
  const double loop_end = looping ? first->loop_span->second : 0.0;
  const double length = loop_end - loop_start;
  const double xfade = looping ? loop_crossfade(length) : 0.0;
  const double xfade_from = loop_end - xfade;
  const double last = first->end - 1.0;

  // 3. The delay.
  size_t i = 0;
  if (v.delay > 0) {
    const size_t wait = std::min<size_t>(v.delay, n);
    v.delay -= uint32_t(wait);
    i = wait;
  }

  // 4. The frames go in runs of up to 64, each in passes: the positions (with the loop's wrap
  // and the glide), the envelope (attack, release, fade: how many frames sound and each one's
  // gain), then for each read the run's positions in one call, the loop crossfade's partners a
  // loop earlier in a second, and the outputs. Every pass keeps the per-frame arithmetic and
  // order, so the floats are those of a frame-by-frame evaluation. The running values live in
  // locals (the output buffers could otherwise alias them); they are written back at the end.
  float peak = 0.0f;
  double pos = v.pos, step = v.step, glide = v.glide;
  const double target_step = v.target_step, pitch = bend;
  float env = v.env, attack_inc = v.attack_inc, fade = v.fade;
  const float release_mul = v.release_mul, fade_rate = v.fade_rate, gain = v.gain;
  const bool released = v.released;
  bool active = true;
  // One frame's move of the position, the loop's wrap and the glide.
  auto advance = [&](double& p, double& s, double& g) {
    p += pitch * s;
    if (looping && p >= loop_end) p -= length;
    if (g != 1.0) {
      s *= g;
      if ((g > 1.0 && s >= target_step) || (g < 1.0 && s <= target_step)) {
        s = target_step;
        g = 1.0;
      }
    }
  };
  constexpr size_t kRun = 64;
  std::array<double, kRun + 1> run;
  std::array<double, kRun> partner;
  std::array<float, kRun> frame_gain, keep, mix, x_l, x_r, p_l, p_r, sum_l, sum_r;
  while (i < n && active) {
    // The positions; a sample that does not loop ends at its last frame.
    const double pos0 = pos, step0 = step, glide0 = glide;
    const size_t want = std::min(kRun, n - i);
    size_t m = 0;
    const double inc = pitch * step;
    if (glide == 1.0 && common::steps_ahead(pos, inc, want, run.data()) &&
        (looping ? run[want] < loop_end : run[want - 1] < last)) {
      // No glide under way and no wrap or end in the run: its positions side by side.
      m = want;
      pos = run[want];
    } else if (glide == 1.0 && looping) {
      // No glide under way: one step for the run.
      for (; m < want; ++m) {
        run[m] = pos;
        pos += inc;
        if (pos >= loop_end) pos -= length;
      }
    } else {
      for (; m < want; ++m) {
        if (!looping && pos >= last) {
          active = false;
          break;
        }
        run[m] = pos;
        advance(pos, step, glide);
      }
    }
    // The envelope: `sounding` frames are output; a fade that runs out ends the voice before its
    // frame, a release that falls below 0.0001 after it.
    size_t sounding = m;
    const bool steady = !(attack_inc > 0.0f) && !released && !(fade_rate > 0.0f);
    const float steady_gain = fade * gain * env;
    if (!steady)
      for (size_t k = 0; k < m; ++k) {
        if (attack_inc > 0.0f) {
          env += attack_inc;
          if (env >= 1.0f) {
            env = 1.0f;
            attack_inc = 0.0f;
          }
        }
        if (released) env *= release_mul;
        if (fade_rate > 0.0f) {
          fade -= fade_rate;
          if (fade <= 0.0f) {
            sounding = k;
            active = false;
            break;
          }
        }
        frame_gain[k] = fade * gain * env;
        if (released && env < 0.0001f) {
          sounding = k + 1;
          active = false;
          break;
        }
      }
    if (sounding < m) {
      // The position moved only for the frames that sounded.
      pos = pos0, step = step0, glide = glide0;
      for (size_t k = 0; k < sounding; ++k) advance(pos, step, glide);
    }
    if (sounding == 0) break;

    // The loop's crossfade: from the first frame past its start, each such frame's partner a loop
    // earlier and the weights; the other frames read a crossfade frame's partner (in the sample,
    // and unused) so that the partners' run stays in one piece of the sample.
    size_t fading = sounding;
    if (looping)
      for (size_t k = 0; k < sounding; ++k)
        if (run[k] > xfade_from) {
          fading = k;
          break;
        }
    if (fading < sounding) {
      const double spare = run[fading] - length;
      for (size_t k = 0; k < sounding; ++k) {
        const bool in = run[k] > xfade_from;
        partner[k] = in ? run[k] - length : spare;
        const double t = in ? (run[k] - xfade_from) / xfade : 0.0;
        keep[k] = float(1.0 - t);
        mix[k] = float(t);
      }
    }
    std::fill_n(sum_l.begin(), sounding, 0.0f);
    std::fill_n(sum_r.begin(), sounding, 0.0f);
    for (size_t r = 0; r < nreads; ++r) {
      const Read& rd = reads[r];
      rd.pcm->read_run(run.data(), sounding, x_l.data(), x_r.data());
      if (fading < sounding) {
        rd.pcm->read_run(partner.data(), sounding, p_l.data(), p_r.data());
        for (size_t k = fading; k < sounding; ++k)
          if (run[k] > xfade_from) {
            x_l[k] = keep[k] * x_l[k] + mix[k] * p_l[k];
            x_r[k] = keep[k] * x_r[k] + mix[k] * p_r[k];
          }
      }
      for (size_t k = 0; k < sounding; ++k) {
        sum_l[k] += rd.w * x_l[k];
        sum_r[k] += rd.w * x_r[k];
      }
    }
    if (steady)
      for (size_t k = 0; k < sounding; ++k) {
        sum_l[k] *= steady_gain;
        sum_r[k] *= steady_gain;
      }
    else
      for (size_t k = 0; k < sounding; ++k) {
        sum_l[k] *= frame_gain[k];
        sum_r[k] *= frame_gain[k];
      }
    float* lo = left + i;
    float* ro = right + i;
    for (size_t k = 0; k < sounding; ++k) {
      lo[k] += sum_l[k];
      ro[k] += sum_r[k];
    }
    // The outputs are finite (finite samples times finite gains), so the vector maximum is the
    // running one.
    peak = std::max(peak, common::abs_max2(sum_l.data(), sum_r.data(), sounding));
    i += sounding;
  }
  v.pos = pos;
  v.step = step;
  v.glide = glide;
  v.env = env;
  v.attack_inc = attack_inc;
  v.fade = fade;
  if (!active) v.active = false;

  // 5.
  v.level = v.active ? 0.7f * v.level + 0.3f * peak : 0.0f;
}

}  // namespace dsp::sampled::voice
