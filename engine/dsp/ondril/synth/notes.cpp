// Note handling and voice allocation of the Ondril synth.
#include <algorithm>

#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/voice/rows.h"

namespace dsp::ondril::synth {

using voice::Voice;

namespace {
// Ranks voices for slot reuse when none is free: the first envelope's level times the fade, so the
// lowest value marks the quietest voice.
inline float env1_weight(const Voice& v) { return v.envs[0].level * v.fade; }
}  // namespace

void Ondril::prepare_voices(float sample_rate) {
  shared.sample_rate = sample_rate;
  for (Voice& v : voices) {
    v.filter1.prepare(sample_rate);
    v.filter2.prepare(sample_rate);
  }
}

uint32_t Ondril::sounding() const noexcept {
  uint32_t n = 0;
  for (const Voice& v : voices) n += v.state == Voice::Held || v.state == Voice::Released;
  return n;
}

uint32_t Ondril::mode() const noexcept {
  const float m = shared.set[rows::mode];
  // The comparison sends negative values and NaN to 0 before the unsigned conversion, and larger
  // values stop at 2; 1.9 truncates to 1.
  return m > 0.0f ? std::min(uint32_t(m), 2u) : 0u;
}

void Ondril::retrigger_lfos() noexcept {
  voice::retrigger_lfos(shared.set, shared.effective, tempo, shared.lfo, lfos, seed);
}

void Ondril::reset_notes() noexcept {
  for (Voice& v : voices) {
    v.state = Voice::Free;
    v.envs = {};
    v.amp_gain = 0.0f;
  }
  sustained = {};
  sustain = false;
  stack_count = 0;
  held_count = 0;
  note_counter = 0;
  last_note = 60.0f;
  seed = kSeed;
  bend_target = modwheel_target = aftertouch_target = 0.0f;
  shared.bend = shared.modwheel = shared.aftertouch = 0.0f;
  shared.channel_bend = {};
  shared.channel_pressure = {};
  shared.channel_slide = {};
}

void Ondril::stack_remove(uint8_t note) noexcept {
  uint32_t w = 0;
  // Compacts in place and keeps press order, so the top entry is still the newest remaining note.
  for (uint32_t i = 0; i < stack_count; ++i)
    if (stack[i].note != note) stack[w++] = stack[i];
  stack_count = w;
}

void Ondril::note_start(uint8_t note, uint8_t channel, float velocity) noexcept {
  asleep = false;
  silence_count = 0;
  ++note_counter;
  seed = voice::xorshift(seed);
  // A note on channels 1 to 15 starts without pressure left by an earlier note; channel 0 uses the
  // shared aftertouch target instead.
  if (channel != 0) shared.channel_pressure[channel] = 0.0f;
  const float glide = shared.effective[rows::glide_ms];
  const bool legato_glide = shared.set[rows::glide_legato] > 0.5f;
  const uint32_t m = mode();
  if (m == 0) {
    // Starting at the note's own pitch means no glide. `held_count` is raised only at the end of
    // this method, so here it counts earlier keys.
    const float from = (glide <= 0.5f || (legato_glide && held_count == 0)) ? float(note) : last_note;
    retrigger_lfos();
    const float lim = std::clamp(shared.set[rows::voices], 1.0f, 32.0f);
    const uint32_t limit = uint32_t(lim);
    if (sounding() >= limit) {
      Voice* victim = nullptr;
      // Released voices go first, and a held one is taken only if none is released; within a state
      // the lowest stamp loses. The victim is only marked Stolen, which takes it out of
      // `sounding()`, while the new note looks for its own slot below.
      for (uint8_t want : {uint8_t(Voice::Released), uint8_t(Voice::Held)}) {
        for (Voice& v : voices)
          if (v.state == want && (!victim || v.stamp < victim->stamp)) victim = &v;
        if (victim) break;
      }
      if (victim) victim->state = Voice::Stolen;
    }
    Voice* slot = nullptr;
    for (Voice& v : voices)
      if (v.state == Voice::Free) {
        slot = &v;
        break;
      }
    if (!slot)
      for (Voice& v : voices)
        if (v.state == Voice::Stolen && (!slot || env1_weight(v) < env1_weight(*slot))) slot = &v;
    // Last resort when no voice is Free or Stolen: the quietest of all, so `slot` is never null at
    // the start call.
    if (!slot)
      for (Voice& v : voices)
        if (!slot || env1_weight(v) < env1_weight(*slot)) slot = &v;
    slot->start(shared, note, channel, velocity, note_counter, seed, from);
    // The key is down again, so lifting the pedal must not release this note.
    sustained[note] = false;
  } else {
    // Removing the note first keeps one entry per note and puts a repeated press on top.
    stack_remove(note);
    // A full stack drops its oldest note, leaving 31 entries before the new one is added.
    if (stack_count == kStack) {
      std::copy(stack.begin() + 1, stack.end(), stack.begin());
      --stack_count;
    }
    stack[stack_count++] = Held{note, velocity};
    Voice& v = voices[0];
    if (v.state == Voice::Free) {
      retrigger_lfos();
      const float from = (!legato_glide && glide > 0.5f) ? last_note : float(note);
      v.start(shared, note, channel, velocity, note_counter, seed, from);
    } else if (v.state == Voice::Held) {
      // A held voice restarts the LFOs only in mode 1; mode 2 slides on without it. A Released or
      // Stolen voice restarts them in both modes.
      if (m == 1) retrigger_lfos();
      v.slide(shared, note, velocity, m == 1, note_counter);
    } else {
      retrigger_lfos();
      v.slide(shared, note, velocity, true, note_counter);
    }
  }
  last_note = float(note);
  ++held_count;
}

void Ondril::note_end(uint8_t note) noexcept {
  // The guard keeps a stray note-off, such as one after `all_notes_off`, from wrapping the
  // unsigned count.
  if (held_count > 0) --held_count;
  const uint32_t m = mode();
  if (m == 0) {
    // The voice stays Held and the note is only marked; the pedal-up branch in `midi` releases it
    // later.
    if (sustain) {
      sustained[note] = true;
      return;
    }
    // Every held voice of the note, whatever channel it started on or the note-off comes on.
    for (Voice& v : voices)
      if (v.state == Voice::Held && v.note == note) v.release();
    return;
  }
  stack_remove(note);
  Voice& v = voices[0];
  // Lifting a key that is not the one sounding changes only the stack.
  if (v.state != Voice::Held || v.note != note) return;
  if (stack_count == 0) {
    if (sustain) sustained[note] = true;
    else v.release();
    return;
  }
  ++note_counter;
  // Returns to the newest key still down, at its own velocity, even with the pedal down: hold 60,
  // press and lift 64, and the voice slides back to 60.
  const Held& top = stack[stack_count - 1];
  v.slide(shared, top.note, top.velocity, m == 1, note_counter);
  last_note = float(top.note);
}

void Ondril::all_notes_off() noexcept {
  for (Voice& v : voices)
    if (v.state == Voice::Held) v.release();
  sustain = false;
  sustained = {};
  stack_count = 0;
  held_count = 0;
}

void Ondril::midi(uint8_t status, uint8_t data1, uint8_t data2) noexcept {
  const uint8_t kind = status & 0xF0, ch = status & 0x0F;
  const uint8_t d1 = data1 & 0x7F, d2 = data2 & 0x7F;
  switch (kind) {
    case 0x90:
      if (d2 > 0) note_start(d1, ch, float(d2) / 127.0f);
      else note_end(d1);
      break;
    case 0x80: note_end(d1); break;
    case 0xA0: aftertouch_target = float(d2) / 127.0f; break;
    case 0xB0:
      switch (d1) {
        case 1: modwheel_target = float(d2) / 127.0f; break;
        case 64:
          if (d2 >= 64) {
            sustain = true;
          } else if (sustain) {
            // Keys still down carry no mark, so their voices play on after the pedal lifts.
            for (Voice& v : voices)
              if (v.state == Voice::Held && sustained[v.note]) v.release();
            sustained = {};
            sustain = false;
          }
          break;
        case 74: shared.channel_slide[ch] = float(d2) / 127.0f; break;
        case 120:
        case 123: all_notes_off(); break;
        default: break;
      }
      break;
    case 0xD0:
      if (ch == 0) aftertouch_target = float(d1) / 127.0f;
      else shared.channel_pressure[ch] = float(d1) / 127.0f;
      break;
    case 0xE0: {
      // Joins two 7-bit halves, low one first: 0 and 64 give 0, 0 and 0 give -1, and 127 and 127
      // give 8191/8192, just under 1.
      const float v = float(int(d1) + 128 * int(d2) - 8192) / 8192.0f;
      if (ch == 0) bend_target = v;
      else shared.channel_bend[ch] = v;
      break;
    }
    default: break;
  }
}

}  // namespace dsp::ondril::synth
