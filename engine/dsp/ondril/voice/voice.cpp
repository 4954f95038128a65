/*
 * Plays one note as a run of short chunks. A note start resets the generators, filters and gains,
 * then each render call fills the source values, turns them into row offsets, and only then reads
 * the pitch, oscillator and filter rows through value(). Sound sources write into three buses
 * tracked by a bit mask, the filters work on those buses, and the amp adds the mix to the caller's
 * buffers. Phases, gains and random states carry over from chunk to chunk, so the joins stay
 * smooth.
 */
#include "engine/dsp/ondril/voice/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/ondril/voice/rows.h"

namespace dsp::ondril::voice {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kSqrt2 = 1.41421356237309504880f;
constexpr float kTwoPi = 6.28318530717958647692f;

inline bool on(float v) { return v > 0.5f; }
// A choice value, rounded half away from zero and never below 0.
inline uint32_t choice(float v) { return v > 0.0f ? uint32_t(std::lround(v)) : 0u; }
inline float unit01(uint32_t x) { return float(x >> 8) * (1.0f / 16777216.0f); }
inline float midi_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

// Left and right gains of a level and a pan (-1..1) at equal power.
inline std::array<float, 2> pan_gains(float level, float pan) {
  // Pan -1 gives angle 0, so only the left sounds; the centre gives pi / 4, where sqrt 2 cancels
  // and both sides get the plain level.
  const float th = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * kPi / 4.0f;
  return {level * kSqrt2 * std::cos(th), level * kSqrt2 * std::sin(th)};
}

// Adds a stereo chunk, its gains ramped from `prev` to `now`, into the buses of a route (into
// silence, 0 + x, where a bus is not yet `written`, which is then marked).
void add_routed(Buses& buses, uint32_t& written, uint32_t route, const float* l, const float* r,
                std::array<float, 2> prev, std::array<float, 2> now, uint32_t n) {
  const float* const t = ramp(n);
  auto add = [&](uint32_t idx) {
    StereoBus& b = buses[idx];
    if (written & (1u << idx)) {
      for (uint32_t i = 0; i < n; ++i) {
        b.l[i] += l[i] * (prev[0] + (now[0] - prev[0]) * t[i]);
        b.r[i] += r[i] * (prev[1] + (now[1] - prev[1]) * t[i]);
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        b.l[i] = 0.0f + l[i] * (prev[0] + (now[0] - prev[0]) * t[i]);
        b.r[i] = 0.0f + r[i] * (prev[1] + (now[1] - prev[1]) * t[i]);
      }
      written |= 1u << idx;
    }
  };
  // Route 2 feeds both filter buses, and 3 or more goes to bus 2, which bypasses them.
  if (route == 0 || route == 2) add(0);
  if (route == 1 || route == 2) add(1);
  if (route >= 3) add(2);
}

// out[i] += g (A b1 + B b0 + b2), the gain g ramped from `prev` to `gain` over the n frames.
void add_amp(float* __restrict out, const float* __restrict b0, const float* __restrict b1,
             const float* __restrict b2, float prev, float gain, float A, float B, uint32_t n) {
  // A gain of -0 has to take the loop below, where adding +0 turns it into +0 and can change the
  // sign of a zero product.
  if (gain == prev && !std::signbit(prev)) {  // a gain that holds: prev + 0 is prev itself
    for (uint32_t i = 0; i < n; ++i) out[i] += prev * (A * b1[i] + B * b0[i] + b2[i]);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // i + 1 makes the last frame reach `gain`, where the next chunk's ramp begins; with n = 64 the
    // first frame moves 1/64 of the way.
    const float g = prev + (gain - prev) * float(i + 1) / float(n);
    out[i] += g * (A * b1[i] + B * b0[i] + b2[i]);
  }
}

// Silence for a bus no source wrote this chunk.
constexpr std::array<float, kChunk> kSilence{};

inline uint32_t rotr(uint32_t x, uint32_t k) { return (x >> k) | (x << (32 - k)); }

}  // namespace

Voice::Voice() {
  for (Lfo& l : lfos) l.seed = 0x12345678u;
}

