/*
 * Renders a table of notes into one buffer of plucked-string sound. built_in picks the rows, then
 * has string_note synthesize each note from a burst made by pluck, levels the note and mixes it in
 * at a running start position. Once the rows are laid down, the whole buffer goes through the
 * pickup filters and is scaled to its final loudness. One noise generator with a fixed start state
 * serves all notes in turn, so equal arguments repeat the same phrase, while adding or moving a
 * row changes the noise of the notes after it.
 */
#include "engine/kavori/excite/phrase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/kavori/excite/loudness.h"

namespace kavori::excite {
namespace {

// One segment of the phrase: its notes sound together, each starting strum_ms after the one
// before. A mute of 0 lets the strings ring; 1 is the strongest damping in the tables.
struct Row {
  std::vector<int> notes;  // strum order; the first names the segment's pitch
  float seconds;
  float mute;
  float strum_ms;
};

const std::vector<Row>& guitar_rows() {
  static const std::vector<Row> rows = {
      {{40}, 0.28f, 1.0f, 0},
      {{40}, 0.28f, 1.0f, 0},
      {{40, 47}, 0.3f, 0.9f, 0},
      {{43, 50}, 0.3f, 0.9f, 0},
      {{40, 47, 52}, 1.0f, 0, 6},
      {{45, 52, 57}, 1.0f, 0, 6},
      {{43, 50, 55}, 0.8f, 0, 6},
      {{45}, 0.3f, 0.95f, 0},
      {{47, 54}, 0.3f, 0.9f, 0},
      {{40, 47, 52, 56, 59, 64}, 1.3f, 0, 14},
      {{45, 52, 57, 60, 64}, 1.2f, 0, 14},
      {{50, 57, 62, 66}, 1.2f, 0, 14},
      {{52}, 0.6f, 0, 0},
      {{57}, 0.6f, 0, 0},
      {{62}, 0.7f, 0, 0},
      {{59, 64}, 0.8f, 0, 4},
      {{67}, 0.7f, 0, 0},
      {{71}, 0.7f, 0, 0},
      {{76}, 0.8f, 0, 0},
      {{81}, 0.8f, 0, 0},
  };
  return rows;
}

const std::vector<Row>& bass_rows() {
  static const std::vector<Row> rows = {
      {{28}, 0.7f, 0, 0}, {{28}, 0.3f, 0.8f, 0}, {{31}, 0.6f, 0, 0}, {{33}, 0.7f, 0, 0},
      {{33}, 0.3f, 0.8f, 0}, {{35}, 0.5f, 0, 0}, {{36}, 0.7f, 0, 0}, {{38}, 0.6f, 0, 0},
      {{40}, 0.7f, 0, 0}, {{40}, 0.3f, 0.7f, 0}, {{43}, 0.6f, 0, 0}, {{45}, 0.6f, 0, 0},
      {{47}, 0.5f, 0, 0}, {{50}, 0.6f, 0, 0}, {{52}, 0.6f, 0, 0}, {{55}, 0.6f, 0, 0},
  };
  return rows;
}

struct Instrument {
  float burst_hz, decay_s, pickup_pos;
};
constexpr Instrument kGuitar{3000.0f, 3.5f, 0.21f};
constexpr Instrument kBass{1800.0f, 5.0f, 0.17f};
constexpr std::array<float, 4> kAccents = {1.0f, 0.8f, 0.9f, 0.7f};
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Equal temperament around note 69 at 440 Hz: note 40 is 29 semitones below, about 82.4 Hz.
float midi_hz(int p) { return 440.0f * std::exp2(float(p - 69) / 12.0f); }

// One plucked string of `n` samples: the burst excites a damped, tuned delay loop, heard through
// a pickup `Q` samples along it.
std::vector<float> string_note(float f, float rate, float mute, const Instrument& ins, size_t n, Noise& noise) {
  const float e = rate / f;
  const float k1 = 1.0f - std::exp(-kTwoPi * 1.6f * f / rate);
  // Muting darkens the burst: at mute 1 the guitar's 3000 Hz cutoff falls to 1200 Hz.
  const float k2 = 1.0f - std::exp(-kTwoPi * ins.burst_hz * (1.0f - 0.6f * mute) / rate);
  std::vector<float> burst = pluck(e, k1, k2, noise);
  const size_t h = burst.size() / 2;
  const size_t pick = size_t(0.13f * e);
  // Subtracts a copy delayed by 13% of the period. Running from the end down means burst[i - pick]
  // still holds its unaltered value when it is read.
  if (pick >= 1)
    for (size_t i = h; i-- > pick;) burst[i] -= burst[i - pick];

  const size_t g_len = size_t(std::ceil(e)) + 4;
  std::vector<float> line(g_len, 0.0f);
  const float d = std::min(0.5f * mute + 0.18f, 0.8f);
  const float r = e - 0.5f - 0.5f * d / std::max(1.0f - d, 0.2f);
  // The loop delay is split into whole samples and a fraction, because the line can be read only
  // at whole positions; phi blends the two neighbours.
  const size_t k = size_t(std::floor(r));
  const float phi = r - float(k);
  const float c = std::clamp(std::pow(110.0f / f, 0.25f), 0.5f, 1.6f);
  const float t = ins.decay_s * (1.0f - 0.93f * mute) * c;
  // Loss per trip round the loop: t seconds hold rate * t / e trips, which together multiply to
  // 10^-3, or -60 dB. The smoothing by d takes away more at high frequencies.
  const float gain = std::pow(10.0f, -3.0f * e / (rate * t));
  // The cap is g_len - 1, the furthest back the line can reach.
  const size_t q = std::min(size_t(std::floor(ins.pickup_pos * e)), size_t(std::ceil(e)) + 3);
  // Adding g_len twice keeps the unsigned subtraction from wrapping below zero.
  auto at = [&](size_t w, size_t back) { return line[(w + g_len * 2 - back % g_len) % g_len]; };

  std::vector<float> out(n);
  float z = 0.0f;
  size_t w = 0;
  for (size_t j = 0; j < n; ++j) {
    const float v = (1.0f - phi) * at(w, k) + phi * at(w, k + 1);
    z = d * z + (1.0f - d) * v;
    const float y = gain * z + (j < burst.size() ? burst[j] : 0.0f);
    // Stored before the pickup read below, so that a distance q of 0 would read this very sample.
    line[w] = y;
    out[j] = y - at(w, q);
    w = (w + 1) % g_len;
  }
  return out;
}

}  // namespace

std::vector<float> pluck(float period, float k1, float k2, Noise& noise) {
  const size_t h = size_t(std::floor(period));
  std::vector<float> burst(2 * h);
  const float scale = std::sqrt(period / 40.0f);
  float x1 = 0.0f, x2 = 0.0f;
  for (size_t i = 0; i < 2 * h; ++i) {
    // Zeros in the second half let the low-passes ring out instead of cutting the burst off.
    const float v = i < h ? noise.next() : 0.0f;
    x1 += k1 * (v - x1);
    x2 += k2 * (x1 - x2);
    burst[i] = x2 * scale;
  }
  return burst;
}

void pickup(std::span<float> samples, bool bass, float rate) {
  dsp::Biquad lp, hp;
  lp.set(dsp::FilterKind::LowPass, rate, bass ? 2600.0f : 3800.0f, bass ? 1.0f : 1.5f, 0.0f);
  hp.set(dsp::FilterKind::HighPass, rate, 25.0f, 0.707f, 0.0f);
  // The filters are new on each call, so the phrase must pass through whole, not in pieces.
  for (float& v : samples) v = hp.tick(lp.tick(v));
}

Phrase built_in(bool bass, std::optional<std::pair<float, float>> range, float rate) {
  const std::vector<Row>& table = bass ? bass_rows() : guitar_rows();
  const Instrument& ins = bass ? kBass : kGuitar;
  std::vector<const Row*> used;
  if (range) {
    for (const Row& row : table) {
      const float f = midi_hz(row.notes.front());
      if (f >= 0.6f * range->first && f <= 1.7f * range->second) used.push_back(&row);
    }
  }
  // Without a range the list is still empty here, so this test also selects the full table.
  if (used.size() < 8) {
    used.clear();
    for (const Row& row : table) used.push_back(&row);
  }

  float seconds = 0.0f;
  for (const Row* row : used) seconds += row->seconds + 0.04f;
  Phrase phrase;
  phrase.samples.assign(size_t(std::floor(rate * seconds)) + 64, 0.0f);
  std::vector<float>& buf = phrase.samples;
  Noise noise;
  size_t s = 0;
  const size_t fade_len = size_t(std::floor(0.02f * rate));
  for (size_t k = 0; k < used.size(); ++k) {
    const Row& row = *used[k];
    // Accents follow the position among the rows in use. Dividing by the square root of the note
    // count holds a chord's power near that of one note: four notes each get half the level.
    const float level = 0.1f * kAccents[k % 4] / std::sqrt(float(row.notes.size()));
    for (size_t m = 0; m < row.notes.size(); ++m) {
      const float f = midi_hz(row.notes[m]);
      const float delay = row.strum_ms * 0.001f * float(m);
      const size_t start = s + size_t(std::floor(rate * delay));
      if (start >= buf.size()) continue;
      // A late string is shortened by its delay, so all notes of a row end together: at 14 ms the
      // sixth starts 70 ms in and lasts 70 ms less.
      const size_t n = std::min(size_t(std::floor(rate * (row.seconds - delay))), buf.size() - start);
      const std::vector<float> out = string_note(f, rate, row.mute, ins, n, noise);
      // Level is taken from the first 0.1 s, the attack, so long and short notes match. The
      // minimum of 1 avoids a division by zero when n is 0.
      const size_t head = std::max<size_t>(std::min(n, size_t(std::floor(0.1f * rate))), 1);
      double sq = 0.0;
      for (size_t j = 0; j < std::min(head, out.size()); ++j) sq += double(out[j]) * out[j];
      const float rms = float(std::sqrt(sq / double(head)));
      const float g = level / std::max(rms, 1e-9f);
      for (size_t j = 0; j < n; ++j) buf[start + j] += out[j] * g;
      phrase.segments.push_back({start, n, f});
    }
    const size_t len = size_t(std::floor(rate * row.seconds));
    const size_t fade = std::min(fade_len, len);
    // Runs backwards from the segment's last sample, which becomes 0. It must follow the mixing of
    // all the row's notes, since it scales the buffer in place.
    for (size_t j = 0; j < fade; ++j) {
      const size_t at = s + len - 1 - j;
      if (at < buf.size()) buf[at] *= float(j) / float(fade_len);
    }
    s += len + size_t(std::floor(0.04f * rate));
  }
  // Filtering changes the loudness, so the gain is measured after it.
  pickup(buf, bass, rate);
  const float gain = std::pow(10.0f, (-24.0f - active_rms_db(buf)) / 20.0f);
  for (float& v : buf) v *= gain;
  return phrase;
}

}  // namespace kavori::excite
