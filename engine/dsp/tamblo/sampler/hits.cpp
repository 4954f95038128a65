// MIDI events of the drum machine: pad lookup with the General MIDI fallbacks, note-offs, the
// two "all off" controllers, and the hits: humanize, choke groups, the same-pad limit,
// polyphony, slot choice, velocity layers with crossfades and round robins.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "engine/dsp/registry.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "engine/util/random.h"

namespace dsp::tamblo::sampler {

namespace {

// The pad a note plays: its own, else once the General MIDI drum note it stands in for.
uint16_t find_pad(const kit::Kit& k, uint8_t note) {
  uint16_t p = k.note_map[note & 0x7F];
  if (p != kit::kNoPad) return p;
  static constexpr uint8_t kFallback[][2] = {{35, 36}, {40, 38}, {43, 41}, {44, 42}, {47, 45},
                                             {50, 48}, {53, 51}, {57, 49}, {59, 51}};
  for (const auto& f : kFallback)
    if (f[0] == (note & 0x7F)) return k.note_map[f[1]];
  return kit::kNoPad;
}

// A pad's choke group: the user's setting, or with -1 the kit's (whose group 0 counts as 100);
// 0 for none.
int64_t choke_group(const PadRt& rt, const kit::Pad& pad) {
  if (rt.choke >= 0) return rt.choke;
  if (!pad.choke) return 0;
  return *pad.choke == 0 ? 100 : *pad.choke;
}

// A voice that has not rendered a frame yet: started in this block or waiting out its delay.
bool unheard(const Voice& v) { return v.env_stage == 0 && v.stage_frames == 0; }

float draw(uint32_t& state) {
  util::XorShift32 g(state);
  const float u = g.next();
  state = g.state;
  return u;
}

}  // namespace

void Tamblo::fade_within(Voice& v, float seconds) const {
  const float step = 1.0f / std::max(sample_rate * seconds, 1.0f);
  if (v.fade_step < step) v.fade_step = step;
}

void Tamblo::handle(const MidiEvent& e) {
  const uint8_t kind = e.kind();
  if (kind == 0xB0) {
    if (e.d1 == 120) {
      for (Voice& v : voices)
        if (v.active) fade_within(v, 0.004f);
    } else if (e.d1 == 123) {
      for (Voice& v : voices)
        if (v.active && pad_rt[v.note].gated && v.env_stage != 3) v.env_stage = 3;
    }
    return;
  }
  if (e.status == kAuditionCue) {
    cued[e.d1 & 0x7F] = e.d2;
    return;
  }
  if (kind != 0x80 && kind != 0x90) return;
  // A cue belongs to the note-on right after it only.
  const uint8_t cue = e.is_note_on() ? std::exchange(cued[e.d1 & 0x7F], 0) : 0;
  if (!live_kit) return;
  const kit::Kit& k = *live_kit;
  const uint16_t pad = find_pad(k, e.d1);
  if (pad == kit::kNoPad || pad >= k.pads.size()) return;
  if (e.is_note_on())
    note_on(k, pad, e.d2, cue);
  else
    note_off(k, pad);
}

void Tamblo::note_off(const kit::Kit& k, uint16_t pad_index) {
  const uint8_t n = k.pads[pad_index].note;
  if (n >= kNotes || !pad_rt[n].gated) return;
  for (Voice& v : voices)
    if (v.active && v.note == n && v.env_stage != 3) {
      v.env_stage = 3;
      v.stage_frames = 0;
    }
}

void Tamblo::note_on(const kit::Kit& k, uint16_t pad_index, uint8_t velocity, uint8_t cue) {
  const kit::Pad& kp = k.pads[pad_index];
  // A pad the kit builder would not make (no layers, a layer without round robins, no note) is
  // not played.
  if (kp.note >= kNotes || kp.layers.empty() ||
      std::any_of(kp.layers.begin(), kp.layers.end(), [](const kit::Layer& l) { return l.rrs.empty(); }))
    return;
  const uint8_t n = kp.note;
  const PadRt& pad = pad_rt[n];
  const auto& kv = bus.kit_values;
  const float rate = sample_rate;

  // Humanize: timing, then velocity.
  uint32_t delay = 0;
  if (kv[kit_row::humanize_ms] > 0.0f)
    delay = uint32_t(double(rate) * double(kv[kit_row::humanize_ms]) * double(draw(rng)) * 0.001);
  double v = velocity;
  if (kv[kit_row::humanize_vel] > 0.0f)
    v = std::round(v + double(kv[kit_row::humanize_vel]) * (2.0 * double(draw(rng)) - 1.0) * 24.0);
  v = std::clamp(v, 1.0, 127.0);

  // Choke group: every other pad of the group fades.
  if (const int64_t g = choke_group(pad, kp); g != 0)
    for (Voice& o : voices) {
      if (!o.active || o.old_kit || o.note == n || o.pad_index >= k.pads.size()) continue;
      if (choke_group(pad_rt[o.note], k.pads[o.pad_index]) == g) fade_within(o, 0.0025f);
    }

  // Same pad: of its unfaded voices the two newest go on sounding beside the new hit.
  {
    std::array<std::pair<uint64_t, uint8_t>, kVoices> own{};
    size_t count = 0;
    for (size_t i = 0; i < kVoices; ++i) {
      const Voice& o = voices[i];
      if (o.active && !o.old_kit && o.fade_step == 0.0f && o.note == n) own[count++] = {o.serial, uint8_t(i)};
    }
    if (count >= 3) {
      std::sort(own.begin(), own.begin() + count);
      for (size_t i = 0; i + 2 < count; ++i) fade_within(voices[own[i].second], 0.004f);
    }
  }

  // Polyphony: at the limit the quietest unfaded voice fades; voices not yet heard are spared
  // while another one qualifies, so hits at one frame do not steal each other.
  {
    size_t count = 0;
    Voice* quietest = nullptr;
    bool quietest_unheard = true;
    float q = 0.0f;
    for (Voice& o : voices) {
      if (!o.active || o.fade_step != 0.0f) continue;
      ++count;
      const float p = o.env_level * o.vel_gain;
      const bool u = unheard(o);
      bool take = !quietest || (quietest_unheard && !u);
      if (!take && u == quietest_unheard) {
        take = p < q || (!(p > q) && o.serial < quietest->serial);
      }
      if (take) {
        quietest = &o;
        quietest_unheard = u;
        q = p;
      }
    }
    const double limit = std::trunc(double(kv[kit_row::polyphony]));
    if (quietest && double(count) >= limit) fade_within(*quietest, 0.004f);
  }

  // The slot: the first free one, else the quietest is taken over at once (a voice not heard
  // yet only when every slot holds one).
  Voice* slot_v = nullptr;
  for (Voice& o : voices)
    if (!o.active) {
      slot_v = &o;
      break;
    }
  if (!slot_v) {
    bool best_unheard = true;
    float best = 0.0f;
    for (Voice& o : voices) {
      const float p = o.env_level * o.fade;
      const bool u = unheard(o);
      if (!slot_v || (best_unheard && !u) || (u == best_unheard && p < best)) {
        slot_v = &o;
        best_unheard = u;
        best = p;
      }
    }
  }

  // Velocity layer and its crossfade partner.
  const size_t la = kp.layer_for(uint8_t(v));
  size_t lb = la;
  float gain_a = 1.0f, gain_b = 0.0f;
  const double w = kv[kit_row::layer_xfade];
  if (w > 0.5) {
    const kit::Layer& L = kp.layers[la];
    double d = 0.0;
    bool partner = false;
    if (la > 0 && (d = v - (double(L.lo) - 0.5)) < w / 2) {
      lb = la - 1;
      partner = true;
    } else if (la + 1 < kp.layers.size() && (d = (double(L.hi) + 0.5) - v) < w / 2) {
      lb = la + 1;
      partner = true;
    }
    if (partner) {
      const double x = std::clamp(d / w + 0.5, 0.0, 1.0);
      gain_a = float(std::sqrt(x));
      gain_b = float(std::sqrt(1.0 - x));
    }
  }
  const uint8_t layers = lb != la ? 2 : 1;

  // Round robins, for the chosen layer and then the partner.
  auto pick = [&](size_t li) -> uint16_t {
    const size_t r = kp.layers[li].rrs.size();
    const size_t e = std::min(li, kLayerSlots - 1);
    uint16_t result = 0;
    if (r < 2) {
      result = 0;
    } else if (cue >= 1) {
      return uint16_t(std::min<size_t>(cue - 1, r - 1));  // the pad's cycling stays where it was
    } else if (pad.hit >= 1) {
      result = uint16_t(std::min<size_t>(pad.hit - 1, r - 1));
    } else if (kv[kit_row::rr_mode] > 0.5f) {
      const size_t k = size_t(double(draw(rng)) * double(r - 1)) % (r - 1);
      const size_t p = rr_last[n][e];
      result = uint16_t(k < std::min(p, r) ? k : std::min(k + 1, r - 1));
    } else {
      result = uint16_t(rr_next[n][e] % r);
      rr_next[n][e] = size_t(result) + 1 == r ? 0 : uint16_t(result + 1);
    }
    rr_last[n][e] = result;
    return result;
  };
  const uint16_t ra = pick(la);
  const uint16_t rb = layers == 2 ? pick(lb) : ra;

  const float hi = std::max<float>(kp.layers[la].hi, 1.0f);
  const float vel_gain = std::pow(std::min(float(v) / hi, 1.0f), 1.2f * pad.vel_sens);
  double end = std::max(kp.layers[la].rrs[ra].secs, 0.0);
  if (layers == 2) end = std::max(end, kp.layers[lb].rrs[rb].secs);
  ++serial;

  Voice& s = *slot_v;
  s = Voice{};
  s.gain_a = gain_a;
  s.gain_b = gain_b;
  s.pos = pad.start_s;
  s.step = pad.pitch / rate;
  s.end = end;
  s.serial = serial;
  s.layer_a = uint16_t(la);
  s.layer_b = uint16_t(lb);
  s.rr_a = ra;
  s.rr_b = rb;
  s.vel_gain = vel_gain;
  s.delay = delay;
  const float gain = pad.mute || (any_solo && !pad.solo) ? 0.0f : pad.gain;
  s.pan = {pad.pan_l * gain, pad.pan_r * gain};
  const float pi_r = std::numbers::pi_v<float> / rate;
  s.lp_g = std::tan(pi_r * std::min(pad.lowpass_hz, 0.45f * rate));
  s.hp_g = std::tan(pi_r * std::min(pad.highpass_hz, 0.45f * rate));
  s.pad_index = pad_index;
  s.note = n;
  s.layer_count = layers;
  s.env_stage = 0;
  s.active = true;
  s.old_kit = false;

  hit_count = (hit_count + 1) % 1000000;
  tap_->store(meter::kLastNote, float(n));
  tap_->store(meter::kLastLayer, float(la));
  tap_->store(meter::kLastRoundRobin, float(ra));
  tap_->store(meter::kHitCount, float(hit_count));
}

}  // namespace dsp::tamblo::sampler
