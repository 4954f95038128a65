#include "engine/dsp/zorvik/seq.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/zorvik/beats.h"
#include "engine/dsp/zorvik/params.h"

namespace dsp::zorvik::seq {

namespace {

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A rounded whole value held to lo..hi; a value that is not finite reads as lo.
int whole(double v, int lo, int hi) {
  if (!(v >= double(lo))) return lo;
  if (v >= double(hi)) return hi;
  return int(std::lround(v));
}

// Reads rows through `at` (a row number to its value, not finite for a value to ignore).
template <class At>
struct Reader {
  At at;
  double operator()(size_t row) const { return finite_or(at(row), PARAMS[row].def); }
  double operator()(std::string_view name) const { return (*this)(*index(name)); }
  bool on(std::string_view name) const { return (*this)(name) > 0.5; }
};

// Samples from a fractional time, never below 0.
uint64_t sample_at(double t) {
  const double r = std::round(t);
  return r > 0.0 ? uint64_t(r) : 0;
}

template <class At>
Config config_from(const Reader<At>& read) {
  Config c;
  for (size_t n = 0; n < 16; ++n) {
    const size_t row = kStepRow0 + 5 * n;
    Step& s = c.steps[n];
    s.note = int8_t(whole(read(row), -24, 24));
    s.on = read(row + 1) > 0.5;
    s.tie = read(row + 2) > 0.5;
    s.accent = read(row + 3) > 0.5;
    s.glide = read(row + 4) > 0.5;
  }
  c.arp_on = read.on("arp_on");
  c.seq_on = read.on("seq_on");
  c.arp_latch = read.on("arp_latch");
  c.seq_latch = read.on("seq_latch");
  c.mode = uint8_t(whole(read("arp_mode"), 0, 4));
  c.octaves = whole(read("arp_octaves"), 1, 4);
  c.beats = STEP_BEATS[size_t(whole(read(c.seq_on ? "seq_rate" : "arp_rate"), 0, 6))];
  c.length = whole(read("seq_length"), 1, 16);
  c.gate = read(c.seq_on ? "seq_gate" : "arp_gate");
  c.swing = read(c.seq_on ? "seq_swing" : "arp_swing");
  return c;
}

}  // namespace

Config config_of(const ParamMap& map) {
  auto at = [&](size_t row) { return value(map, row); };
  return config_from(Reader<decltype(at)>{at});
}

Config config_of(std::span<const float, kRowCount> values) {
  auto at = [&](size_t row) { return double(values[row]); };
  return config_from(Reader<decltype(at)>{at});
}

bool KeyList::contains(uint8_t note) const {
  for (uint8_t i = 0; i < count; ++i)
    if (keys[i].note == note) return true;
  return false;
}

void KeyList::add(Key k) {
  if (count < keys.size() && !contains(k.note)) keys[count++] = k;
}

bool KeyList::remove(uint8_t note) {
  for (uint8_t i = 0; i < count; ++i)
    if (keys[i].note == note) {
      std::copy(keys.begin() + i + 1, keys.begin() + count, keys.begin() + i);
      --count;
      return true;
    }
  return false;
}

double Gen::step_samples(double beats, double tempo, double sample_rate) {
  return std::max(beats * 60.0 / std::max(tempo, 1.0) * sample_rate, 1.0);
}

void Gen::set_step_length(double samples) {
  const double next = std::isfinite(samples) ? std::max(samples, 1.0) : L;
  if (running && std::fabs(next - L) > 1e-9) origin += (L - next) * double(counter);
  L = next;
}

uint64_t Gen::step_time(uint64_t n) const {
  const double swing = (n & 1) ? config.swing * L : 0.0;
  return sample_at(origin + double(n) * L + swing);
}

uint64_t Gen::align(uint64_t position) const {
  const double c = std::ceil(double(position) / L);
  return c > 0.0 ? uint64_t(c) : 0;
}

void Gen::key_on(uint8_t note, uint8_t velocity, uint64_t time, bool playing) {
  // A latched chord is replaced by the first key pressed after it was let go.
  if (config.latch() && (released || held.empty())) {
    active.clear();
    released = false;
  }
  held.add({note, velocity});
  active.add({note, velocity});
  if (running) return;
  running = true;
  prev_tie = prev_glide = false;
  arp_counter = 0;
  if (playing) {
    const double c = std::ceil((double(time) - 0.000001) / L);
    counter = c > 0.0 ? uint64_t(c) : 0;
    origin = 0.0;
  } else {
    origin = double(time);
    counter = 0;
  }
}

std::optional<uint8_t> Gen::key_off(uint8_t note) {
  const bool latch = config.latch();
  if (held.remove(note)) {
    if (latch) {
      if (held.empty()) released = true;
      return std::nullopt;
    }
  } else if (latch) {
    if (held.empty()) released = true;
    return std::nullopt;
  }
  if (!active.remove(note) || !active.empty()) return std::nullopt;
  return stop();
}

std::optional<uint8_t> Gen::stop() {
  present_step = -1;
  pending_off = false;
  stash.reset();
  held.clear();
  active.clear();
  released = running = false;
  const bool was = sounding;
  sounding = false;
  if (was) return sounding_note;
  return std::nullopt;
}

void Gen::reset() {
  stop();
  origin = 0.0;
  counter = arp_counter = 0;
  meter_start = 0;
  next_meter_start = kNoMeter;
  sounding_note = 0;
  pending_time = 0;
  prev_tie = prev_glide = false;
  random = kSeed;
}

void Gen::set_meter_starts(std::optional<double> start, std::optional<double> next) {
  auto steps = [&](double at) {
    const double s = std::round((at - origin) / L);
    return s >= 9.2e18 ? kNoMeter : s <= -9.2e18 ? -kNoMeter : int64_t(s);
  };
  meter_start = start && std::isfinite(*start) ? steps(*start) : 0;
  next_meter_start = next && std::isfinite(*next) ? steps(*next) : kNoMeter;
}

void Gen::transport_start(uint64_t position) {
  // Also when the origin is already 0: a chord begun at clock 0 counted its steps from the free
  // clock, not from the song, and would otherwise play every step up to the position at once.
  if (!running) return;
  origin = 0.0;
  counter = align(position);
}

void Gen::transport_stop(uint64_t clock) {
  if (!running) return;
  origin = double(clock);
  counter = 0;
}

std::optional<uint8_t> Gen::relocate(uint64_t position) {
  if (!running) return std::nullopt;
  pending_off = false;
  stash.reset();
  prev_tie = prev_glide = false;
  origin = 0.0;
  counter = align(position);
  const bool was = sounding;
  sounding = false;
  if (was) return sounding_note;
  return std::nullopt;
}

void Gen::schedule_off(uint64_t at) {
  pending_off = true;
  pending_time = at;
}

std::optional<GenEvent> Gen::pop_due(uint64_t until) {
  if (!running) return std::nullopt;
  if (stash) {
    const GenEvent e = *stash;
    stash.reset();
    return e;
  }
  for (;;) {
    const uint64_t K = step_time(counter);
    if (pending_off && pending_time < until && pending_time <= K) {
      pending_off = false;
      if (sounding) {
        sounding = false;
        return GenEvent{pending_time, GenEvent::kNoteOff, sounding_note, 0, false, false};
      }
      // A note-off whose note already ended is dropped; what is due after it is still answered.
    }
    if (K >= until) return std::nullopt;
    if (!config.seq_on) return arp_note(K);
    if (auto e = seq_step(K)) return e;
  }
}

std::optional<GenEvent> Gen::seq_step(uint64_t K) {
  const int64_t n = int64_t(counter);
  const int64_t b = n < next_meter_start ? std::min(meter_start, n) : next_meter_start;
  const int64_t len = config.length;
  const int64_t i = ((n - b) % len + len) % len;
  present_step = int32_t(i);
  ++counter;
  const Step& s = config.steps[size_t(i)];
  Key key{60, 100};
  if (!held.empty())
    key = held.keys[held.count - 1];
  else if (!active.empty())
    key = active.keys[active.count - 1];

  if (!s.on) {
    if (sounding && !prev_tie) {
      sounding = false;
      pending_off = false;  // its note has ended here
      prev_tie = false;
      return GenEvent{K, GenEvent::kNoteOff, sounding_note, 0, false, false};
    }
    prev_tie = false;
    return std::nullopt;  // nothing sounding, or a tied note sounding on: the next step decides
  }

  const uint8_t note = uint8_t(std::clamp(int(key.note) + int(s.note), 0, 127));
  const uint8_t velocity = s.accent ? 127 : std::min<uint8_t>(key.velocity, 100);
  const bool legato = sounding && (prev_tie || prev_glide);
  const bool glide_in = prev_glide;
  const bool cut = sounding && !legato;
  const uint8_t old = sounding_note;
  // A note-off still pending belongs to the note this step replaces or continues: the step
  // decides anew (so a tie or glide is not cut by the previous step's late note-off).
  pending_off = false;
  sounding = true;
  sounding_note = note;
  if (!(s.tie || s.glide)) schedule_off(K + sample_at(L * std::clamp(config.gate, 0.05, 1.0)));
  prev_tie = s.tie;
  prev_glide = s.glide;
  const GenEvent on{K, legato ? GenEvent::kLegatoOn : GenEvent::kNoteOn, note, velocity, s.accent,
                    legato && glide_in};
  if (cut) {
    stash = on;
    return GenEvent{K, GenEvent::kNoteOff, old, 0, false, false};
  }
  return on;
}

GenEvent Gen::arp_note(uint64_t K) {
  present_step = int32_t(counter % 16);
  ++counter;
  std::array<Key, 16> notes = active.keys;
  size_t n = active.count;
  if (n == 0) {  // no chord to play (cannot happen while running): a middle C rather than nothing
    notes[0] = {60, 100};
    n = 1;
  }
  // By pitch, equal notes in press order. An insertion sort: std::stable_sort may take a heap
  // buffer, and this runs on the audio thread.
  if (config.mode != 3)
    for (size_t i = 1; i < n; ++i)
      for (size_t j = i; j > 0 && notes[j].note < notes[j - 1].note; --j) std::swap(notes[j], notes[j - 1]);
  const uint64_t w = n;
  const uint64_t H = w * uint64_t(std::clamp(config.octaves, 1, 4));
  const uint64_t c = arp_counter++;
  uint64_t x = 0;
  switch (config.mode) {
    case 0: x = c % H; break;
    case 1: x = H - 1 - c % H; break;
    case 2:
      if (H > 1) {
        const uint64_t P = 2 * H - 2, y = c % P;
        x = y < H ? y : P - y;
      }
      break;
    case 3: x = c % H; break;
    default:
      random ^= random << 13;
      random ^= random >> 17;
      random ^= random << 5;
      x = random % H;
      break;
  }
  const Key k = notes[x % w];
  const uint8_t note = uint8_t(std::min<uint64_t>(k.note + 12 * (x / w), 127));
  const bool was = sounding;
  const uint8_t old = sounding_note;
  pending_off = false;
  sounding = true;
  sounding_note = note;
  if (config.gate >= 0.999) {
    // Legato: no note-off; a sounding note glides into the new one.
    return GenEvent{K, was ? GenEvent::kLegatoOn : GenEvent::kNoteOn, note, k.velocity, false, was};
  }
  schedule_off(K + sample_at(L * std::max(config.gate, 0.05)));
  const GenEvent on{K, GenEvent::kNoteOn, note, k.velocity, false, false};
  if (was) {
    stash = on;
    return GenEvent{K, GenEvent::kNoteOff, old, 0, false, false};
  }
  return on;
}

}  // namespace dsp::zorvik::seq
