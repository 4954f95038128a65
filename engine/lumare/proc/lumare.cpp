/*
 * Plays chords, arpeggios and progressions from MIDI keys and panel cues. For each block
 * process_midi settles mode changes, applies the waiting cues, then merges both event lists by
 * frame; before each event advance plays what has fallen due, and handle then turns the event into
 * key_on or key_off. Each key's entry remembers the notes it owns, sounding_ counts the holders of
 * each note, and pending_ holds note-ons and note-offs for later samples, even in later blocks.
 * Times are absolute samples counted by now_, and emit turns them into frames of the current
 * block.
 */
#include "engine/lumare/proc/lumare.h"

#include <algorithm>
#include <cmath>

#include "engine/lumare/library.h"
#include "engine/lumare/setup.h"
#include "engine/tempo/tempo_map.h"

namespace lumare::proc {

namespace {

// The channel bits are zero, so notes made here leave on the first MIDI channel, whatever channel
// the key came in on.
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;

int round_half_away(double v) { return int(std::lround(v)); }

// Tempos below 1 BPM (and no number) count as 1, above 999 as 999: an endless or huge tempo would
// put every step on the same sample.
double usable_tempo(double bpm) { return bpm >= 1.0 ? std::min(bpm, 999.0) : 1.0; }

constexpr uint32_t kPoolMax = 64;

}  // namespace

// The tap must exist before the link is registered, as the link is found by it, and state_ before
// build reads it. The empty map gives each parameter its default, so the processor can play before
// set_params is called.
Lumare::Lumare() {
  tap_ = dsp::tap::FxTap::make(0, 0);
  tap_->set_rates(48000.0f, 1.0f);
  link_ = register_link(tap_);
  state_ = state_of(default_state());
  install(build({}, state_));
}

void Lumare::prepare(uint32_t, float sample_rate) {
  // A rate that is no number fails the comparison with itself and becomes 1000, the floor for low
  // rates too, so divisions by the rate stay finite.
  sample_rate_ = sample_rate == sample_rate ? std::max(sample_rate, 1000.0f) : 1000.0f;
  tap_->set_rates(sample_rate_, 1.0f);
}

void Lumare::set_params(const dsp::ParamMap& map) { install(build(map, state_)); }

// Does not rebuild the chords: they follow the new state only at the next set_params or
// install_prebuilt, so set the state first.
void Lumare::set_state(std::optional<std::string_view> text) { state_ = state_of(text); }

bool Lumare::install_prebuilt(dsp::PrebuiltPtr& data) {
  const auto* b = dynamic_cast<const Built*>(data.get());
  if (!b) return false;
  install(*b);
  return true;
}

void Lumare::install(const Built& b) {
  // Step numbers count in units of the rate, so they mean other beats after a change: step 8 is
  // beat 2 at 0.25 but beat 4 at 0.5. Clearing the flag makes advance place the grid anew.
  if (b.arp != built_.arp || std::fabs(b.arp_rate - built_.arp_rate) > 1e-9) arp_running_ = false;
  const uint32_t n = std::min<uint32_t>(b.count, uint32_t(SLOT_COUNT));
  std::copy_n(b.chords.begin(), n, built_.chords.begin());
  std::copy_n(b.styles.begin(), n, built_.styles.begin());
  built_.count = n;
  built_.arp_rate = b.arp_rate;
  built_.arp_gate = b.arp_gate;
  built_.arp_pattern = b.arp_pattern;
  built_.accent = b.accent;
  built_.strum_ms = b.strum_ms;
  built_.humanize_ms = b.humanize_ms;
  built_.humanize_vel = b.humanize_vel;
  built_.scale_mask = b.scale_mask;
  built_.cfg = b.cfg;
  built_.pads = b.pads;
  built_.scale_only = b.scale_only;
  built_.latch = b.latch;
  built_.tonic = b.tonic;
  built_.base_note = b.base_note;
  built_.outside = b.outside;
  built_.velocity = b.velocity;
  built_.strum_dir = b.strum_dir;
  built_.arp = b.arp;
  built_.arp_octaves = b.arp_octaves;
}

// Forgets the notes without sending note-offs, because out_ is set only while process_midi runs.
void Lumare::reset() {
  keys_.fill(KeyEntry{});
  sounding_.fill(0);
  npending_ = 0;
  prev_ = {};
  arp_running_ = false;
  seq_playing_ = false;
  nsteps_ = 0;
}

// --- sending ---------------------------------------------------------------------------------

bool Lumare::emit(uint64_t t, uint8_t status, uint8_t d1, uint8_t d2) {
  // A time already past, such as a step end before this block, goes out at frame 0.
  const uint32_t frame = t > now_ ? uint32_t(t - now_) : 0;
  return out_->push({frame, status, d1, d2, 3});
}

void Lumare::start_note(uint8_t n, int velocity, uint64_t t) {
  n &= 0x7F;
  uint8_t& c = sounding_[n];
  // A note that already sounds is ended and struck again, while the count records one more holder.
  // With two chords sharing note 60 the count is 2; the first release lowers it to 1 silently and
  // the second sends the note-off.
  if (c > 0) {
    emit(t, kNoteOff, n, 0);
    if (c < 255) ++c;
  } else {
    c = 1;
  }
  // At least 1, since a MIDI note-on with velocity 0 means note-off.
  emit(t, kNoteOn, n, uint8_t(std::clamp(velocity, 1, 127)));
}

void Lumare::stop_note(uint8_t n, uint64_t t) {
  n &= 0x7F;
  uint8_t& c = sounding_[n];
  if (c == 0) return;
  // The last holder's note-off: when the output list is full the count stays, so a later
  // all-notes-off or the plug-in layer's hand-over still ends the note.
  if (c == 1 && !emit(t, kNoteOff, n, 0)) return;
  --c;
}

void Lumare::all_notes_off(uint64_t t) {
  for (uint32_t n = 0; n < 128; ++n)
    if (sounding_[n] > 0 && emit(t, kNoteOff, uint8_t(n), 0)) sounding_[n] = 0;
}

// Fills the gap with the last entry, so the list keeps no order and an index found earlier may now
// name another note.
void Lumare::remove_pending(uint32_t i) { pending_[i] = pending_[--npending_]; }

// --- time ------------------------------------------------------------------------------------

void Lumare::advance(uint64_t until) {
  enum class What { none, pending, arp, seq_start, seq_end };
  // Each round plays only the earliest item due and then searches again, as playing it can add,
  // cancel or move others. On equal times pending notes win over the arpeggiator, so with a gate
  // of 1.0 the old note's end comes before the next step. Items due exactly at until wait for the
  // next call.
  for (;;) {
    What what = What::none;
    uint64_t best = until;  // only a strictly earlier time replaces a candidate
    uint32_t index = 0;
    for (uint32_t i = 0; i < npending_; ++i)
      if (pending_[i].time < best) {
        best = pending_[i].time;
        index = i;
        what = What::pending;
      }
    bool arp_keys = false;
    if (built_.arp > 0)
      for (const KeyEntry& e : keys_) arp_keys = arp_keys || (e.active && e.arp);
    if (!arp_keys) {
      arp_running_ = false;
    } else {
      if (!arp_running_) {
        start_arp(until);
        arp_running_ = true;
      }
      if (arp_next_ < best) {
        best = arp_next_;
        what = What::arp;
      }
    }
    if (seq_playing_ && nsteps_ > 0) {
      // At 120 BPM and 48000 Hz a beat is 24000 samples, so a step starting at beat 2 is due 48000
      // samples after seq_start_.
      const double beat = 60.0 / usable_tempo(seq_tempo_) * sample_rate_;
      for (uint32_t n = 0; n < nsteps_; ++n) {
        const Step& st = steps_[n];
        // An end is looked for only once its step has started, so even a step of length zero
        // starts before it ends.
        if (st.started && !st.ended) {
          const uint64_t end = seq_start_ + uint64_t(std::max<int64_t>(0, std::llround(beat * (double(st.start) + st.length))));
          if (end < best) {
            best = end;
            index = n;
            what = What::seq_end;
          }
        } else if (!st.started) {
          const uint64_t start = seq_start_ + uint64_t(std::max<int64_t>(0, std::llround(beat * st.start)));
          if (start < best) {
            best = start;
            index = n;
            what = What::seq_start;
          }
        }
      }
    }
    switch (what) {
      case What::none: return;
      case What::pending: {
        // Copied first, because remove_pending overwrites the place.
        const Pending p = pending_[index];
        remove_pending(index);
        if (p.on) start_note(p.note, p.velocity, p.time);
        else stop_note(p.note, p.time);
        break;
      }
      case What::arp: arp_step(best); break;
      case What::seq_start: {
        Step& st = steps_[index];
        st.started = true;
        key_on(kStepKey + index, st.velocity, best, &st.chord, built_.cfg.style, kNoSlot);
        break;
      }
      case What::seq_end: {
        steps_[index].ended = true;
        // Forced, so latch cannot keep a finished step sounding.
        key_off(kStepKey + index, best, true);
        bool all = true;
        // Steps may overlap, so the sequence ends when every step has ended, not when the last in
        // the list has. The list is kept and Play can run it again.
        for (uint32_t n = 0; n < nsteps_; ++n) all = all && steps_[n].ended;
        if (all) seq_playing_ = false;
        break;
      }
    }
  }
}

void Lumare::start_arp(uint64_t until) {
  arp_playing_ = playing_;
  // With the transport stopped the steps count from the key press; when it runs they lie on the
  // song's grid, so step numbers are whole multiples of the rate from beat 0.
  if (!playing_) {
    arp_step_ = 0;
    arp_next_ = arp_start_;
  } else {
    const double secs = double(position_ + (arp_start_ > now_ ? arp_start_ - now_ : 0)) / sample_rate_;
    const double beat = tempo_map_ ? tempo_map_->sec_to_beat(secs) : secs * tempo_ / 60.0;
    // The first step at or after the key: beat 1.3 at rate 0.25 gives 5.2, so step 6 at beat 1.5.
    // The small allowance keeps a key that is on the grid but for rounding from waiting a whole
    // step.
    arp_step_ = uint64_t(std::max(0.0, std::ceil(beat / built_.arp_rate - 0.000001)));
    arp_next_ = arp_time(arp_step_);
  }
  arp_next_ = std::max(arp_next_, std::min(arp_start_, until));
}

uint64_t Lumare::arp_time(uint64_t step) const {
  // Computed from the step number each time rather than added up, so rounding does not build up.
  // Stopped, at 120 BPM and 48000 Hz, a rate of 0.25 puts steps 6000 samples apart.
  if (arp_playing_) {
    const double beats = built_.arp_rate * double(step);
    const double secs = tempo_map_ ? tempo_map_->beat_to_sec(beats) : beats * 60.0 / tempo_;
    const int64_t t = int64_t(now_) - int64_t(position_) + std::llround(secs * sample_rate_);
    return uint64_t(std::max<int64_t>(0, t));
  }
  return arp_start_ + uint64_t(std::llround(built_.arp_rate * 60.0 / tempo_ * sample_rate_ * double(step)));
}

void Lumare::arp_note(uint8_t note, int velocity, uint64_t t, int64_t gate) {
  // Checked before the note starts, because without room for its note-off it would sound on.
  if (npending_ >= kPendingMax) return;
  start_note(note, velocity, t);
  pending_[npending_++] = {t + uint64_t(gate), note, 0, kNoKey, false};
}

void Lumare::arp_step(uint64_t t) {
  uint8_t pool[kPoolMax];
  uint32_t size = 0;
  for (const KeyEntry& e : keys_) {
    if (!e.active || !e.arp) continue;
    // Each pitch enters once, however many keys hold it, so a shared note does not take two places
    // in the pattern.
    for (uint32_t j = 0; j < e.count && size < kPoolMax; ++j)
      if (std::find(pool, pool + size, e.notes[j]) == pool + size) pool[size++] = e.notes[j];
  }
  std::sort(pool, pool + size);
  const uint64_t s = arp_step_;
  // The next step's time is fixed before any note is played, because the gate below is a share of
  // the distance to it.
  arp_step_ = s + 1;
  arp_next_ = arp_time(s + 1);
  if (arp_next_ <= t) {
    // The grid fell behind (the position moved on): place the next step again by the start rule
    // rather than playing every missed step.
    arp_start_ = t + 1;
    start_arp(t + 1);
  }
  if (size == 0) return;
  const int64_t span = std::max<int64_t>(int64_t(arp_next_) - int64_t(t), 1);
  const int64_t gate = std::max<int64_t>(std::llround(built_.arp_gate * double(span)), 1);
  // Key entries do not store the played velocity, so without a set velocity the arpeggio uses 100.
  const int v = built_.velocity > 0 ? built_.velocity : 100;
  const uint32_t mode = built_.arp;
  if (mode >= 1 && mode <= 4) {
    // The pattern runs over the sorted notes once per octave: three notes and two octaves give six
    // places, and place 4 is the second note an octave up.
    const uint64_t n = uint64_t(size) * built_.arp_octaves;
    uint64_t i = 0;
    if (mode == 1) i = s % n;
    else if (mode == 2) i = n - 1 - s % n;
    else if (mode == 3) {
      if (n >= 2) {
        // Up and down without repeating the ends: four places have a period of 6 and run 0 1 2 3 2
        // 1. A single place would make the period 0, hence the check for two.
        const uint64_t period = 2 * n - 2, r = s % period;
        i = r < n ? r : period - r;
      }
    } else {
      i = uint64_t(std::trunc(draw() * float(n))) % n;
    }
    const int note = std::min(int(pool[i % size]) + 12 * int(i / size), 127);
    arp_note(uint8_t(note), std::min(v, 127), t, gate);
    return;
  }
  if (mode == 5) {
    for (uint32_t j = 0; j < size; ++j) arp_note(pool[j], std::clamp(v, 1, 127), t, gate);
    return;
  }
  // The remaining mode plays the whole chord in a rhythm's pattern, which repeats every four
  // beats.
  const library::Rhythm& row = library::RHYTHMS[std::min<uint32_t>(built_.arp_pattern, 19)];
  const double rate = built_.arp_rate;
  const double x = std::fmod(rate * double(s), 4.0);
  for (const library::Hit& h : row.hits) {
    const double d = double(h.start) - x;
    // A step takes the hit within half a step of it, the early edge included and the late one not,
    // so a hit midway goes to the later step: at rate 0.5 the hit at 0.75 belongs to beat 1.0, not
    // 0.5.
    if (d < -rate / 2 - 1e-9 || d >= rate / 2 - 1e-9) continue;
    const int vel = std::clamp(round_half_away(v * double(h.velocity)), 1, 127);
    // The span covers rate beats, so 12000 samples at rate 0.5 make a hit of 0.3 beats 7200
    // samples long.
    const int64_t len = std::max<int64_t>(std::llround(double(span) * h.length / rate), 1);
    for (uint32_t j = 0; j < size; ++j) arp_note(pool[j], vel, t, len);
    return;
  }
}

// --- keys ------------------------------------------------------------------------------------

uint8_t Lumare::snap(uint32_t k) const {
  const uint16_t mask = built_.scale_mask;
  auto in_key = [&](int n) { return (mask >> (std::clamp(n, 0, 127) % 12)) & 1u; };
  const int key = int(k);
  if (in_key(key)) return uint8_t(key);
  // Searches outwards with the lower note first, so in C major 61 becomes 60 and not 62. Six
  // semitones each way reach every pitch class; with an empty mask the key comes back unchanged.
  for (int d = 1; d <= 6; ++d) {
    if (in_key(key - d)) return uint8_t(std::clamp(key - d, 0, 127));
    if (in_key(key + d)) return uint8_t(std::clamp(key + d, 0, 127));
  }
  return uint8_t(key);
}

void Lumare::end_released(uint64_t t) {
  for (uint32_t k = 0; k < kKeyCount; ++k)
    if (keys_[k].active && keys_[k].released) key_off(k, t, true);
}

void Lumare::key_on(uint32_t k, uint8_t velocity, uint64_t t, const voicing::Chord* chord, voicing::Style style,
                    uint8_t slot) {
  // A key pressed again gives up its old notes first; overwriting the entry would lose track of
  // them.
  if (keys_[k].active) key_off(k, t, true);
  KeyEntry& e = keys_[k];
  if (!chord) {
    const bool snapping = built_.scale_only || built_.outside == 2;
    const uint8_t m = snapping ? snap(k) : uint8_t(k & 0x7F);
    start_note(m, velocity, t);
    e = KeyEntry{};
    e.active = true;
    e.count = 1;
    // The snapped note is stored, so the release ends what was played even if the scale has
    // changed since.
    e.notes[0] = m;
    return;
  }
  // With latch on, a new chord replaces those whose keys are up; chords still held stay. Plain
  // notes return above and leave latched chords alone.
  if (built_.latch) end_released(t);
  voicing::VoiceCfg cfg = built_.cfg;
  cfg.style = style;
  const voicing::Voiced v = voicing::voice(*chord, cfg, prev_);
  prev_ = voicing::Voiced{v.notes, 0};
  const voicing::Notes all = v.all();
  if (slot != kNoSlot) last_slot_ = slot;
  e = KeyEntry{};
  e.active = true;
  e.arp = built_.arp != 0;
  e.slot = slot;
  e.count = uint8_t(all.as_slice().size());
  std::copy_n(all.notes, e.count, e.notes);
  if (e.arp) {
    // Only the first key sets the start; later keys join the running pattern at its next step.
    if (!arp_running_) {
      arp_start_ = t;
      arp_step_ = 0;
    }
    return;
  }
  // The bass counts only if it was really added as an extra note, as strike then treats the first
  // note as the bass.
  const bool has_bass = v.bass != 0 && e.count == v.notes.as_slice().size() + 1;
  strike(k, all, has_bass, velocity, t);
}

void Lumare::strike(uint32_t k, const voicing::Notes& notes, bool has_bass, uint8_t played, uint64_t t) {
  const int m = int(notes.as_slice().size());
  const float v = built_.velocity > 0 ? float(built_.velocity) : float(played);
  const int c = has_bass ? m - 1 : m;
  bool down = built_.strum_dir == 1;
  if (built_.strum_dir == 2) {
    // Direction 2 alternates, flipping once per chord struck.
    down = strum_flip_;
    strum_flip_ = !strum_flip_;
  }
  const float step = built_.strum_ms * sample_rate_ / 1000.0f;
  const float a = built_.accent;
  for (int j = 0; j < m; ++j) {
    // The bass sounds together with the first strummed note, whichever way the strum goes. A bass
    // and four notes get 0 0 1 2 3 upwards and 0 3 2 1 0 downwards; at 20 ms and 48000 Hz each
    // place is 960 samples.
    int index;
    if (j == 0) index = has_bass ? 0 : (down ? c - 1 : 0);
    else index = down ? m - 1 - j : (has_bass ? j - 1 : j);
    int64_t delay = step > 0.0f ? int64_t(std::llround(double(step) * index)) : 0;
    float factor = 1.0f;
    // At full accent the top note is raised and the rest lowered: a velocity of 100 becomes 118 on
    // top, 90 in the bass and 80 between.
    if (a > 0.0f) {
      if (j == 0 && has_bass) factor = 1.0f - 0.1f * a;
      else if (m == 1 || j == m - 1) factor = 1.0f + 0.18f * a;
      else factor = 1.0f - 0.2f * a;
    }
    float vel = v * factor;
    if (built_.humanize_ms > 0.0f) delay += int64_t(std::trunc(sample_rate_ * built_.humanize_ms * draw() / 1000.0f));
    if (built_.humanize_vel > 0.0f) vel += built_.humanize_vel * (2.0f * draw() - 1.0f) * 20.0f;
    const int velocity = std::clamp(round_half_away(vel), 1, 127);
    const uint8_t note = notes.notes[j];
    if (delay > 0) {
      if (npending_ < kPendingMax) pending_[npending_++] = {t + uint64_t(delay), note, uint8_t(velocity), uint8_t(k), true};
    } else {
      start_note(note, velocity, t);
    }
  }
}

void Lumare::key_off(uint32_t k, uint64_t t, bool forced) {
  KeyEntry& e = keys_[k];
  if (!e.active) return;
  // Latch holds chords, slots and arpeggio keys until they are replaced or forced off; a plain
  // single note still ends with its key.
  if (built_.latch && !forced && (e.count > 1 || e.slot != kNoSlot || e.arp)) {
    e.released = true;
    return;
  }
  const KeyEntry was = e;
  e = KeyEntry{};
  // Arpeggio notes have their own note-offs pending, so the last ones ring out their gate.
  if (was.arp) return;
  for (uint32_t j = 0; j < was.count; ++j) {
    const uint8_t note = was.notes[j];
    // A strummed note still waiting is cancelled instead of stopped, since it has not been counted
    // in sounding_. The key is compared too, as another key may be waiting to play the same note.
    uint32_t i = 0;
    while (i < npending_ && !(pending_[i].on && pending_[i].key == k && pending_[i].note == note)) ++i;
    if (i < npending_) remove_pending(i);
    else stop_note(note, t);
  }
}

void Lumare::stop_seq(uint64_t t) {
  for (uint32_t n = 0; n < kStepMax; ++n) key_off(kStepKey + n, t, true);
  nsteps_ = 0;
  seq_playing_ = false;
}

// --- a block ---------------------------------------------------------------------------------

void Lumare::apply(const Cue& cue, double tempo) {
  switch (cue.kind) {
    case Cue::Kind::Slot: {
      const uint8_t s = std::min<uint8_t>(cue.slot, uint8_t(SLOT_COUNT - 1));
      if (cue.on) key_on(kSlotKey + s, std::max<uint8_t>(cue.velocity, 1), now_, &built_.chords[s], built_.styles[s], s);
      else key_off(kSlotKey + s, now_, false);
      return;
    }
    case Cue::Kind::Chord:
      if (cue.on) key_on(kChordKey, std::max<uint8_t>(cue.velocity, 1), now_, &cue.chord, built_.cfg.style, kNoSlot);
      else key_off(kChordKey, now_, false);
      return;
    case Cue::Kind::Step:
      // A step arriving during playback begins a new progression, so the old one is stopped and
      // its list emptied.
      if (seq_playing_) stop_seq(now_);
      if (nsteps_ < kStepMax) steps_[nsteps_++] = Step{cue.chord, cue.start, cue.length, cue.velocity};
      return;
    case Cue::Kind::Play:
      seq_playing_ = true;
      seq_start_ = now_;
      // The tempo is kept from this moment, so later tempo changes do not shift the steps.
      seq_tempo_ = tempo;
      for (uint32_t n = 0; n < nsteps_; ++n) steps_[n].started = steps_[n].ended = false;
      return;
    case Cue::Kind::Stop: break;
  }
  stop_seq(now_);
  for (uint32_t k = kSlotKey; k < kKeyCount; ++k) key_off(k, now_, true);
}

void Lumare::handle(const dsp::MidiEvent& e, uint64_t t, uint32_t frame, bool thru) {
  const uint8_t kind = e.kind();
  const bool note = kind == kNoteOn || kind == kNoteOff;
  const uint8_t k = e.d1 & 0x7F;
  // Notes on the sixteenth channel bypass the chords and sound as they are.
  if (note && e.channel() == 15) {
    if (thru) emit(t, uint8_t(e.status & 0xF0), e.d1, e.d2);
    else if (e.is_note_on()) start_note(k, e.d2, t);
    else stop_note(k, t);
    return;
  }
  // Controllers 120 and 123 are MIDI's all sound off and all notes off. The entries are cleared as
  // well, so later releases of those keys do nothing, and the message is passed on.
  if (kind == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
    all_notes_off(t);
    keys_.fill(KeyEntry{});
    npending_ = 0;
    arp_running_ = false;
    seq_playing_ = false;
    dsp::MidiEvent copy = e;
    copy.frame = frame;
    out_->push(copy);
    return;
  }
  if (!note) {
    dsp::MidiEvent copy = e;
    copy.frame = frame;
    out_->push(copy);
    return;
  }
  if (thru) {
    // Ends whatever the key holds, including a chord begun before thru was switched on, so a
    // release works across the switch.
    key_off(k, t, true);
    if (e.is_note_on()) {
      start_note(k, e.d2, t);
      KeyEntry& entry = keys_[k];
      entry = KeyEntry{};
      entry.active = true;
      entry.count = 1;
      entry.notes[0] = k;
    }
    return;
  }
  if (e.is_note_off()) {
    // Goes by the key's entry and not by the current layout, so a release still finds its chord
    // after the base note has changed.
    key_off(k, t, false);
    return;
  }
  if (built_.scale_only) {
    key_on(k, e.d2, t, nullptr, built_.cfg.style, kNoSlot);
    return;
  }
  // A key with a slot plays that chord. One without is silent at outside 0, plays as it is at 1
  // and is snapped to the scale at 2.
  const std::optional<uint8_t> slot = built_.pads ? pad_slot(k) : keyboard_slot(k, built_.base_note);
  if (slot && *slot < built_.count) key_on(k, e.d2, t, &built_.chords[*slot], built_.styles[*slot], *slot);
  else if (!slot && built_.outside != 0) key_on(k, e.d2, t, nullptr, built_.cfg.style, kNoSlot);
}

void Lumare::process_midi(uint32_t frames, const dsp::ProcessCtx& ctx, std::span<const dsp::MidiEvent> in,
                          bool thru, dsp::MidiOutList& out) {
  out_ = &out;
  playing_ = ctx.playing;
  position_ = ctx.position;
  tempo_ = usable_tempo(ctx.tempo);
  tempo_map_ = ctx.tempo_map;

  if (thru != thru_prev_) {
    for (uint32_t i = 0; i < npending_; ++i) {
      const Pending& p = pending_[i];
      // A note still waiting to start is also taken out of its key's entry; otherwise the release
      // would stop a note that had not begun and take away another holder's count.
      if (p.on) {
        if (p.key < kKeyCount) {
          KeyEntry& e = keys_[p.key];
          auto* end = std::remove(e.notes, e.notes + e.count, p.note);
          e.count = uint8_t(end - e.notes);
        }
      } else {
        stop_note(p.note, now_);
      }
    }
    npending_ = 0;
    for (KeyEntry& e : keys_)
      if (e.arp) e = KeyEntry{};
    arp_running_ = false;
    thru_prev_ = thru;
  }
  if (latch_prev_ && !built_.latch) end_released(now_);
  latch_prev_ = built_.latch;
  // The stopped and running grids count from different origins, so a transport change restarts the
  // arpeggio from this block.
  if (arp_running_ && playing_ != arp_playing_) {
    arp_running_ = false;
    arp_start_ = now_;
  }

  Cue cue;
  while (link_->take(cue)) apply(cue, ctx.tempo);

  const std::span<const dsp::MidiEvent> own = ctx.events;
  size_t i = 0, j = 0;
  while (i < in.size() || j < own.size()) {
    // On equal frames the context's own events go before the track's input.
    const bool from_ctx = j < own.size() && (i >= in.size() || own[j].frame <= in[i].frame);
    const dsp::MidiEvent& e = from_ctx ? own[j++] : in[i++];
    const uint32_t frame = frames > 0 ? std::min(e.frame, frames - 1) : 0;
    const uint64_t t = now_ + frame;
    // What falls due before the event is played first, under the keys held until then.
    advance(t);
    handle(e, t, frame, thru);
  }
  advance(now_ + frames);

  // Stable insertion sort by frame: the list comes nearly in order, and a library sort may ask
  // for a buffer.
  std::span<dsp::MidiEvent> ev = out.mutable_events();
  for (size_t a = 1; a < ev.size(); ++a) {
    const dsp::MidiEvent x = ev[a];
    size_t b = a;
    // Only a strictly later frame moves, so a retriggered note's note-off stays ahead of its
    // note-on at the same frame.
    while (b > 0 && ev[b - 1].frame > x.frame) {
      ev[b] = ev[b - 1];
      --b;
    }
    ev[b] = x;
  }
  now_ += frames;
  out_ = nullptr;
  write_meters();
}

void Lumare::write_meters() {
  // Sixteen bits per word, and twelve for the slots, are small enough for a float to hold exactly.
  for (int w = 0; w < 8; ++w) {
    uint32_t notes = 0, held = 0;
    for (int b = 0; b < 16; ++b) {
      if (sounding_[size_t(16 * w + b)] > 0) notes |= 1u << b;
      if (keys_[size_t(16 * w + b)].active) held |= 1u << b;
    }
    tap_->store(kWordNotes + w, float(notes));
    tap_->store(kWordKeys + w, float(held));
  }
  uint32_t slots = 0;
  for (const KeyEntry& e : keys_)
    if (e.active && e.slot < SLOT_COUNT) slots |= 1u << e.slot;
  tap_->store(kWordSlots, float(slots & 0xFFFu));
  tap_->store(kWordSlots + 1, float(slots >> 12));
  tap_->store(kWordLastSlot, float(last_slot_ + 1));
}

}  // namespace lumare::proc
