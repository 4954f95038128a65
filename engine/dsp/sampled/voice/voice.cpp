#include "engine/dsp/sampled/voice/voice.h"

#include <algorithm>
#include <array>
#include <cmath>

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

  // 4. The running values live in locals for the loop (the output buffers could otherwise
  // alias them, and every frame would go through memory); they are written back at the end.
  float peak = 0.0f;
  double pos = v.pos, step = v.step, glide = v.glide;
  const double target_step = v.target_step, pitch = bend;
  float env = v.env, attack_inc = v.attack_inc, fade = v.fade;
  const float release_mul = v.release_mul, fade_rate = v.fade_rate, gain = v.gain;
  const bool released = v.released;
  bool active = true;
  // Steady frames (one read, no attack, release, fade or glide under way): only the position
  // moves, so the gain is one product for the run. The positions of up to 64 frames are taken
  // ahead and read in one call; the frames of the loop's crossfade read their partners a loop
  // earlier in a second call. The frames that follow, or any other, take the general loop
  // below, by the same arithmetic.
  if (nreads == 1 && attack_inc == 0.0f && !released && fade_rate == 0.0f && glide == 1.0 &&
      (!looping || xfade > 0.0)) {
    const Read& rd = reads[0];
    const float g = fade * gain * env;
    const double inc = pitch * step;
    constexpr size_t kRun = 64;
    std::array<double, kRun> run, partner;
    std::array<float, kRun> run_l, run_r, part_l, part_r, keep, mix, out_l, out_r;
    while (i < n) {
      size_t m = 0;
      for (; m < kRun && i + m < n && (looping || pos < last); ++m) {
        run[m] = pos;
        pos += inc;
        if (looping && pos >= loop_end) pos -= length;
      }
      if (m == 0) break;
      rd.pcm->read_run(run.data(), m, run_l.data(), run_r.data());
      size_t fading = m;  // the first crossfade frame of the run
      if (looping)
        for (size_t k = 0; k < m; ++k)
          if (run[k] > xfade_from) {
            fading = k;
            break;
          }
      if (fading < m) {
        // The partners of the crossfade frames; the other frames read a crossfade frame's
        // partner (in the sample, and unused) so that the run stays in one piece of the sample.
        const double spare = run[fading] - length;
        for (size_t k = 0; k < m; ++k) {
          const bool in = run[k] > xfade_from;
          partner[k] = in ? run[k] - length : spare;
          const double t = in ? (run[k] - xfade_from) / xfade : 0.0;
          keep[k] = float(1.0 - t);
          mix[k] = float(t);
        }
        rd.pcm->read_run(partner.data(), m, part_l.data(), part_r.data());
        for (size_t k = 0; k < m; ++k)
          if (run[k] > xfade_from) {
            run_l[k] = keep[k] * run_l[k] + mix[k] * part_l[k];
            run_r[k] = keep[k] * run_r[k] + mix[k] * part_r[k];
          }
      }
      for (size_t k = 0; k < m; ++k) {
        float l = 0.0f, r = 0.0f;
        l += rd.w * run_l[k];
        r += rd.w * run_r[k];
        out_l[k] = l * g;
        out_r[k] = r * g;
      }
      float* lo = left + i;
      float* ro = right + i;
      for (size_t k = 0; k < m; ++k) {
        lo[k] += out_l[k];
        ro[k] += out_r[k];
      }
      // The outputs are finite (finite samples times finite gains), so the vector maximum is the
      // running one.
      peak = std::max(peak, common::abs_max2(out_l.data(), out_r.data(), m));
      i += m;
    }
  }
  for (; i < n; ++i) {
    if (!looping && pos >= last) {
      active = false;
      break;
    }
    float l = 0.0f, r = 0.0f;
    if (looping && pos > xfade_from) {
      const double t = (pos - xfade_from) / xfade;
      const float keep = float(1.0 - t), mix = float(t);
      for (size_t k = 0; k < nreads; ++k) {
        const Read& rd = reads[k];
        float l0, r0, l1, r1;
        rd.pcm->read_pair(pos, l0, r0);
        rd.pcm->read_pair(pos - length, l1, r1);
        l += rd.w * (keep * l0 + mix * l1);
        r += rd.w * (keep * r0 + mix * r1);
      }
    } else {
      for (size_t k = 0; k < nreads; ++k) {
        const Read& rd = reads[k];
        float l0, r0;
        rd.pcm->read_pair(pos, l0, r0);
        l += rd.w * l0;
        r += rd.w * r0;
      }
    }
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
        active = false;
        break;
      }
    }
    const float g = fade * gain * env;
    const float out_l = l * g, out_r = r * g;
    left[i] += out_l;
    right[i] += out_r;
    pos += pitch * step;
    if (looping && pos >= loop_end) pos -= length;
    if (glide != 1.0) {
      step *= glide;
      if ((glide > 1.0 && step >= target_step) || (glide < 1.0 && step <= target_step)) {
        step = target_step;
        glide = 1.0;
      }
    }
    peak = std::max(peak, std::max(std::abs(out_l), std::abs(out_r)));
    if (released && env < 0.0001f) {
      active = false;
      break;
    }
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
