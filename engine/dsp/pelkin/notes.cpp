// The slicer's keys: routing a key to a cut, starting, stealing, moving and releasing voices.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/pelkin/pelkin.h"

namespace dsp::pelkin::engine {

std::optional<Routed> Pelkin::route(uint8_t note) const noexcept {
  if (count_ == 0 || !held_) return std::nullopt;
  const int mode = rounded(kKeymap);
  // Mode 1 makes every key a pad, mode 0 only the keys below the split, and any other mode none.
  const bool pad = mode == 1 || (mode == 0 && note < std::min(rounded(kSplit), 255));
  Routed out;
  out.pad = pad;
  if (pad) {
    // Pads begin at note 36, so 36 plays cut 0 and 40 plays cut 4; keys below it or past the last
    // cut go nowhere.
    if (note < 36 || size_t(note - 36) >= count_) return std::nullopt;
    out.cut = uint32_t(note - 36);
    const Region& r = regions_[out.cut];
    // Pitch lock moves a pad to the nearest semitone: a cut sung at 60.3 gets a shift of -0.3.
    if (on(kPitchLock) && r.pitch) out.shift = std::round(*r.pitch) - *r.pitch;
  } else {
    // The selection may exceed the count after a state with fewer slices, so it is limited here
    // and not where it is stored.
    out.cut = uint32_t(std::min<size_t>(selected_, count_ - 1));
    const Region& r = regions_[out.cut];
    const double reference = on(kPitchLock) && r.pitch ? double(*r.pitch) : values_[kRoot];
    // With the lock, a cut sung at 57.5 and played by note 60 shifts by 2.5 semitones; without it,
    // or without a sung pitch, the root row is the reference.
    out.shift = float(double(note) - reference);
  }
  out.shift += float(values_[kTranspose]) + regions_[out.cut].tune;
  return out;
}

double Pelkin::rate_for(float shift) const noexcept {
  const double source_rate = held_ ? double(held_->rate) : double(rate_);
  // Source frames per output frame: a shift of 12 with a 44100 source at an output of 48000 gives
  // 2 * 0.91875 = 1.8375.
  return std::exp2(double(shift) / 12.0) * source_rate / double(rate_);
}

double Pelkin::stutter_period() const noexcept {
  const double beats = kStutterBeats[table_index(values_[kStutter])];
  return beats > 0.0 ? beats * 60.0 / stutter_tempo_ * double(rate_) : 0.0;
}

namespace {

// Where a voice of region `r` starts: its last frame when it plays backwards.
double start_of(const Region& r, bool reversed) { return reversed ? r.end - 1.0 : r.start; }

}  // namespace

void Pelkin::note_on(uint8_t note, uint8_t velocity) noexcept {
  const auto routed = route(note);
  if (!routed) return;
  if (rounded(kKeymap) == 0 && routed->pad) selected_ = routed->cut;
  const Region& region = regions_[routed->cut];
  const double rate = rate_for(routed->shift);
  const float u = float(velocity) / 127.0f, v = float(values_[kVelocity]);
  // The slice's gain counts here, once.
  const float amplitude = region.gain * ((1.0f - v) + v * u * std::sqrt(u));
  const double period = stutter_period();
  const uint64_t stamp = ++counter_;
  // Exclusive or: the reverse row flips the slice's own direction, so a reversed slice then plays
  // forwards.
  const bool reversed = on(kReverse) != region.reverse;
  const double start = start_of(region, reversed);
  const bool glide = values_[kGlideMs] > 0.5;

  if (on(kMono)) {
    if (stacked_ < kVoices) stack_[stacked_++] = note;
    for (Voice& s : voices_) {
      // Only a playing voice whose kill is still 1 is taken over; its envelope is left alone, so
      // the new key continues the sound.
      if (s.state != Voice::kPlaying || s.kill != 1.0f) continue;
      s.note = note;
      s.target = rate;
      s.gate = true;
      s.pad = routed->pad;
      s.amplitude = amplitude;
      s.stamp = stamp;
      if (!glide) s.rate = rate;
      // A melody key on the same cut keeps the playhead; a pad or a different cut starts over.
      if (s.cut != routed->cut || routed->pad) {
        s.cut = routed->cut;
        s.position = start;
        s.countdown = period;
      }
      tap_->store(meter::kCut, float(routed->cut));
      return;
    }
  } else {
    for (Voice& s : voices_)
      if (!s.free() && s.note == note) s.kill = std::min(s.kill, 0.999f);
  }

  // The rate a glide starts from: that of the newest sounding voice, before one is taken over.
  double start_rate = rate;
  if (glide) {
    const Voice* newest = nullptr;
    for (const Voice& s : voices_)
      if (!s.free() && (!newest || s.stamp >= newest->stamp)) newest = &s;
    if (newest) start_rate = newest->rate;
  }

  Voice* chosen = nullptr;
  for (Voice& s : voices_)
    if (s.free()) {
      chosen = &s;
      break;
    }
  if (!chosen) {
    // Releasing voices before playing ones, the oldest first.
    for (Voice& s : voices_) {
      if (!chosen) {
        chosen = &s;
        continue;
      }
      const bool a = s.state == Voice::kPlaying, b = chosen->state == Voice::kPlaying;
      if (a < b || (a == b && s.stamp < chosen->stamp)) chosen = &s;
    }
  }

  const float w = note % 2 == 1 ? float(values_[kWidth]) : -float(values_[kWidth]);
  // Even notes lean left and odd ones right, by 0.3 to 1 of the width: note 60 at width 1 has 60 %
  // 7 = 4 and pans to about -0.77.
  const float pan = std::clamp(w * (float(note % 7) / 6.0f * 0.7f + 0.3f), -1.0f, 1.0f);
  const float angle = (pan + 1.0f) * std::numbers::pi_v<float> / 4.0f;

  Voice& s = *chosen;
  s.cut = routed->cut;
  s.position = start;
  s.rate = start_rate;
  s.target = rate;
  s.gain_l = std::cos(angle) * std::numbers::sqrt2_v<float>;
  s.gain_r = std::sin(angle) * std::numbers::sqrt2_v<float>;
  s.stamp = stamp;
  s.countdown = period;
  s.envelope = 0.0f;
  s.amplitude = amplitude;
  s.kill = 1.0f;
  s.note = note;
  s.state = Voice::kPlaying;
  s.gate = true;
  s.pad = routed->pad;
  tap_->store(meter::kCut, float(routed->cut));
}

void Pelkin::note_off(uint8_t note) noexcept {
  if (on(kMono) && stacked_ > 0) {
    for (uint32_t i = 0; i < stacked_; ++i)
      if (stack_[i] == note) {
        std::copy(stack_.begin() + i + 1, stack_.begin() + stacked_, stack_.begin() + i);
        --stacked_;
        break;
      }
    // The voice goes back to the key pressed last among those still held; releasing a key that no
    // playing voice carries changes only the stack.
    if (stacked_ > 0) {
      for (Voice& s : voices_) {
        if (s.state != Voice::kPlaying || s.note != note) continue;
        const uint8_t back = stack_[stacked_ - 1];
        const auto routed = route(back);
        // That key may have no cut under the present keymap; the release is then handled below as
        // without mono.
        if (!routed) break;
        s.note = back;
        s.target = rate_for(routed->shift);
        if (values_[kGlideMs] <= 0.5) s.rate = s.target;
        s.cut = routed->cut;
        return;
      }
    }
  }
  const bool oneshot = rounded(kPlay) == 1;
  for (Voice& s : voices_) {
    if (s.state != Voice::kPlaying || s.note != note) continue;
    s.gate = false;
    if (!oneshot) s.state = Voice::kReleasing;
  }
}

void Pelkin::handle(const MidiEvent& e) noexcept {
  if (e.is_note_on()) {
    note_on(e.d1 & 0x7F, e.d2 & 0x7F);
  } else if (e.is_note_off()) {
    note_off(e.d1 & 0x7F);
  } else if (e.kind() == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
    // Controller 120 (all sound off) cuts voices, 123 (all notes off) releases them, one-shots
    // included.
    for (Voice& s : voices_) {
      if (s.free()) continue;
      if (e.d1 == 120) {
        s.kill = std::min(s.kill, 0.999f);
      } else {
        s.state = Voice::kReleasing;
        s.gate = false;
      }
    }
    // The held keys are forgotten too, or a later release in mono could return to one of them.
    stacked_ = 0;
  }
}

}  // namespace dsp::pelkin::engine