// Times and sustain pass through value(), so slots can move them, while the curves are read as
// set. render() calls this before it rebuilds the offsets, so the envelopes follow the previous
// chunk's modulation.
EnvSettings Voice::env_p(const Shared& sh, uint32_t e) const {
  using namespace rows;
  EnvSettings s;
  s.attack_ms = value(sh, env_row(e, env::attack));
  s.hold_ms = value(sh, env_row(e, env::hold));
  s.decay_ms = value(sh, env_row(e, env::decay));
  s.sustain = value(sh, env_row(e, env::sustain));
  s.release_ms = value(sh, env_row(e, env::release));
  s.attack_curve = sh.set[env_row(e, env::attack_curve)];
  s.decay_curve = sh.set[env_row(e, env::decay_curve)];
  s.release_curve = sh.set[env_row(e, env::release_curve)];
  return s;
}

void Voice::reset_lfo(const Shared& sh, uint32_t n) { lfos[n].reset(sh.lfo[n], seed); }

float Voice::hz_of(uint32_t k, float note) {
  const uint32_t key = std::bit_cast<uint32_t>(note);
  // Key 0 is also the bit pattern of note 0.0, so the separate flag tells an entry never filled
  // from a real one.
  if (!hz_known[k] || hz_key[k] != key) {
    hz[k] = midi_hz(note);
    hz_key[k] = key;
    hz_known[k] = true;
  }
  return hz[k];
}

void Voice::start(const Shared& sh, uint8_t note_, uint8_t channel_, float velocity_, uint64_t stamp_,
                  uint32_t seed_, float from_pitch) {
  using namespace rows;
  state = Held;
  note = note_;
  channel = channel_;
  velocity = velocity_;
  stamp = stamp_;
  target = float(note_);
  pitch = from_pitch;
  const float glide = sh.effective[glide_ms];
  // Covers any interval in the same glide time: 12 semitones in 120 ms is 0.1 per ms. A rate of 0
  // makes the first render jump to the target.
  glide_rate = glide > 0.5f ? std::fabs(float(note_) - from_pitch) / glide : 0.0f;
  // The low bit is forced on because a xorshift generator never leaves zero.
  seed = xorshift(seed_ | 1u);
  random = bipolar(seed);
  for (uint32_t n = 0; n < 4; ++n) reset_lfo(sh, n);
  for (Env& e : envs) e.start_note();
  for (uint32_t k = 0; k < 3; ++k) {
    std::array<uint32_t, kMaxUnison> phases{};
    const float base = sh.effective[osc_row(k, osc::phase)], spread = sh.effective[osc_row(k, osc::phase_rand)];
    // Draws for all kMaxUnison copies whatever the unison setting or the oscillator's switch, so
    // those rows do not shift the random numbers that follow.
    for (uint32_t i = 0; i < kMaxUnison; ++i) {
      seed = xorshift(seed);
      float p = base + spread * unit01(seed);
      p -= std::floor(p);
      phases[i] = uint32_t(double(p) * 4294967296.0);
    }
    oscs[k].start(phases);
  }
  sub_phase = 0;
  sub_step = 0;
  digital_phase = 0.0f;
  seed = xorshift(seed);
  noise_seeds[0] = seed | 1u;
  // Clearing the low bit and then flipping it with an odd constant leaves this seed odd, like the
  // first, so neither noise channel can start at zero.
  noise_seeds[1] = (rotr(seed * 0x9E3779B9u, 19) & ~1u) ^ 0x5BD1E995u;
  pink = {};
  brown = {};
  digital_held = {};
  colour = {};
  sub_gains = {};
  noise_gains = {};
  filter1.reset();
  filter2.reset();
  // Clears just the rows listed in `touched`, which works only while each row with an offset is
  // listed there.
  for (uint64_t i = 0; i < touched_count; ++i) offsets[touched[i]] = 0.0f;
  touched_count = 0;
  sources = {};
  amp_gain = 0.0f;
  fade = 1.0f;
  // Tells render() to ramp the amp up from 0 and to use the first sub and noise gains at once,
  // without a ramp.
  fresh = true;
}

// Oscillator phases, filters and noise state run on, so the tone has no break. Without a
// retrigger, a held voice keeps its old velocity too.
void Voice::slide(const Shared& sh, uint8_t note_, float velocity_, bool retrigger, uint64_t stamp_) {
  using namespace rows;
  note = note_;
  stamp = stamp_;
  target = float(note_);
  const float glide = sh.effective[glide_ms];
  if (glide > 0.5f) {
    glide_rate = std::fabs(float(note_) - pitch) / glide;
  } else {
    glide_rate = 0.0f;
    pitch = target;
  }
  if (retrigger || state != Held) {
    velocity = velocity_;
    // A stolen voice brought back plays again at full level instead of fading out held.
    if (state == Stolen) fade = 1.0f;
    state = Held;
    for (Env& e : envs) e.retrigger();
    for (uint32_t n = 0; n < 4; ++n)
      if (on(sh.set[lfo_row(n, lfo::retrig)])) reset_lfo(sh, n);
  }
}

