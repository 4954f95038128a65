/*
 * Searches for the cheapest way to play a chord. voice() has choose_tones reduce the chord to at
 * most the wanted number of tones, then build() stacks them from each tone as the lowest and in
 * each of eight octaves, and score() rates every stack that is kept. The cheapest candidate inside
 * the range wins, and one outside it is used only when none fits. The bass is placed last, because
 * it depends on the winner's lowest note. All working data sits in fixed-size arrays, so the
 * limits on tone and note counts must hold.
 */
#include "engine/lumare/voicing.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace lumare::voicing {

namespace {

struct Pair {
  uint8_t offset;  // pitch class above the root
  uint8_t degree;
};

// The chosen tones: at most 8, each offset once.
struct ToneList {
  Pair p[8];
  int n = 0;
  bool has_offset(uint8_t off) const {
    for (int i = 0; i < n; ++i)
      if (p[i].offset == off) return true;
    return false;
  }
  // A full list or an offset already present is skipped silently, so the first degree given for an
  // offset stays, and the order of calls is an order of priority.
  void append(uint8_t off, uint8_t degree) {
    if (n < 8 && !has_offset(off)) p[n++] = Pair{off, degree};
  }
};

// Slots from n upward are uninitialised. push() does not check the bound; build() stays within it
// because choose_tones leaves at most 6 tones.
struct Candidate {
  int note[12];
  uint8_t degree[12];
  int n = 0;
};

int tone_count(const Chord& c) {
  // More than 8 tones is a broken invariant of the caller; release builds read only 8.
  assert(c.count <= 8);
  return c.count > 8 ? 8 : c.count;
}

ToneList choose_tones(const Chord& c, const VoiceCfg& cfg, int n) {
  const int count = tone_count(c);
  ToneList list;
  auto off = [&](int i) { return uint8_t(c.semitones[i] % 12); };
  // Two tones with an unaltered fifth become root and fifth whatever the style or the rootless
  // setting.
  if (count == 2 && ((c.degree[0] == 5 && c.alteration[0] == 0) || (c.degree[1] == 5 && c.alteration[1] == 0))) {
    list.append(0, 1);
    list.append(7, 5);
    return list;
  }
  const bool shell = cfg.style == Style::shell;
  const bool drop_third = c.has(11, 0) && c.has(3, 0);
  // The root may go only from chords of four or more tones, when a bass note, the rootless setting
  // or the shell style allows it, and never when the seventh is double flat.
  const bool retain_root = !(count >= 4 && (cfg.bass != 0 || cfg.rootless || shell) && !c.has(7, -2));
  for (int i = 0; i < count; ++i) {
    uint8_t d = c.degree[i];
    if ((d == 2 || d == 3 || d == 4) && !(d == 3 && drop_third)) list.append(off(i), d);
  }
  for (int i = 0; i < count; ++i)
    if (c.degree[i] == 6 || c.degree[i] == 7) list.append(off(i), c.degree[i]);
  if (!(shell && list.n >= 2))
    for (int i = 0; i < count; ++i)
      if (c.degree[i] == 5 && c.alteration[i] != 0) list.append(off(i), 5);
  int tensions = 0;
  // Highest tension first, so with few voices the 13 outlives the 9; shell style takes only one.
  for (uint8_t d : {uint8_t(13), uint8_t(11), uint8_t(9)})
    for (int i = 0; i < count; ++i) {
      if (c.degree[i] != d) continue;
      if (shell) {
        if (tensions >= 1) continue;
        ++tensions;
      }
      list.append(off(i), d);
    }
  // The plain fifth comes late because it is the most expendable tone: it fills up small chords,
  // thin lists or spare voices.
  if (count < 4 || list.n < 3 || (!shell && list.n < n))
    for (int i = 0; i < count; ++i)
      if (c.degree[i] == 5 && c.alteration[i] == 0) list.append(off(i), 5);
  if (list.n < 8 && !list.has_offset(0) && (list.n < 3 || retain_root)) {
    // When the list already fills the voices, the root replaces the tone in the last slot and
    // those behind it fall away: with n = 4 and five tones it lands in slot 3.
    int at = std::min(list.n, n - 1);
    list.p[at] = Pair{0, 1};
    list.n = at + 1;
  }
  // Must run before the sort: until then the tail holds the tones of lowest priority, afterwards
  // it would hold the highest offsets.
  if (list.n > n) list.n = n;
  // Stable insertion sort by offset (std::stable_sort may allocate a buffer).
  for (int i = 1; i < list.n; ++i)
    for (int j = i; j > 0 && list.p[j - 1].offset > list.p[j].offset; --j) std::swap(list.p[j - 1], list.p[j]);
  return list;
}

// Interval costs of the quartal stacking: fourths first, then tritones, thirds and fifths.
int quartal_cost(int interval) {
  switch (interval) {
    case 5: return 0;
    case 6: return 1;
    case 4: return 2;
    case 7: return 3;
    case 3: return 4;
    default: return interval + 5;
  }
}

void push(Candidate& c, int note, uint8_t degree) {
  c.note[c.n] = note;
  c.degree[c.n] = degree;
  ++c.n;
}

void raise(Candidate& c, int pos, int by) {
  if (pos >= 0 && pos < c.n) c.note[pos] += by;
}

Candidate build(const ToneList& list, const Chord& chord, Style style, int k, int octave) {
  const int m = list.n;
  const int root = chord.root % 12;
  Candidate c;
  // Octave 5 starts at MIDI 60, so offset 4 over root 0 gives note 64.
  int lowest = (list.p[k].offset + root) % 12 + 12 * octave;
  push(c, lowest, list.p[k].degree);
  if (style == Style::quartal) {
    bool used[8] = {};
    used[k] = true;
    int prev = k, note = lowest;
    for (int step = 1; step < m; ++step) {
      // Greedy choice: of the unused tones, the one whose interval above the last note costs
      // least. Offsets 0, 4, 10 from 4 in octave 5 give 64, then 70 (a tritone beats 8 semitones),
      // then 72.
      int best = -1, best_cost = 0, best_interval = 0;
      for (int j = 0; j < m; ++j) {
        if (used[j]) continue;
        int interval = (list.p[j].offset - list.p[prev].offset + 12) % 12;
        if (interval == 0) interval = 12;
        int cost = quartal_cost(interval);
        if (best < 0 || cost < best_cost) best = j, best_cost = cost, best_interval = interval;
      }
      used[best] = true;
      note += best_interval;
      push(c, note, list.p[best].degree);
      prev = best;
    }
  } else {
    int prev_off = list.p[k].offset, note = lowest;
    for (int step = 1; step < m; ++step) {
      // Walks the offsets cyclically, which is why they must be sorted. Offsets 0, 4, 7 starting
      // at 4 in octave 5 give 64, 67, 72.
      const Pair& next = list.p[(k + step) % m];
      int rise = (next.offset - prev_off + 12) % 12;
      if (rise == 0) rise = 12;  // every step rises by 1..12 semitones
      note += rise;
      push(c, note, next.degree);
      prev_off = next.offset;
    }
    // Only a chord that has exactly three tones and kept them all gets its lowest note doubled.
    const bool triad = tone_count(chord) == 3 && m == 3;
    switch (style) {
      case Style::open:
        // 60 64 67 becomes 60 76 67, and the doubling adds 72; the sort below puts them in order.
        if (m > 2) raise(c, 1, 12);
        if (m >= 5) raise(c, 3, 12);
        if (triad) push(c, c.note[0] + 12, c.degree[0]);
        break;
      case Style::spread:
        if (m > 1)
          for (int pos = 1; pos < m; pos += 2) raise(c, pos, 12);
        if (triad) push(c, c.note[0] + 12, c.degree[0]);
        break;
      case Style::drop2:
        // Lowers the second note from the top: 60 64 67 71 becomes 55 60 64 71.
        if (m >= 4) raise(c, m - 2, -12);
        break;
      case Style::drop3:
        if (m >= 4) raise(c, m - 3, -12);
        break;
      default:
        break;
    }
  }
  // Sorted ascending (the degrees travel along), clamped to MIDI, duplicates dropped.
  for (int i = 1; i < c.n; ++i)
    for (int j = i; j > 0 && c.note[j - 1] > c.note[j]; --j) {
      std::swap(c.note[j - 1], c.note[j]);
      std::swap(c.degree[j - 1], c.degree[j]);
    }
  Candidate out;
  for (int i = 0; i < c.n; ++i) {
    int v = std::clamp(c.note[i], 0, 127);
    // Notes clamped to the same limit collapse into one, which keeps the degree of the first.
    if (out.n > 0 && out.note[out.n - 1] == v) continue;
    if (out.n < 12) push(out, v, c.degree[i]);
  }
  return out;
}

bool top_fits(uint8_t top, uint8_t degree) {
  switch (top) {
    case 3: return degree == 2 || degree == 3 || degree == 4;
    case 7: return degree == 7 || degree == 6;
    case 9: return degree >= 9 || degree == 6;
    case 1:
    case 5: return degree == top;
    // An unlisted wish fits no degree, so it costs every candidate the same and does not sway the
    // choice.
    default: return false;
  }
}

float score(const Candidate& c, const VoiceCfg& cfg, std::span<const uint8_t> prev) {
  float mean = 0.0f;
  for (int i = 0; i < c.n; ++i) mean += float(c.note[i]);
  // Needs at least one note; voice() discards empty candidates before scoring.
  mean /= float(c.n);
  const float reg = float(cfg.register_);
  float cost;
  if (!cfg.lead || prev.empty()) {
    cost = std::fabs(mean - reg) * 1.5f;
  } else {
    float movement = 0.0f;
    if (prev.size() == size_t(c.n)) {
      // With equal counts the notes are paired by position, which relies on both lists being
      // ascending.
      for (int i = 0; i < c.n; ++i) movement += float(std::abs(c.note[i] - int(prev[size_t(i)])));
    } else {
      float there = 0.0f, back = 0.0f;
      for (int i = 0; i < c.n; ++i) {
        int best = 1 << 30;
        for (uint8_t p : prev) best = std::min(best, std::abs(c.note[i] - int(p)));
        there += float(best);
      }
      for (uint8_t p : prev) {
        int best = 1 << 30;
        for (int i = 0; i < c.n; ++i) best = std::min(best, std::abs(c.note[i] - int(p)));
        back += float(best);
      }
      // Averages both directions so that an added or missing note counts: 60 64 67 after 60 64 67
      // 71 gives 0 one way and 4 back, so 2.
      movement = (there + back) * 0.5f;
    }
    // The register still pulls a little here, which keeps a chain of smooth moves from drifting
    // away.
    cost = movement + std::fabs(mean - reg) * 0.35f;
  }
  for (int i = 1; i < c.n; ++i) {
    int a = c.note[i - 1], d = c.note[i] - a;
    // Close intervals cost more the lower they lie, and the semitone charge comes on top: 53 with
    // 54 costs 3 + 1.
    if (d <= 4 && a <= 54) {
      cost += 3.0f;
    } else if (d <= 2 && a <= 59) {
      cost += 2.0f;
    }
    if (d == 1 && a <= 65) cost += 1.0f;
  }
  if (cfg.top != 0 && !top_fits(cfg.top, c.degree[c.n - 1])) cost += 14.0f;
  return cost;
}

}  // namespace

