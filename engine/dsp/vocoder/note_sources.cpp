/*
 * Decides which notes the carrier voices aim for. In follow and harmony modes `analysed` turns a
 * pitch analysis into a note in force, and `control` later spreads a chord on that note over the
 * voices; chord mode builds on the `root` setting instead, and in midi mode `midi_event` writes
 * the voices directly. Hold times are unsigned differences on one sample clock, so the clock may
 * only restart together with `clear`.
 */
#include "engine/dsp/vocoder/note_sources.h"

#include <cmath>
#include <cstdlib>

namespace dsp::vocoder {

namespace {

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 11.
inline int pitch_class(int note) { return ((note % 12) + 12) % 12; }

int scale_size(const ScaleMask& mask) {
  int n = 0;
  for (bool b : mask) n += b ? 1 : 0;
  return n;
}

// The k-th note strictly above x whose pitch class is in the mask (the mask is not empty).
int step(const ScaleMask& mask, int x, int k) {
  // In C major, two steps above 48 pass 50 and end at 52. An empty mask would never end the loop,
  // which is why `chord_tones` calls this only for scales of 5 to 8 notes.
  int note = x;
  while (k > 0) {
    ++note;
    if (mask[size_t(pitch_class(note))]) --k;
  }
  return note;
}

// How well a chord root of each scale degree serves a harmony; degrees past the seventh use the last.
constexpr float kDegreeWeight[] = {1.0f, 0.5f, 0.55f, 0.8f, 0.8f, 0.7f, 0.5f, 0.4f};

bool holds_class(const ChordTones& t, int pc) {
  for (int i = 0; i < t.count; ++i)
    if (pitch_class(t.notes[size_t(i)]) == pc) return true;
  return false;
}

}  // namespace

int nearest_in_scale(const ScaleMask& mask, float p) noexcept {
  const int a = int(std::round(p));
  bool found = false;
  int best = a;
  float best_dist = 0.0f;
  // These 13 candidates cover all twelve pitch classes, so a mask with any note set yields a
  // match. They run upwards and a later one must be closer by more than 0.0001, so 61.0 in C major
  // gives 60, not 62.
  for (int c = a - 6; c <= a + 6; ++c) {
    if (!mask[size_t(pitch_class(c))]) continue;
    const float d = std::fabs(float(c) - p);
    if (!found || d < best_dist - 0.0001f) {
      best = c;
      best_dist = d;
      found = true;
    }
  }
  return best;
}

// In C major on 48 a triad is 48, 52, 55, a seventh adds 59, and an open chord is 48, 55, 64. No
// kind may have more than four notes, the size of the array that `put` fills without a check.
ChordTones chord_tones(int r, int kind, const ScaleMask& mask) noexcept {
  const int size = scale_size(mask);
  const bool diatonic = size >= 5 && size <= 8;
  ChordTones t;
  auto put = [&](std::initializer_list<int> notes) {
    for (int n : notes) t.notes[size_t(t.count++)] = n;
  };
  switch (kind) {
    case 1: put({r, r + 12}); break;
    case 2: put({r, r + 7, r + 12}); break;
    case 3:
      if (diatonic) put({r, step(mask, r, 2), step(mask, r, 4)});
      else put({r, r + 4, r + 7});
      break;
    case 4:
      if (diatonic) put({r, step(mask, r, 2), step(mask, r, 4), step(mask, r, 6)});
      else put({r, r + 4, r + 7, r + 11});
      break;
    case 5:
      if (diatonic) put({r, step(mask, r, 4), step(mask, r + 12, 2)});
      else put({r, r + 7, r + 16});
      break;
    default: put({r}); break;
  }
  return t;
}

// The change times go back to 0 because `Vocoder::reset` restarts the clock there; a later time
// left behind would make the unsigned differences wrap. `in_force` keeps its value but is not used
// while `active` is false.
void NoteState::clear() noexcept {
  detected = 0.0f;
  snapped_at = 0;
  changed_at = 0;
  active = false;
  glide = 0.0f;
}

void NoteState::analysed(const NoteSettings& s, bool locked, float period, float rate, uint64_t now,
                         float sample_rate) noexcept {
  // An unvoiced analysis leaves `in_force` and `active` alone, so the last chord holds through
  // breaths and pauses. The negated test also rejects a period that is not a number.
  if (!locked || !(period > 0.0f)) {
    detected = 0.0f;
    return;
  }
  // Note 69 is 440 Hz: a period of 100 samples at a rate of 44000 gives 69, and a period of 200
  // gives 57.
  const float p = 69.0f + 12.0f * std::log2((rate / period) / 440.0f);
  detected = p;
  const int snapped = nearest_in_scale(s.mask, p);
  if (snapped != last_snapped) {
    last_snapped = snapped;
    snapped_at = now;
  }
  const float stable_ms = float(double(now - snapped_at) * 1000.0 / double(sample_rate));
  if (s.mode == NoteMode::harmony)
    harmony(s, snapped, stable_ms, now, sample_rate);
  else
    follow(s, p, snapped, stable_ms, now);
}

void NoteState::follow(const NoteSettings& s, float p, int snapped, float stable_ms, uint64_t now) noexcept {
  if (!active) {
    in_force = snapped;
    active = true;
    changed_at = now;
  } else if (snapped != in_force) {
    // A new note must hold for a while (longer after a leap) and be clearly closer to what is
    // sung, so that a voice wavering around a boundary between two scale notes does not flip.
    const float needed = std::abs(snapped - in_force) > 8 ? 120.0f : 45.0f;
    // With 60 in force and 62 as candidate, a sung 61.05 stays (0.95 + 0.2 is not below 1.05),
    // while 61.2 switches (0.8 + 0.2 is below 1.2).
    if (stable_ms >= needed && std::fabs(p - float(snapped)) + 0.2f < std::fabs(p - float(in_force))) {
      in_force = snapped;
      changed_at = now;
    }
  }
  // Full snap leaves no deviation; at 0 the carrier follows the singer's exact pitch around the
  // note.
  glide = (p - float(in_force)) * (1.0f - s.snap);
}

void NoteState::harmony(const NoteSettings& s, int snapped, float stable_ms, uint64_t now,
                        float sample_rate) noexcept {
  glide = 0.0f;
  const int c = pitch_class(snapped);
  ChordTones in_chord{};
  if (active) {
    in_chord = chord_tones(in_force, int(ChordKind::triad), s.mask);
    // A melody note that already belongs to the current triad never moves the chord. Any other
    // note must hold for 140 ms, and the chord must be at least 450 ms old.
    if (holds_class(in_chord, c)) return;
    const float since_ms = float(double(now - changed_at) * 1000.0 / double(sample_rate));
    if (stable_ms < 140.0f || since_ms < 450.0f) return;
  }
  int degrees[12];
  int count = 0;
  for (int k = 0; k < 12; ++k) {
    const int d = (s.key + k) % 12;
    if (s.mask[size_t(d)]) degrees[count++] = d;
  }
  int choice = c;
  if (count >= 5 && count <= 8) {
    float best = -1.0f;
    for (int i = 0; i < count; ++i) {
      const ChordTones tri = chord_tones(degrees[i], int(ChordKind::triad), s.mask);
      if (!holds_class(tri, c)) continue;
      // A triad with a fifth of 6 semitones is a last resort, and each tone shared with the
      // current chord adds 0.05. In C major, moving from the C chord to a sung F rates F at 0.85,
      // D minor at 0.5 and the chord on B at 0.1. The triad on the sung note itself is among the
      // candidates, so one is found.
      float rating = tri.notes[2] - tri.notes[0] == 6 ? 0.1f : kDegreeWeight[i < 7 ? i : 7];
      if (active)
        for (int k = 0; k < tri.count; ++k)
          if (holds_class(in_chord, pitch_class(tri.notes[size_t(k)]))) rating += 0.05f;
      if (rating > best) {
        best = rating;
        choice = degrees[i];
      }
    }
  }
  // The chord root lands from 5 semitones below to 6 above the `root` setting.
  int r = s.root + pitch_class(choice - s.root);
  // With `root` 48, class 5 gives 53, while class 7 gives 55 and drops to 43.
  if (r > s.root + 6) r -= 12;
  in_force = r;
  active = true;
  changed_at = now;
}

void NoteState::control(const NoteSettings& s, CarrierSynth& synth) const noexcept {
  int root = 0;
  float offset = 0.0f;
  bool on = false;
  switch (s.mode) {
    case NoteMode::follow:
      root = in_force;
      offset = glide;
      on = active;
      break;
    case NoteMode::chord:
      root = s.root;
      // Only the kinds stacked from scale steps move the root onto the scale; unison, octave and
      // fifth keep it as set.
      if (s.chord == int(ChordKind::triad) || s.chord == int(ChordKind::seventh) || s.chord == int(ChordKind::open))
        root = nearest_in_scale(s.mask, float(root));
      on = true;
      break;
    case NoteMode::harmony:
      root = in_force;
      on = active;
      break;
    case NoteMode::midi: return;
  }
  // An empty chord opens no gate, so the loop below releases all voices.
  const ChordTones tones = on ? chord_tones(root, s.chord, s.mask) : ChordTones{};
  for (int k = 0; k < CarrierSynth::kVoices; ++k) {
    CarrierVoice& v = synth.voices[size_t(k)];
    v.note = 255;
    if (k < tones.count) {
      v.target = offset + float(tones.notes[size_t(k)] + 12 * s.octave);
      // A note started on a silent voice starts at its pitch instead of gliding there.
      if (v.level < 0.001f && v.gate == 0.0f) v.pitch = v.target;
      v.gate = 1.0f;
    } else {
      v.gate = 0.0f;
    }
  }
}

void NoteState::midi_event(const MidiEvent& e, CarrierSynth& synth) noexcept {
  auto& voices = synth.voices;
  if (e.is_note_off()) {
    for (CarrierVoice& v : voices)
      if (v.note == e.d1) {
        v.note = 255;
        v.gate = 0.0f;
      }
    return;
  }
  // Controllers 120 and 123 are all sound off and all notes off. Both only close the gates,
  // leaving the fade to the envelope.
  if (e.kind() == 0xB0) {
    if (e.d1 == 120 || e.d1 == 123)
      for (CarrierVoice& v : voices) {
        v.note = 255;
        v.gate = 0.0f;
      }
    return;
  }
  if (!e.is_note_on()) return;
  // Counted before it is stamped, so a played voice ranks as newer than one still at the default
  // stamp of 0.
  ++note_ons;
  // The same note's voice, else a free silent voice, else any free voice, else the oldest note.
  int pick = -1;
  for (int k = 0; k < CarrierSynth::kVoices && pick < 0; ++k)
    if (voices[size_t(k)].note == e.d1) pick = k;
  for (int k = 0; k < CarrierSynth::kVoices && pick < 0; ++k)
    if (voices[size_t(k)].note == 255 && voices[size_t(k)].level < 0.001f) pick = k;
  for (int k = 0; k < CarrierSynth::kVoices && pick < 0; ++k)
    if (voices[size_t(k)].note == 255) pick = k;
  if (pick < 0) {
    pick = 0;
    for (int k = 1; k < CarrierSynth::kVoices; ++k)
      if (voices[size_t(k)].stamp < voices[size_t(pick)].stamp) pick = k;
  }
  CarrierVoice& v = voices[size_t(pick)];
  v.note = e.d1;
  v.stamp = note_ons;
  v.target = float(e.d1);
  if (v.level < 0.001f) v.pitch = float(e.d1);
  // Velocity 127 opens the gate to 1 and velocity 1 to about 0.504, so soft notes stay above half
  // level.
  v.gate = 0.5f + 0.5f * float(e.d2) / 127.0f;
}

}  // namespace dsp::vocoder
