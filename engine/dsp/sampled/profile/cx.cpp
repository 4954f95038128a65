/*
 * Shapes velocities, draws the humanize variation, and starts, fades and releases voices on behalf
 * of the playing profiles. `played` gathers velocity, gain, delay and detune into one voice start,
 * drawing from the shared `rng` in that order, so swapping the calls changes what a given seed
 * plays. `fade_out` and `release` start nothing; they set rates and flags on a voice that is
 * already sounding.
 */
#include <algorithm>
#include <cmath>

#include "engine/dsp/sampled/profile/profile.h"

namespace dsp::sampled::profile {

float Cx::vel(float velocity) noexcept {
  const float c = std::max(params.vel_curve, -1.0f);
  // Velocity 64 becomes about 90 at curve 1 (exponent 0.5) and about 32 at curve -1 (exponent 2).
  const float e = c > 1.0f ? 0.5f : std::exp2(-c);
  float v = 127.0f * std::pow(std::max(velocity, 0.0f) / 127.0f, e);
  if (params.humanize > 0.0f) v += params.humanize * (2.0f * rng.next() - 1.0f) * 10.0f;
  return std::clamp(v, 1.0f, 127.0f);
}

uint32_t Cx::delay() noexcept {
  if (params.humanize <= 0.0f) return 0;
  const double frames = double(voices.sr) * double(params.humanize) * double(rng.next()) * 0.006;
  return frames > 0.0 ? uint32_t(frames) : 0;
}

float Cx::detune() noexcept {
  if (params.humanize <= 0.0f) return 0.0f;
  return params.humanize * (2.0f * rng.next() - 1.0f) * 3.0f;
}

voice::VoiceStart Cx::played(size_t a, size_t zone, int key, int velocity, uint8_t string) noexcept {
  voice::VoiceStart s;
  s.art = a;
  s.zone = zone;
  s.vel = vel(float(velocity));
  s.gain = vel_gain(s.vel);
  s.delay = delay();
  s.cents = detune();
  s.note = s.key = uint8_t(key);
  s.string = string;
  return s;
}

size_t Cx::fire(bool release, load::ArtOn on, int note, uint8_t string, float velocity, float level) noexcept {
  // Written as a negation so that a level that is not a number also starts nothing.
  if (!(level > 0.0005f)) return 0;
  const auto& lists = release ? inst.releases : inst.noises;
  if (art >= lists.size()) return 0;
  size_t started = 0;
  for (size_t a : lists[art]) {
    if (a >= inst.arts.size()) continue;
    const load::Art& r = inst.arts[a];
    if (!release && r.on != on) continue;
    const auto zone = inst.zone_near(a, note, string);
    if (!zone) continue;
    const load::Zone& z = r.zones[*zone];
    voice::VoiceStart s;
    s.art = a;
    s.zone = *zone;
    s.vel = velocity;
    s.gain = level;
    // A note outside the zone's keys sounds the zone's root. Key 255 lies above the MIDI range, so
    // no note-off matches this voice.
    s.note = uint8_t(z.lo <= note && note <= z.hi ? note : z.root);
    s.key = 255;
    s.string = string;
    if (voices.start(inst, s)) ++started;
  }
  return started;
}

void Cx::fade_out(voice::Voice& v, float ms) const noexcept {
  const float rate = 1.0f / (ms * 0.001f * voices.sr);
  if (!(v.fade_rate > rate)) v.fade_rate = rate;
  v.held = false;
}

void Cx::release(voice::Voice& v) const noexcept {
  if (!v.sustaining() || v.released) return;
  const double seconds = double(std::max(params.release_ms, 1.0f)) * 0.001;
  v.released = true;
  // The factor per frame that multiplies up to 0.001 over the release: 120 ms at 48 kHz is 5760
  // frames, about 0.9988 each.
  v.release_mul = float(std::exp(std::log(0.001) / (seconds * double(voices.sr))));
}

}  // namespace dsp::sampled::profile