bool Chord::has(uint8_t d, int8_t alt) const {
  const int n = tone_count(*this);
  for (int i = 0; i < n; ++i)
    if (degree[i] == d && alteration[i] == alt) return true;
  return false;
}

std::span<const uint8_t> Notes::as_slice() const {
  // A count above 12 is a broken invariant of the caller; release builds read only 12.
  assert(count <= 12);
  // The span points into this object, so it must not outlive it.
  return std::span<const uint8_t>(notes, count > 12 ? 12 : count);
}

Notes Voiced::all() const {
  Notes out;
  if (bass != 0) out.notes[out.count++] = bass;
  for (uint8_t v : notes.as_slice()) {
    // A bass plus twelve upper notes would be thirteen; the last upper note is then left out.
    if (out.count >= 12) break;
    bool present = false;
    for (int i = 0; i < out.count; ++i) present = present || out.notes[i] == v;
    if (!present) out.notes[out.count++] = v;
  }
  std::sort(out.notes, out.notes + out.count);
  return out;
}

Voiced voice(const Chord& chord, const VoiceCfg& cfg, const Voiced& previous) {
  const int n = std::clamp(int(cfg.voices), 2, 6);
  const ToneList list = choose_tones(chord, cfg, n);
  // Widens a range narrower than 6 semitones on both sides, each from the configured values:
  // 60..62 becomes 56..66.
  const int lo = std::min(int(cfg.range_lo), std::max(int(cfg.range_hi) - 6, 0));
  const int hi = std::max(int(cfg.range_hi), int(cfg.range_lo) + 6);
  const std::span<const uint8_t> prev = previous.notes.as_slice();

  Candidate best_in, best_out;
  float cost_in = 0.0f, cost_out = 0.0f;
  bool have_in = false, have_out = false;
  for (int k = 0; k < list.n; ++k)
    for (int octave = 1; octave <= 8; ++octave) {
      Candidate c = build(list, chord, cfg.style, k, octave);
      if (c.n == 0 || c.note[0] > 110 || c.note[c.n - 1] < 30) continue;
      float cost = score(c, cfg, prev);
      const bool in_range = lo <= c.note[0] && c.note[c.n - 1] <= hi;
      if (in_range) {
        if (!have_in || cost < cost_in) best_in = c, cost_in = cost, have_in = true;
      } else {
        // Ten points per semitone outside the range, so the fallback is usually the stack that
        // strays least.
        cost += 10.0f * float(std::max(0, c.note[c.n - 1] - hi) + std::max(0, lo - c.note[0]));
        if (!have_out || cost < cost_out) best_out = c, cost_out = cost, have_out = true;
      }
    }
  Voiced out;
  if (!have_in && !have_out) return out;
  const Candidate& win = have_in ? best_in : best_out;
  for (int i = 0; i < win.n; ++i) out.notes.notes[i] = uint8_t(win.note[i]);
  out.notes.count = uint8_t(win.n);

  const int lowest = win.note[0];
  const int bass_pc = chord.bass % 12;
  if (cfg.bass == 1 || cfg.bass == 2) {
    int t = std::min(lowest, 57) - 12 * int(cfg.bass) + 7;
    // The highest note of the bass pitch class at or below t; the extra + 12 keeps the remainder
    // positive. With lowest 64, bass 1 and pitch class 0, t is 52 and b is 48.
    int b = t - int((t - bass_pc) % 12 + 12) % 12;
    while (b < 28) b += 12;
    // Lifting a very low bass can push it into the upper voices: with lowest 30 and pitch class 0,
    // 24 becomes 36 and returns to 24.
    if (b >= lowest) b -= 12;
    out.bass = uint8_t(std::clamp(b, 0, 127));
  } else if (cfg.bass == 0 && chord.slash && lowest % 12 != bass_pc) {
    // Without a separate bass, a slash chord gets its bass as an extra lowest upper voice, just
    // under the stack: lowest 60 with pitch class 4 gives 52. It ignores the range and the wanted
    // voice count.
    int t = lowest - 1;
    int b = std::clamp(t - int((t - bass_pc) % 12 + 12) % 12, 0, 127);
    Notes& u = out.notes;
    int keep = u.count < 12 ? u.count : 11;
    // Shifts from the top down so that no note is overwritten before it is copied.
    for (int i = keep; i > 0; --i) u.notes[i] = u.notes[i - 1];
    u.notes[0] = uint8_t(b);
    u.count = uint8_t(keep + 1);
  }
  return out;
}

}  // namespace lumare::voicing
