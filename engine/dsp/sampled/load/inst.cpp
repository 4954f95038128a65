/*
 * Turns manifest texts into enums and picks which articulation, zone and layer a note uses.
 * Selection narrows step by step: an articulation index leads to a zone, and a velocity then picks
 * a layer inside it. Both zone searches scan linearly and keep the lowest score.
 */
#include "engine/dsp/sampled/load/inst.h"

#include <cstdlib>
#include <limits>

#include "engine/dsp/sampled/name_hash.h"
#include "engine/util/text.h"

namespace dsp::sampled::load {

ArtKind art_kind(std::string_view kind) {
  if (kind == "oneshot") return ArtKind::Oneshot;
  if (kind == "legato") return ArtKind::Legato;
  if (kind == "release") return ArtKind::Release;
  if (kind == "noise") return ArtKind::Noise;
  return ArtKind::Sustain;
}

ArtVia art_via(const std::optional<std::string>& via) {
  if (!via) return ArtVia::None;
  if (*via == "hammer") return ArtVia::Hammer;
  if (*via == "pull") return ArtVia::Pull;
  if (*via == "slide") return ArtVia::Slide;
  return ArtVia::None;
}

ArtOn art_on(const std::optional<std::string>& on) {
  if (!on) return ArtOn::None;
  if (*on == "shift") return ArtOn::Shift;
  if (*on == "slide") return ArtOn::Slide;
  if (*on == "release") return ArtOn::Release;
  if (*on == "pedal_down") return ArtOn::PedalDown;
  if (*on == "pedal_up") return ArtOn::PedalUp;
  return ArtOn::None;
}

// Ranges 1-40, 60-90 and 91-127 put velocity 50 in layer 2: it fits no range and is not below the
// first, so the last layer answers.
size_t Zone::layer_for(int vel) const noexcept {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].vel_lo <= vel && vel <= layers[i].vel_hi) return i;
  // Testing for empty first keeps front() off an empty vector and the size minus one below from
  // wrapping.
  if (layers.empty() || vel < layers.front().vel_lo) return 0;
  return layers.size() - 1;
}

void Inst::set_art_hashes() {
  art_hashes.clear();
  // One pair per articulation in the order of `arts`, so one index serves both vectors.
  for (const Art& a : arts) art_hashes.emplace_back(name_hash(a.id), name_hash(a.name));
}

std::optional<size_t> Inst::art_index(std::string_view text) const {
  for (size_t i = 0; i < arts.size(); ++i)
    if (util::eq_ignore_ascii_case(arts[i].id, text) || util::eq_ignore_ascii_case(arts[i].name, text)) return i;
  return std::nullopt;
}

std::optional<size_t> Inst::zone_for(size_t art, int note, uint8_t string, int16_t from) const noexcept {
  if (art >= arts.size()) return std::nullopt;
  const std::vector<Zone>& zones = arts[art].zones;
  std::optional<size_t> best;
  long best_score = std::numeric_limits<long>::max();
  for (size_t i = 0; i < zones.size(); ++i) {
    const Zone& z = zones[i];
    const long d = std::labs(long(z.root) - note);
    const bool inside = z.lo <= note && note <= z.hi;
    if (!inside && d > 12) continue;
    // For note 60 on string 2, an in-range zone with root 60 on string 1 scores 300, one with root
    // 64 on string 2 scores 4 and wins; an out-of-range root 63 starts at 1033.
    long score = inside ? d : 1000 + 11 * d;
    if (string < 128 && z.string < 128 && z.string != string) score += 300;
    if (from >= 0 && z.from >= 0) score += 4 * std::labs(long(z.from) - from);
    if (score < best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

std::optional<size_t> Inst::zone_near(size_t art, int note, uint8_t string) const noexcept {
  if (art >= arts.size() || arts[art].zones.empty()) return std::nullopt;
  const std::vector<Zone>& zones = arts[art].zones;
  size_t best = 0;
  long best_score = std::numeric_limits<long>::max();
  for (size_t i = 0; i < zones.size(); ++i) {
    const Zone& z = zones[i];
    long score = std::labs(long(z.root) - note);
    if (string < 128 && z.string < 128 && z.string != string) score += 200;
    // Strict comparison keeps the earlier zone on ties.
    if (score < best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

}  // namespace dsp::sampled::load
