#pragma once
// Instruments built in memory for the playing profiles: a generic one with two velocity
// layers of three round robins and a release sound, and a six-string guitar with positions on
// every fret, recorded hammer-ons, pull-offs and slides, a release sound and shift and slide
// noises.
#include <memory>
#include <vector>

#include "engine/dsp/sampled/load/inst.h"
#include "engine/dsp/sampled/profile/profile.h"
#include "engine/dsp/sampled/voice/voice.h"

namespace profile_test {

namespace load = dsp::sampled::load;
namespace voice = dsp::sampled::voice;
namespace profile = dsp::sampled::profile;

constexpr float kRate = 48000.0f;

inline load::PcmPtr constant_pcm() {
  return dsp::tamblo::pcm::Pcm::encode(std::vector<std::vector<float>>{std::vector<float>(9600, 0.5f)}, kRate);
}

inline load::Layer layer(const load::PcmPtr& pcm, uint8_t lo, uint8_t hi, size_t rrs, uint16_t id) {
  load::Layer l;
  l.vel_lo = lo;
  l.vel_hi = hi;
  l.id = id;
  for (size_t i = 0; i < rrs; ++i) {
    load::Smp s;
    s.end = double(pcm->frames);
    s.pcm = {pcm, nullptr};
    l.smps.push_back(s);
  }
  return l;
}

inline load::Zone zone(const load::PcmPtr& pcm, uint8_t root, uint8_t lo, uint8_t hi, uint8_t string, uint16_t id) {
  load::Zone z;
  z.root = root;
  z.lo = lo;
  z.hi = hi;
  z.string = string;
  z.layers = {layer(pcm, 1, 127, 1, id)};
  return z;
}

inline load::Art art(std::string id, load::ArtKind kind) {
  load::Art a;
  a.id = a.name = std::move(id);
  a.kind = kind;
  return a;
}

// The tables the loader derives from the articulations.
inline void derive(load::Inst& inst) {
  inst.keyswitch.fill(-1);
  const size_t n = inst.arts.size();
  inst.legato.assign(n, {});
  inst.releases.assign(n, {});
  inst.noises.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    const load::Art& a = inst.arts[i];
    if (a.zones.empty()) continue;
    if (a.kind == load::ArtKind::Sustain || a.kind == load::ArtKind::Oneshot) inst.mains.push_back(i);
    auto* lists = a.kind == load::ArtKind::Legato    ? &inst.legato
                  : a.kind == load::ArtKind::Release ? &inst.releases
                  : a.kind == load::ArtKind::Noise   ? &inst.noises
                                                     : nullptr;
    if (!lists) continue;
    for (size_t t = 0; t < n; ++t)
      if (!a.for_index || *a.for_index == t) (*lists)[t].push_back(i);
  }
}

// Articulations: 0 sustain, 1 release.
inline std::shared_ptr<load::Inst> generic() {
  const auto pcm = constant_pcm();
  auto inst = std::make_shared<load::Inst>();
  inst->arts.push_back(art("sustain", load::ArtKind::Sustain));
  load::Zone z = zone(pcm, 60, 0, 127, 255, 0);
  z.layers = {layer(pcm, 1, 64, 3, 0), layer(pcm, 65, 127, 3, 1)};
  inst->arts[0].zones.push_back(z);
  inst->arts.push_back(art("release", load::ArtKind::Release));
  inst->arts[1].zones.push_back(zone(pcm, 60, 0, 127, 255, 2));
  derive(*inst);
  return inst;
}

// Articulations: 0 sustain and 1 "plain" (a sustain no transition serves) with a position on
// every string and fret; 2 hammer, 3 pull and 4 slide transitions for 0; 5 a release sound;
// 6 a shift noise and 7 a slide noise, one zone per string at its open note.
constexpr uint8_t kOpens[6] = {40, 45, 50, 55, 59, 64};
enum GuitarArt : size_t { kSustain, kPlain, kHammer, kPull, kSlide, kRelease, kShift, kSlideNoise };

inline std::shared_ptr<load::Inst> guitar() {
  const auto pcm = constant_pcm();
  auto inst = std::make_shared<load::Inst>();
  const struct {
    const char* id;
    load::ArtKind kind;
    load::ArtVia via;
    load::ArtOn on;
  } arts[] = {
      {"sustain", load::ArtKind::Sustain, load::ArtVia::None, load::ArtOn::None},
      {"plain", load::ArtKind::Sustain, load::ArtVia::None, load::ArtOn::None},
      {"hammer", load::ArtKind::Legato, load::ArtVia::Hammer, load::ArtOn::None},
      {"pull", load::ArtKind::Legato, load::ArtVia::Pull, load::ArtOn::None},
      {"slide", load::ArtKind::Legato, load::ArtVia::Slide, load::ArtOn::None},
      {"release", load::ArtKind::Release, load::ArtVia::None, load::ArtOn::Release},
      {"shift", load::ArtKind::Noise, load::ArtVia::None, load::ArtOn::Shift},
      {"slide-noise", load::ArtKind::Noise, load::ArtVia::None, load::ArtOn::Slide},
  };
  uint16_t id = 0;
  for (const auto& a : arts) {
    load::Art x = art(a.id, a.kind);
    x.via = a.via;
    x.on = a.on;
    if (a.kind == load::ArtKind::Legato) x.for_index = 0;
    const bool positions = a.kind == load::ArtKind::Sustain || a.kind == load::ArtKind::Legato;
    for (uint8_t s = 0; s < 6; ++s) {
      for (uint8_t f = 0; f <= (positions ? 22 : 0); ++f) {
        load::Zone z = zone(pcm, uint8_t(kOpens[s] + f), uint8_t(kOpens[s] + f), uint8_t(kOpens[s] + f), s, id++);
        z.fret = f;
        x.zones.push_back(z);
      }
    }
    inst->arts.push_back(std::move(x));
  }
  for (size_t s = 0; s < 6; ++s) inst->opens[s] = kOpens[s];
  inst->strings = 6;
  inst->frets = 22;
  derive(*inst);
  return inst;
}

// A player's worth of state for driving profiles directly.
struct Rig {
  std::shared_ptr<load::Inst> inst;
  std::unique_ptr<voice::Voices> voices = std::make_unique<voice::Voices>();
  profile::PlayParams params;
  util::XorShift32 rng{0x2545F491u};
  size_t art = 0;
  uint64_t now = 0;

  explicit Rig(std::shared_ptr<load::Inst> i) : inst(std::move(i)) { voices->sr = kRate; }
  profile::Cx cx() { return profile::Cx{*inst, *voices, params, rng, art, now}; }

  // Active voices of articulation `a`.
  size_t count(size_t a) const {
    size_t n = 0;
    for (const voice::Voice& v : voices->voices) n += v.active && v.art == a ? 1 : 0;
    return n;
  }
  // The voice with the largest serial.
  const voice::Voice& newest() const {
    const voice::Voice* best = &voices->voices[0];
    for (const voice::Voice& v : voices->voices)
      if (v.active && v.serial > best->serial) best = &v;
    return *best;
  }
};

}  // namespace profile_test