void Voice::release() {
  state = Released;
  for (Env& e : envs)
    if (e.stage != Env::Off && e.stage != Env::Release) e.release();
}

void Voice::free_voice() {
  state = Free;
  envs = {};
  amp_gain = 0.0f;
}

void Voice::render(const Shared& sh, float* left, uint32_t left_frames, float* right, uint32_t right_frames) {
  using namespace rows;
  const uint32_t n = std::min({left_frames, right_frames, kChunk});
  if (n == 0 || state == Free) return;
  const float sr = sh.sample_rate;
  const float dt = float(n) * 1000.0f / sr;

  // Envelopes: env1 always, the others when a slot reads them.
  for (uint32_t e = 0; e < 4; ++e)
    if (e == 0 || sh.env_used[e]) sources[SrcEnv1 + e] = Env::advance(envs[e], env_p(sh, e), dt);

  // Note LFOs run their own copy when per note, else take the shared value.
  for (uint32_t l = 0; l < 4; ++l) {
    if (!on(sh.set[lfo_row(l, lfo::poly)])) {
      sources[SrcLfo1 + l] = sh.lfo_values[l];
      continue;
    }
    if (!sh.lfo_used[l]) continue;
    const LfoSettings& s = sh.lfo[l];
    float rate = s.rate;
    const uint32_t rate_row = lfo_row(l, lfo::rate);
    // The offset is still the previous chunk's, because this chunk's offsets need the LFO values
    // first. A synced rate ignores it.
    if (sh.set[lfo_row(l, lfo::sync)] < 0.5f && offsets[rate_row] != 0.0f) rate = value(sh, rate_row);
    Lfo& o = lfos[l];
    o.phase += dt * rate / 1000.0f;
    if (o.phase >= 1.0f) {
      o.phase -= std::trunc(o.phase);
      o.step_random();
    }
    o.elapsed += dt;
    const float fade_in = s.fade > 0.5f ? std::min(o.elapsed / s.fade, 1.0f) : 1.0f;
    o.value = Lfo::shape_at(o, s, sh.set.data() + lfo_row(l, lfo::s1), 16, o.phase) * fade_in;
    sources[SrcLfo1 + l] = o.value;
  }

  // The other sources.
  sources[SrcVelocity] = velocity;
  // Note 60 is 0, note 90 is 0.5, and notes 0 and 120 are the ends. This chunk's glide step is not
  // yet in the pitch.
  sources[SrcKeytrack] = std::clamp((pitch - 60.0f) / 60.0f, -1.0f, 1.0f);
  sources[SrcAftertouch] = sh.aftertouch;
  sources[SrcModwheel] = sh.modwheel;
  sources[SrcPitchbend] = sh.bend;
  sources[SrcRandom] = random;
  for (uint32_t m = 0; m < 4; ++m) sources[SrcMacro1 + m] = sh.macros[m];
  sources[SrcChaos] = sh.chaos;
  sources[SrcFollower] = sh.follower;
  // Masked to index the 16-entry controller arrays. Channel 0 takes the shared aftertouch and gets
  // no channel bend.
  const uint32_t ch = channel & 15u;
  sources[SrcNotePressure] = ch == 0 ? sh.aftertouch : sh.channel_pressure[ch];
  sources[SrcNoteSlide] = sh.channel_slide[ch];

  // Per-note modulation: this chunk's offsets from this chunk's sources.
  for (uint64_t i = 0; i < touched_count; ++i) offsets[touched[i]] = 0.0f;
  touched_count = 0;
  for (uint32_t i = 0; i < sh.note_slot_count; ++i) {
    const Slot& s = sh.note_slots[i];
    // The result is in normalised units: amount 0.5, source 0.8 and a via of 0.5 add 0.2 to the
    // row's 0..1 position.
    float c = s.amount * sources[s.source % kSources];
    if (s.via != 0) c *= sources[s.via % kSources];
    // Slots on one row share an entry unless they cancel: after 0.25 and -0.25 a third slot lists
    // the row again, which merely clears it twice.
    if (offsets[s.dest] == 0.0f && touched_count < touched.size()) touched[touched_count++] = s.dest;
    offsets[s.dest] += c;
  }

  // Glide and the note pitch.
  if (pitch != target) {
    const float step = dt * glide_rate, dist = std::fabs(target - pitch);
    if (glide_rate > 0.0f && step < dist) pitch += target > pitch ? step : -step;
    else pitch = target;
  }
  // Bend and tuning go into P and not into `pitch`, so glide, key tracking and the noise clock do
  // not see them.
  float P = pitch + value(sh, rows::pitch) + value(sh, rows::fine) / 100.0f + sh.bend * sh.set[bend_range];
  if (ch != 0) P += sh.channel_bend[ch] * sh.set[mpe_bend_range];
  std::array<float, 4> freq{};
  for (uint32_t k = 0; k < 3; ++k)
    freq[k] = hz_of(k, P + value(sh, osc_row(k, osc::semi)) + 12.0f * sh.set[osc_row(k, osc::octave)] +
                           value(sh, osc_row(k, osc::fine)) / 100.0f);
  freq[3] = hz_of(3, P + 12.0f * sh.set[sub_octave]);

  // Modulator signals for the fm and ring warps, before any oscillator renders.
  std::array<std::array<float, kChunk>, 4> mods;
  const bool sub_is_on = on(sh.set[sub_on]);
  // Read even with the sub switched off, so the shared block must hold a sub table with at least
  // one frame, or frames - 1 wraps.
  const tables::Table& sub_t = *sh.sub_table;
  const uint32_t sub_frame = std::min(choice(sh.set[sub_shape]), sub_t.frames - 1);
  for (uint32_t k = 0; k < 3; ++k) {
    // Each oscillator's modulator signal has its own phase, so any oscillator can warp by any
    // other whatever the render order, even by one that is switched off.
    if (!sh.warp_used[k]) continue;
    const tables::Table& t = *sh.tables[k];
    oscs[k].mod_phase = modulator_signal(t, nearest_frame(t, value(sh, osc_row(k, osc::pos))), freq[k], sr,
                                         oscs[k].mod_phase, n, mods[k].data());
  }
  if (sh.warp_used[3]) {
    const uint32_t after = modulator_signal(sub_t, sub_frame, freq[3], sr, sub_phase, n, mods[3].data());
    if (!sub_is_on) {  // switched off it still runs, so switching on continues from there
      sub_phase = after;
      sub_step = phase_step(freq[3], sr);
    }
  }

  // The buses hold frames only once a source wrote them (bit 1 << bus of `written`).
  Buses buses;
  uint32_t written = 0;
  // A filter that is on runs even when no source fed its bus, so the bus needs real zeros first.
  auto clear = [&](uint32_t b) {
    if (written & (1u << b)) return;
    std::fill_n(buses[b].l.data(), n, 0.0f);
    std::fill_n(buses[b].r.data(), n, 0.0f);
    written |= 1u << b;
  };
  for (uint32_t k = 0; k < 3; ++k) {
    if (sh.set[osc_row(k, osc::on)] < 0.5f) continue;
    OscParams p;
    p.freq = freq[k];
    p.pos = value(sh, osc_row(k, osc::pos));
    p.unison = choice(sh.set[osc_row(k, osc::unison)]);
    p.detune = value(sh, osc_row(k, osc::detune));
    p.blend = value(sh, osc_row(k, osc::blend));
    p.width = value(sh, osc_row(k, osc::width));
    p.warp = choice(sh.set[osc_row(k, osc::warp)]);
    p.warp_amt = value(sh, osc_row(k, osc::warp_amt));
    const uint32_t src = std::min(choice(sh.set[osc_row(k, osc::warp_src)]), 3u);
    p.mod_freq = freq[src];
    // A warp that reads a source the compile did not mark (a fractional mode value) reads silence.
    if ((p.warp == Fm || p.warp == Ring) && !sh.warp_used[src]) std::fill_n(mods[src].data(), n, 0.0f);
    p.level = value(sh, osc_row(k, osc::level));
    p.pan = value(sh, osc_row(k, osc::pan));
    p.route = choice(sh.set[osc_row(k, osc::route)]);
    render_osc(oscs[k], p, *sh.tables[k], mods[src].data(), n, sr, buses, written);
  }

  // Sub: one plain frame of the basic table, its step ramped like a unison copy's.
  if (sub_is_on) {
    const uint32_t step = phase_step(freq[3], sr);
    const uint32_t prev = fresh ? step : sub_step;
    // Signed 64-bit, so a falling pitch gives a negative slope: from 1640 to 1000 over 64 frames
    // is -10 per frame, and the last frame adds 1000.
    const int64_t d = (int64_t(step) - int64_t(prev)) / int64_t(n);
    const uint32_t level = mip_level(std::max(double(step) / 4294967296.0, 1e-9));
    const float* c = sub_t.cycle(level, sub_frame);
    std::array<float, kChunk> mono;
    uint32_t ph = sub_phase;
    for (uint32_t i = 0; i < n; ++i) {
      mono[i] = plain_read(c, ph);
      ph += uint32_t(int64_t(prev) + int64_t(i + 1) * d);
    }
    sub_phase = ph;
    sub_step = step;
    const auto g = pan_gains(value(sh, sub_level), value(sh, sub_pan));
    add_routed(buses, written, choice(sh.set[sub_route]), mono.data(), mono.data(), fresh ? g : sub_gains, g, n);
    sub_gains = g;
  }

  // Noise: each channel its own random state and filters.
  if (on(sh.set[noise_on])) {
    std::array<std::array<float, kChunk>, 2> x;
    const uint32_t type = choice(sh.set[noise_type]);
    const float color = value(sh, noise_color);
    float a = 0.0f;
    if (std::fabs(color) > 0.01f) {
      // Negative colour is a lowpass from 18000 Hz down to 200 at -1, positive a highpass from 40
      // Hz up to 9000 at 1, both held to 0.45 of the sample rate.
      const float fc = color < 0.0f ? std::min(18000.0f * std::pow(90.0f, color), 0.45f * sr)
                                    : std::min(40.0f * std::pow(225.0f, color), 0.45f * sr);
      a = 1.0f - std::exp(-kTwoPi * fc / sr);
    }
    // Sixteen new values per cycle of the note, at most one per frame: note 69 at 48000 Hz gives
    // 0.147, about one every 7 frames.
    const float clock_step = std::min(16.0f * midi_hz(pitch) / sr, 1.0f);
    // Both channels start from the same clock, so the advanced value waits here until the loop is
    // done.
    float clock_end = digital_phase;
    for (uint32_t c = 0; c < 2; ++c) {
      uint32_t s = noise_seeds[c];
      float* out = x[c].data();
      auto draw = [&s] {
        s = xorshift(s);
        return bipolar(s);
      };
      switch (type) {
        case 0:
          for (uint32_t i = 0; i < n; ++i) out[i] = 0.7f * draw();
          break;
        case 1: {
          auto& b = pink[c];
          for (uint32_t i = 0; i < n; ++i) {
            const float u = draw();
            b[0] = 0.99765f * b[0] + 0.0990460f * u;
            b[1] = 0.96300f * b[1] + 0.2965164f * u;
            b[2] = 0.57f * b[2] + 1.0526913f * u;
            out[i] = (b[0] + b[1] + b[2] + 0.1848f * u) * 0.22f;
          }
          break;
        }
        case 2: {
          float& b = brown[c];
          for (uint32_t i = 0; i < n; ++i) {
            b = 0.997f * (b + 0.045f * draw());
            out[i] = 2.6f * b;
          }
          break;
        }
        default: {
          float clock = digital_phase, held = digital_held[c];
          for (uint32_t i = 0; i < n; ++i) {
            clock += clock_step;
            // The step is at most 1 and the clock was below 1, so one subtraction is enough.
            if (clock >= 1.0f) {
              held = 0.7f * draw();
              clock -= 1.0f;
            }
            out[i] = held;
          }
          digital_held[c] = held;
          clock_end = clock;
          break;
        }
      }
      noise_seeds[c] = s;
      if (color < -0.01f) {
        float y = colour[c];
        for (uint32_t i = 0; i < n; ++i) out[i] = y += a * (out[i] - y);
        colour[c] = y;
      } else if (color > 0.01f) {
        float y = colour[c];
        for (uint32_t i = 0; i < n; ++i) {
          y += a * (out[i] - y);
          out[i] -= y;
        }
        colour[c] = y;
      }
    }
    digital_phase = clock_end;
    const float width = sh.set[noise_width];
    if (width < 0.999f)
      for (uint32_t i = 0; i < n; ++i) x[1][i] = x[0][i] + width * (x[1][i] - x[0][i]);
    const auto g = pan_gains(value(sh, noise_level), value(sh, noise_pan));
    add_routed(buses, written, choice(sh.set[noise_route]), x[0].data(), x[1].data(), fresh ? g : noise_gains, g,
               n);
    noise_gains = g;
  }

  // Filters and their routing.
  auto settings = [&](uint32_t f) {
    filter::Settings s;
    s.mode = choice(sh.set[filter_row(f, filt::type)]);
    s.cutoff = value(sh, filter_row(f, filt::cutoff));
    // Tests the set value, so a slot cannot wake a keytrack row set to 0. Full tracking doubles
    // the cutoff per octave: 1000 Hz becomes 2000 at note 72.
    if (sh.set[filter_row(f, filt::keytrack)] != 0.0f)
      s.cutoff *= std::exp2(value(sh, filter_row(f, filt::keytrack)) * (pitch - 60.0f) / 12.0f);
    s.res = value(sh, filter_row(f, filt::res));
    s.drive = value(sh, filter_row(f, filt::drive));
    s.morph = value(sh, filter_row(f, filt::morph));
    s.mix = value(sh, filter_row(f, filt::mix));
    return s;
  };
  auto run = [&](filter::Filter& f, uint32_t idx, uint32_t b) {
    clear(b);
    f.process(settings(idx), std::span<float>(buses[b].l.data(), n), std::span<float>(buses[b].r.data(), n));
  };
  if (on(sh.set[filter_row(0, filt::on)])) run(filter1, 0, 0);
  const bool f2 = on(sh.set[filter_row(1, filt::on)]);
  const float bal = value(sh, filter_balance);
  float A, B;  // gains of bus 1 and bus 0
  if (sh.set[routing] < 0.5f) {
    // Bus 0 into bus 1: with bus 0 silent, bus 1 + 0 (the sum keeps its floats, a -0 among them
    // becoming +0); with bus 1 silent, 0 + bus 0.
    if (written & 1u) {
      // Bus 0 keeps its own samples, so filter 1's output can still be mixed in through B.
      route_into(buses, written, 1, buses[0].l.data(), buses[0].r.data(), n);
    } else if (written & 2u) {
      for (uint32_t i = 0; i < n; ++i) {
        buses[1].l[i] += 0.0f;
        buses[1].r[i] += 0.0f;
      }
    }
    if (f2) run(filter2, 1, 1);
    // A balance of 0.25 gives 0.5 and 0.5; from 0.5 up only filter 2 is heard. With filter 2 off,
    // bus 1 already contains bus 0, so B must be 0.
    A = f2 ? std::min(2.0f * bal, 1.0f) : 1.0f;
    B = f2 ? std::max(1.0f - 2.0f * bal, 0.0f) : 0.0f;
  } else {
    if (f2) run(filter2, 1, 1);
    // At 0.5 both filters have full gain, and moving away lowers one side only: 0.25 gives A 0.5
    // and B 1.
    A = std::min(2.0f * bal, 1.0f);
    B = std::min(2.0f * (1.0f - bal), 1.0f);
  }

  // Amp.
  const float va = sh.set[velocity_amp];
  // Squared velocity blended in by `va`: 0.5 for both gives 0.5 + 0.125 = 0.625.
  const float vel_gain = 1.0f - va + va * velocity * velocity;
  if (state == Stolen) {
    fade -= 0.25f * dt;
    if (fade < 1e-6f) fade = 0.0f;  // rounding must not leave a tail past the 4 ms
  }
  const float gain = fade * vel_gain * envs[0].level * 0.4f;
  const float prev = fresh ? 0.0f : amp_gain;
  auto lane = [&](uint32_t b, bool right_lane) -> const float* {
    if (!(written & (1u << b))) return kSilence.data();
    return right_lane ? buses[b].r.data() : buses[b].l.data();
  };
  add_amp(left, lane(0, false), lane(1, false), lane(2, false), prev, gain, A, B, n);
  add_amp(right, lane(0, true), lane(1, true), lane(2, true), prev, gain, A, B, n);
  amp_gain = gain;
  // Cleared this late because the sub, the noise and the amp all read it above.
  fresh = false;

  // End.
  const uint32_t sus = env_row(0, env::sustain);
  // Even a held note ends once its gain and sustain are 0. A sustain moved by a slot keeps the
  // voice, since it may rise again.
  if (envs[0].stage == Env::Off ||
      (gain == 0.0f && envs[0].stage == Env::Sustain && sh.effective[sus] == 0.0f && offsets[sus] == 0.0f) ||
      (state == Stolen && fade <= 0.0f))
    free_voice();
}

}  // namespace dsp::ondril::voice
