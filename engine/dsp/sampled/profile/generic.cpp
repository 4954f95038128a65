/*
 * Plays keys without strings: `play` finds a zone and starts a voice, and `note_off` searches the
 * pool by key, so several voices of one key are let go together.
 */
#include "engine/dsp/sampled/profile/generic.h"

namespace dsp::sampled::profile {

std::optional<size_t> Generic::play(Cx& cx, int key, int velocity, bool fade) noexcept {
  const auto zone = cx.inst.zone_for(cx.art, key, 255, -1);
  if (!zone) return std::nullopt;
  // Fading comes before the start, otherwise the new voice would match its own key and fade too.
  if (fade)
    for (voice::Voice& v : cx.voices.voices)
      if (Cx::current(v) && v.key == key) cx.fade_out(v, 25.0f);
  return cx.voices.start(cx.inst, cx.played(cx.art, *zone, key, velocity, 255));
}

void Generic::note_on(Cx& cx, int, int key, int velocity) noexcept { play(cx, key, velocity, true); }

void Generic::note_off(Cx& cx, int, int key, int) noexcept {
  bool fired = false;
  for (voice::Voice& v : cx.voices.voices) {
    if (!Cx::current(v) || v.key != key || !v.held) continue;
    v.held = false;
    // A voice that is not sustaining loses its held flag but rings on, with no release sound.
    if (!v.sustaining()) continue;
    cx.release(v);
    // Further voices of the key are released silently.
    if (fired) continue;
    fired = true;
    // The release sounds of the voice's own articulation when it has any.
    const size_t art = cx.art;
    if (v.art < cx.inst.releases.size() && !cx.inst.releases[v.art].empty()) cx.art = v.art;
    const uint8_t note = v.note;
    cx.fire(true, load::ArtOn::Release, note, 255, 64.0f, cx.params.release_noise);
    cx.art = art;
  }
}

}  // namespace dsp::sampled::profile
