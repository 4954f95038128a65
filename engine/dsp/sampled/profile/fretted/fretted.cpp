/*
 * Assigns notes to strings and decides for each whether it is plucked, played legato or handed to
 * the generic profile. `note_on` picks a string by cost, then either plucks it or stacks the
 * sounding key and calls `legato_to`; `note_off` pops that stack and calls `legato_to` again for a
 * pull-off. The string states, the hand position and the time of the last note carry over between
 * events. `hold` must follow a voice start on a string, because `ringing` compares the serial it
 * stores with the one in the pool.
 */
#include "engine/dsp/sampled/profile/fretted/fretted.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/dsp/sampled/profile/generic.h"

namespace dsp::sampled::profile {

namespace {

enum class Move { Hammer, Pull, Slide };

// What a recorded transition costs for the wanted move.
int via_cost(Move wanted, load::ArtVia via) noexcept {
  // A recording with no stated move costs 1: it loses to an exact match (0) but beats the opposite
  // finger move (2) and a slide mix-up (3).
  if (via == load::ArtVia::None) return 1;
  if (wanted == Move::Slide) return via == load::ArtVia::Slide ? 0 : 3;
  if (via == load::ArtVia::Slide) return 3;
  const bool same = (wanted == Move::Hammer) == (via == load::ArtVia::Hammer);
  return same ? 0 : 2;
}

}  // namespace

bool playable(const load::Inst& inst, size_t s, int key) noexcept {
  // Both limits matter: the instrument may have fewer strings than the fixed state array, or more.
  if (s >= inst.strings || s >= Fretted::kStrings) return false;
  const int open = inst.opens[s];
  return key >= open && key - open <= int(inst.frets);
}

void Fretted::reset() noexcept {
  strings.fill(StringState{});
  last_on = 0;
  hand = kHand;
}

bool Fretted::ringing(const Cx& cx, size_t s) const noexcept {
  const StringState& st = strings[s];
  if (st.voice < 0 || size_t(st.voice) >= cx.voices.voices.size()) return false;
  const voice::Voice& v = cx.voices.voices[size_t(st.voice)];
  // A voice whose fade has dropped below 1 no longer counts, even while it is still active, so
  // legato does not continue from a dying note.
  return Cx::current(v) && v.serial == st.serial && v.fade >= 1.0f;
}

void Fretted::hold(size_t s, std::optional<size_t> v, const Cx& cx) noexcept {
  StringState& st = strings[s];
  st.voice = v ? int16_t(*v) : int16_t(-1);
  // Without a voice the index is -1, which `ringing` rejects before it indexes the pool.
  st.serial = v ? cx.voices.voices[*v].serial : 0;
}

void Fretted::note_on(Cx& cx, int channel, int key, int velocity) noexcept {
  const load::Inst& inst = cx.inst;
  const size_t count = std::min<size_t>(inst.strings, kStrings);

  // 1. A chord when this note follows the last one within 30 ms (a transport jump back
  // counts as no time at all).
  const uint64_t since = cx.now > last_on ? cx.now - last_on : 0;
  // At 48 kHz the window is 1440 samples.
  const bool chord = last_on != 0 && double(since) < 0.03 * double(cx.voices.sr);
  // Stored as at least 1, because 0 stands for no earlier note.
  last_on = std::max<uint64_t>(cx.now, 1);

  // 2. A forced string.
  size_t s = kStrings;
  if (cx.params.chan_strings && channel >= 0 && size_t(channel) < count) {
    // Strings are indexed from the lowest and channels from the highest: with six strings, channel
    // 0 gives index 5.
    s = count - 1 - size_t(channel);
  } else if (cx.params.string_lock >= 1 && cx.params.string_lock <= count) {
    s = count - cx.params.string_lock;
  }
  // A forced string that cannot reach the key falls back to the automatic choice below.
  if (s < count && !playable(inst, s, key)) s = kStrings;

  if (s == kStrings) {
    // 4. The cheapest string for the hand.
    float best = 0.0f;
    for (size_t i = 0; i < count; ++i) {
      if (!playable(inst, i, key)) continue;
      const float f = float(key - inst.opens[i]);
      // With the hand at 3, fret 5 costs 0.6 + 2 = 2.6, while an open string costs a flat 1
      // wherever the hand is.
      float cost = 0.12f * f + (f == 0.0f ? 1.0f : std::fabs(f - hand));
      const StringState& st = strings[i];
      if (ringing(cx, i)) {
        if (chord) {
          // The 50 spreads a chord over free strings, yet still allows a held string when nothing
          // else can take the key.
          cost += st.held ? 50.0f : 0.5f;
        } else if (st.held) {
          // The bonus of -2 pulls a nearby note onto the held string so that the legato test below
          // can succeed; a distant one is pushed away by 6.
          cost += std::abs(key - int(st.note)) <= 5 && cx.params.legato && st.key != key ? -2.0f : 6.0f;
        } else {
          cost += 0.5f;
        }
      }
      // The strict comparison keeps the lower string on a tie.
      if (s == kStrings || cost < best) {
        best = cost;
        s = i;
      }
    }
    // 3. No string takes the key: a generic note.
    if (s == kStrings) {
      Generic::play(cx, key, velocity, false);
      return;
    }
  }

  StringState& st = strings[s];
  const bool ring = ringing(cx, s);

  // 5. Legato on the string.
  const bool art_legato = cx.art >= inst.arts.size() || inst.arts[cx.art].kind == load::ArtKind::Sustain ||
                          inst.arts[cx.art].kind == load::ArtKind::Legato;
  // The articulation must be the one the string was plucked with, so switching articulation forces
  // a fresh pluck.
  if (art_legato && st.key != key && std::abs(key - int(st.note)) <= 5 && cx.params.legato && ring && st.held &&
      cx.art == st.art && !chord) {
    // A full stack drops its oldest key, so pull-offs reach back over the latest four.
    if (st.depth == st.stack.size()) {
      for (size_t i = 1; i < st.stack.size(); ++i) st.stack[i - 1] = st.stack[i];
      --st.depth;
    }
    // Pushed before `legato_to`, which overwrites the key and velocity of the string.
    st.stack[st.depth++] = {st.key, st.vel};
    legato_to(cx, s, key, velocity);
    return;
  }

  // 6. Pluck.
  st.depth = 0;
  if (ring) cx.fade_out(cx.voices.voices[size_t(st.voice)], 8.0f);

  // 7.
  const auto zone = inst.zone_for(cx.art, key, uint8_t(s), -1);
  if (!zone) {
    // The old voice is already fading, so the string is emptied and a later note-off finds no key
    // on it.
    st = StringState{};
    return;
  }

  // 8. Fret noise for a reach of three frets or more.
  const int f = playable(inst, s, key) ? key - inst.opens[s] : 0;
  // The noise grows with the reach: three frets give 3/7 of its level, seven or more give all of
  // it.
  const float reach = std::fabs(float(f) - hand);
  if (f > 0 && reach >= 3.0f)
    cx.fire(false, load::ArtOn::Shift, key, uint8_t(s), 64.0f, std::min(reach / 7.0f, 1.0f) * cx.params.fret_noise * 0.6f);

  // 9.
  const auto v = cx.voices.start(inst, cx.played(cx.art, *zone, key, velocity, uint8_t(s)));

  // 10.
  hold(s, v, cx);
  st.key = st.note = uint8_t(key);
  st.vel = uint8_t(std::clamp(velocity, 0, 127));
  st.held = true;
  st.art = uint16_t(cx.art);
  // An open string needs no finger, so the hand stays where it was.
  if (f > 0) hand = float(f);
}

void Fretted::legato_to(Cx& cx, size_t s, int key, int velocity) noexcept {
  const load::Inst& inst = cx.inst;
  StringState& st = strings[s];

  // 1.
  const int d = key - int(st.note);
  // From note 57, 58 and 59 are hammer-ons, 55 to 57 pull-offs, and 60 or 54 already a slide.
  const Move wanted = d == 1 || d == 2 ? Move::Hammer : d >= -2 && d <= 0 ? Move::Pull : Move::Slide;

  // 2. The cheapest recorded transition.
  std::optional<size_t> best_art, best_zone;
  int best = 0;
  // Looked up by the string's own articulation, since `cx.art` may have changed by the time a
  // pull-off arrives.
  if (st.art < inst.legato.size()) {
    for (size_t a : inst.legato[st.art]) {
      if (a >= inst.arts.size()) continue;
      const auto zone = inst.zone_for(a, key, uint8_t(s), int16_t(st.note));
      if (!zone) continue;
      const int cost = via_cost(wanted, inst.arts[a].via);
      // On equal cost the first transition in the list stays.
      if (!best_art || cost < best) {
        best = cost;
        best_art = a;
        best_zone = zone;
      }
    }
  }

  // 3.
  if (playable(inst, s, key) && key - inst.opens[s] > 0) hand = float(key - inst.opens[s]);

  const bool ring = ringing(cx, s);
  const bool slide_noise = std::abs(d) >= 3;
  if (best_art) {
    // 4. The recorded transition.
    if (ring) cx.fade_out(cx.voices.voices[size_t(st.voice)], 10.0f);
    voice::VoiceStart r;
    r.art = *best_art;
    r.zone = *best_zone;
    r.vel = cx.vel(float(velocity));
    r.gain = vel_gain(r.vel);
    r.attack_ms = 2.0f;
    r.note = r.key = uint8_t(key);
    r.string = uint8_t(s);
    const auto v = cx.voices.start(inst, r);
    if (slide_noise) cx.fire(false, load::ArtOn::Slide, key, uint8_t(s), 64.0f, cx.params.fret_noise * 0.5f);
    hold(s, v, cx);
  } else if (ring && cx.params.slide_ms >= 1.0f) {
    // 5. A glide of the ringing voice.
    voice::Voice& v = cx.voices.voices[size_t(st.voice)];
    v.target_step = v.step * std::exp2(double(key - int(v.note)) / 12.0);
    const double g = double(std::max(cx.params.slide_ms, 1.0f)) * 0.001 * double(cx.voices.sr);
    // A factor per frame: gliding over 100 ms at 48 kHz takes the 4800th root of the whole step
    // ratio.
    v.glide = std::pow(v.target_step / v.step, 1.0 / g);
    v.note = v.key = uint8_t(key);
    if (slide_noise) cx.fire(false, load::ArtOn::Slide, key, uint8_t(s), 64.0f, cx.params.fret_noise * 0.5f);
  } else {
    // 6. The new note without its pluck.
    if (ring) cx.fade_out(cx.voices.voices[size_t(st.voice)], 10.0f);
    const auto zone = inst.zone_for(st.art, key, uint8_t(s), -1);
    if (!zone) return;
    voice::VoiceStart r;
    r.art = st.art;
    r.zone = *zone;
    r.vel = cx.vel(float(velocity));
    r.gain = vel_gain(r.vel) * 0.8f;
    // Starting 25 ms into the sample skips the pluck, and the 8 ms attack softens the entry there.
    r.offset_ms = 25.0f;
    r.attack_ms = 8.0f;
    r.note = r.key = uint8_t(key);
    r.string = uint8_t(s);
    hold(s, cx.voices.start(inst, r), cx);
  }

  // 7.
  st.key = st.note = uint8_t(key);
  st.vel = uint8_t(std::clamp(velocity, 0, 127));
  st.held = true;
}

void Fretted::note_off(Cx& cx, int, int key, int) noexcept {
  const size_t count = std::min<size_t>(cx.inst.strings, kStrings);
  for (size_t s = 0; s < count; ++s) {
    StringState& st = strings[s];
    if (st.key == key && st.held) {
      // A pull-off back to the key still held under this one.
      if (st.depth > 0 && cx.params.legato) {
        // The entry is popped even if the pull-off then proves impossible; in that case the rest
        // of the stack is discarded and the string is released.
        const auto [k, v] = st.stack[--st.depth];
        if (ringing(cx, s) && playable(cx.inst, s, k)) {
          legato_to(cx, s, k, v);
          return;
        }
      }
      st.depth = 0;
      st.held = false;
      if (ringing(cx, s)) {
        voice::Voice& v = cx.voices.voices[size_t(st.voice)];
        v.held = false;
        if (v.sustaining()) {
          cx.release(v);
          const size_t art = cx.art;
          // `fire` reads the articulation from the context, so the string's own is put in for the
          // call and the selected one restored after it.
          cx.art = st.art;
          cx.fire(true, load::ArtOn::Release, st.note, uint8_t(s), float(st.vel), cx.params.release_noise);
          cx.art = art;
        }
      }
      return;
    }
    // The released key lies under the sounding one: it leaves the stack so no pull-off returns to
    // it, and the sound goes on.
    for (size_t i = 0; i < st.depth; ++i) {
      if (st.stack[i][0] != key) continue;
      for (size_t j = i + 1; j < st.depth; ++j) st.stack[j - 1] = st.stack[j];
      --st.depth;
      return;
    }
  }
  // Keys not on a string.
  for (voice::Voice& v : cx.voices.voices) {
    // String 255 marks the voices that `Generic::play` started from `note_on`.
    if (!Cx::current(v) || v.key != key || v.string != 255 || !v.held) continue;
    v.held = false;
    cx.release(v);
  }
}

}  // namespace dsp::sampled::profile
