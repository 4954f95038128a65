// The Zorvik processor operations: parameters in, the block's events at their exact sample, the
// note generator's events between them, and the tap words at the block's end.
#include "engine/dsp/zorvik/synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/tempo/tempo_map.h"
#include "engine/dsp/zorvik/synth_rows.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::zorvik::synth {

namespace r = rows;

namespace {

// The kind of every row, decided once (on the main thread, by the first constructor).
const std::array<Kind, kRowCount>& kinds() {
  static const std::array<Kind, kRowCount> table = [] {
    std::array<Kind, kRowCount> k{};
    for (size_t i = 0; i < kRowCount; ++i) k[i] = kind(i);
    return k;
  }();
  return table;
}

}  // namespace

Zorvik::Voice::Voice() {
  // Each drift source and LFO gets its own starting value, so they do not run in step. reset()
  // assigns a new Voice, which puts these same values back.
  constexpr uint32_t kDriftSeeds[4] = {11, 23, 37, 53};
  for (size_t i = 0; i < 4; ++i) drift[i].rng.x = kDriftSeeds[i];
  lfo[0].rng.x = 7;
  lfo[1].rng.x = 19;
}

Zorvik::Zorvik() {
  (void)kinds();
  (void)index("cutoff");  // the name index is built here, never on the audio thread
  for (size_t i = 0; i < kRowCount; ++i) params_[i] = float(PARAMS[i].def);
  // Reads params_, as settle_smoothers() below does, so both must come after the loop that fills
  // in the defaults.
  gen_.config = seq::config_of(std::span<const float, kRowCount>(params_));
  tap_ = traces_.tap().get();
  settle_smoothers();
  tap_->store(kWordStep, -1.0f);
  tap_->store(kWordSleeping, 1.0f);
  tap_->store(kWordLastNote, 60.0f);
}

// Makes a value fit its row. The finite test comes first because a NaN would pass through the
// clamp. The row is not checked here, so callers must keep it below kRowCount.
float Zorvik::stored(size_t row, double value) const {
  const ParamSpec& s = PARAMS[row];
  double x = std::isfinite(value) ? value : s.def;
  x = std::clamp(x, s.min, s.max);
  if (kinds()[row] != kContinuous) x = std::round(x);  // halves away from zero
  return float(x);
}

void Zorvik::targets(std::array<float, kSmCount>& t) const {
  // Cutoff is smoothed in octaves from middle C: 523.25 Hz gives 1 and 130.81 Hz gives -1. The
  // floor of 10 keeps the logarithm finite.
  t[kSmCutoff] = std::log2(std::max(p(r::cutoff), 10.0f) / 261.6256f);
  t[kSmResonance] = p(r::resonance);
  t[kSmMix1] = p(r::mix_osc1);
  t[kSmMix2] = p(r::mix_osc2);
  t[kSmMix3] = p(r::mix_osc3);
  t[kSmMixSub] = p(r::mix_sub);
  t[kSmMixNoise] = p(r::mix_noise);
  t[kSmFeedback] = p(r::feedback);
  t[kSmDrive] = p(r::drive);
  t[kSmOutDrive] = p(r::out_drive);
  t[kSmShape1] = p(r::osc1_shape);
  t[kSmShape2] = p(r::osc2_shape);
  t[kSmShape3] = p(r::osc3_shape);
  // Decibels to linear gain: 0 gives 1 and -20 gives 0.1.
  t[kSmGain] = std::pow(10.0f, p(r::level_db) / 20.0f);
  t[kSmEnvAmount] = p(r::env_amount);
  // Switching the delay off is a target level of 0, so the smoothers see it as a level change like
  // any other. The spring works the same way.
  t[kSmDelayLevel] = on(r::delay_on) ? p(r::delay_mix) : 0.0f;
  t[kSmDelayFeedback] = p(r::delay_feedback);
  t[kSmSpringLevel] = on(r::spring_on) ? p(r::spring_mix) : 0.0f;
  t[kSmBassComp] = p(r::bass_comp);
}

// Puts both smoother states on their targets at once, leaving nothing to ramp.
void Zorvik::settle_smoothers() {
  targets(sm1_);
  sm2_ = sm1_;
}

void Zorvik::prepare(uint32_t, float sample_rate) noexcept {
  // A rate that is zero, negative or not finite leaves the previous one in force.
  if (sample_rate > 0.0f && std::isfinite(sample_rate)) sample_rate_ = sample_rate;
  delay_.prepare(sample_rate_);
  spring_.prepare(sample_rate_);
  traces_.prepare(sample_rate_);
  reset();
}

void Zorvik::set_params(const ParamMap& map) noexcept {
  for (size_t i = 0; i < kRowCount; ++i) params_[i] = stored(i, param_or(map, PARAMS[i].name, PARAMS[i].def));
  // Only the first call jumps the smoothers to the new values. Later calls change the stored
  // values and leave the smoother states alone.
  if (!smoothers_set_) {
    settle_smoothers();
    smoothers_set_ = true;
  }
}

bool Zorvik::set_param_real(uint32_t row, double value) noexcept {
  if (row < kRowCount) params_[row] = stored(row, value);
  return true;
}

// Clears the playing state but keeps the parameters, so the smoothers settle on the values stored
// now. The note count and last note survive too.
void Zorvik::reset() noexcept {
  v_ = Voice{};
  delay_.reset();
  spring_.reset();
  gen_.reset();
  sleeping_ = true;
  idle_ = 0;
  clock_ = 0;
  was_playing_ = false;
  gen_was_on_ = false;
  have_last_block_ = false;
  live_cutoff_ = live_res_ = live_drive_ = live_osc3_ = 0.0f;
  settle_smoothers();
}

// Empties the audio state so that waking starts from silence. Keys, envelopes and the generator
// are left as they are.
void Zorvik::go_to_sleep() {
  sleeping_ = true;
  idle_ = 0;
  delay_.reset();
  spring_.reset();
  v_.ladder.clear();
  v_.feedback = 0.0f;
  v_.hb1.clear();
  v_.hb2.clear();
}

// ---- keys ----

void Zorvik::push_key(uint8_t note, uint8_t velocity, bool keep_others) {
  seq::KeyList& k = v_.keys;
  if (!keep_others) k.clear();
  // Removing the note first moves a repeated key to the newest place, and keeps a repeat in a full
  // list from pushing out another key. Room is made below because add() ignores a key when the
  // list is full.
  k.remove(note);
  if (k.count == kMaxKeys) k.remove(k.keys[0].note);  // the oldest gives way
  k.add({note, velocity});
}

bool Zorvik::remove_key(uint8_t note) { return v_.keys.remove(note); }

void Zorvik::trigger() {
  v_.fenv.note_on();
  v_.aenv.note_on();
  for (size_t i = 0; i < 2; ++i)
    if (on(r::lfo1_retrig + r::kLfoStride * i)) v_.lfo[i].phase = 0.0;
}

void Zorvik::release_all() {
  v_.fenv.note_off();
  v_.aenv.note_off();
}

void Zorvik::note_on(uint8_t note, uint8_t velocity) {
  // Must be read before push_key(), after which the list is never empty.
  const bool had = !v_.keys.empty();
  push_key(note, velocity, true);
  v_.velocity = float(velocity) / 127.0f;
  v_.accent = 0.0f;
  const float glide = p(r::glide_ms);
  retarget(glide > 0.0f && (had || p(r::glide_mode) < 0.5f), glide);
  // The envelopes restart for a first key, in the retrigger mode, or when the amplitude envelope
  // has run out, since a held key would otherwise leave the new note without one.
  if (!had || p(r::env_trigger) < 0.5f || v_.aenv.stage == env::Env::kIdle) trigger();
  sleeping_ = false;
  idle_ = 0;
}

void Zorvik::note_off(uint8_t note) {
  // A note no longer in the list, such as one pushed out by newer keys, is ignored. The envelopes
  // release only with the last key; until then the pitch moves with the remaining keys.
  if (!remove_key(note)) return;
  if (v_.keys.empty()) {
    release_all();
    return;
  }
  const float glide = p(r::glide_ms);
  retarget(glide > 0.0f, glide);
}

void Zorvik::gen_event(const seq::GenEvent& e) {
  if (e.kind == seq::GenEvent::kNoteOff) {
    note_off(e.note);
  } else {
    const bool legato = e.kind == seq::GenEvent::kLegatoOn;
    const bool had = !v_.keys.empty();
    // The generator sends no note-off for the old note before a legato one, so the new note
    // replaces the whole list. Otherwise the old key would stay held after the new note ended.
    push_key(e.note, e.velocity, !legato);
    v_.velocity = float(e.velocity) / 127.0f;
    v_.accent = e.accent ? 1.0f : 0.0f;
    const float glide = p(r::glide_ms);
    // A step's glide slides even when the glide time is practically zero, using 70 in its place.
    if (e.glide)
      retarget(true, glide < 1.0f ? 70.0f : glide);
    else
      retarget(glide > 0.0f && (legato || p(r::glide_mode) < 0.5f || had), glide);
    const bool idle = v_.aenv.stage == env::Env::kIdle;
    if (legato ? idle : (!had || p(r::env_trigger) < 0.5f || idle)) trigger();
  }
  sleeping_ = false;
  idle_ = 0;
}

void Zorvik::midi(const MidiEvent& e, uint64_t at, bool playing) {
  const uint8_t kind = e.status & 0xF0;
  const uint8_t d1 = e.d1 & 0x7F, d2 = e.d2 & 0x7F;
  const bool generator = gen_.config.arp_on || gen_.config.seq_on;
  // A note-on with velocity 0 fails this test and is handled as a release below.
  if (kind == 0x90 && d2 > 0) {
    ++note_ons_;
    last_note_ = d1;
    if (generator) {
      gen_.key_on(d1, d2, at, playing);
      sleeping_ = false;
      idle_ = 0;
    } else {
      note_on(d1, d2);
    }
  } else if (kind == 0x80 || kind == 0x90) {
    if (generator) {
      // The generator answers a note only when this release stops it while that note sounds; other
      // releases leave the voice alone.
      if (auto n = gen_.key_off(d1)) note_off(*n);
    } else {
      note_off(d1);
    }
  } else if (kind == 0xB0) {
    if (d1 == 1) {
      v_.wheel = float(d2) / 127.0f;
    } else if (d1 == 120 || d1 == 123) {
      gen_.stop();
      v_.keys.clear();
      release_all();
    }
  } else if (kind == 0xD0) {
    v_.aftertouch = float(d1) / 127.0f;
  } else if (kind == 0xE0) {
    // The two 7-bit halves form 0..16383 with the centre at 8192: d2 = 64, d1 = 0 gives 0, both 0
    // give -1, and both 127 give just under 1.
    v_.bend = float(int(d2) * 128 + int(d1) - 8192) / 8192.0f;
  }
}

// ---- the block ----

void Zorvik::render_stretch(float* left, float* right, uint32_t n, uint32_t at, float tempo) {
  if (n > 0) render(left + at, right + at, n, tempo);
}

void Zorvik::process(float* left, float* right, uint32_t n, const ProcessCtx& ctx) noexcept {
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  const common::ScopedFlushDenormals flush;  // restores the caller's mode on every return

  // The generator's configuration; switching both modes off ends what they played.
  gen_.config = seq::config_of(std::span<const float, kRowCount>(params_));
  const bool gen_on = gen_.config.arp_on || gen_.config.seq_on;
  if (gen_was_on_ && !gen_on) {
    // The note that stop() answers is not needed, because every key is cleared and released here.
    gen_.stop();
    v_.keys.clear();
    release_all();
  }
  gen_was_on_ = gen_on;
  // For example, 0.25 beats at tempo 120 and 48000 Hz is 6000 samples. This precedes the transport
  // and meter work, which divides by the step length.
  gen_.set_step_length(seq::Gen::step_samples(gen_.config.beats, ctx.tempo, double(sample_rate_)));

  // Transport: a start puts the steps on the song's grid, a stop on the free-running clock, and
  // a jump of the song position (a loop, a locate) by more than a step re-aligns the grid.
  const bool playing = ctx.playing;
  if (gen_.running) {
    if (playing && !was_playing_) {
      gen_.transport_start(ctx.position);
    } else if (!playing && was_playing_) {
      gen_.transport_stop(clock_);
    } else if (playing && have_last_block_) {
      const double expected = double(last_position_) + double(last_frames_);
      if (std::fabs(double(ctx.position) - expected) > gen_.L)
        if (auto note = gen_.relocate(ctx.position)) note_off(*note);
    }
  }
  was_playing_ = playing;
  have_last_block_ = playing;
  last_position_ = ctx.position;
  last_frames_ = n;

  // Meter starts from the tempo map's time-signature marks while the host plays.
  const tempo::TempoMap* map = ctx.tempo_map;
  if (map && playing && map->mark_count() >= 2) {
    const double sr = double(sample_rate_);
    const double b = map->sec_to_beat(double(ctx.position) / sr);
    size_t present = 0;
    // Finds the last mark at or before the position. The small margin lets a position that
    // rounding left just short of a mark count as on it.
    for (size_t i = 0; i < map->mark_count(); ++i)
      if (map->mark_beat(i) <= b + 1e-9) present = i;
    const double start = map->beat_to_sec(map->mark_beat(present)) * sr;
    std::optional<double> next;
    if (present + 1 < map->mark_count()) next = map->beat_to_sec(map->mark_beat(present + 1)) * sr;
    gen_.set_meter_starts(start, next);
  } else {
    gen_.set_meter_starts(std::nullopt, std::nullopt);
  }

  // Events at their frames, the generator's due events between them.
  const uint64_t c = playing ? ctx.position : clock_;
  const float tempo = float(ctx.tempo);
  uint32_t f = 0;
  auto up_to = [&](uint32_t h) {
    while (auto e = gen_.pop_due(c + h)) {
      // Signed: an event dated before the block's origin (after a re-base) plays at once.
      const int64_t d = int64_t(e->time) - int64_t(c);
      // With c = 1000 and f = 0, an event at 1100 renders 100 frames and then plays. The lower
      // bound f keeps the stretch length from going negative.
      const uint32_t at = uint32_t(std::clamp<int64_t>(d, f, n));
      render_stretch(left, right, at - f, f, tempo);
      f = at;
      gen_event(*e);
    }
    render_stretch(left, right, h - f, f, tempo);
    f = h;
  };
  // The generator's events due at an event's frame play before it, as between two frames.
  common::split_at_events(
      ctx.events, n, [&](uint32_t, uint32_t to) { up_to(to); },
      [&](const MidiEvent& e, uint32_t) {
        up_to(f);
        midi(e, c + f, playing);
      });
  // Plays and renders what remains after the last event, or the whole block when there was none.
  up_to(n);

  // The free clock stands still while the host plays, so transport_stop() picks up the grid where
  // it paused.
  if (!playing) clock_ += n;
  if (n > 0 && !sleeping_)
    if (tap::TapRing* ring = tap_->ring(kRingScope)) ring->push_mono(left, right, n);

  const double elapsed = std::chrono::duration<double>(clock::now() - started).count();
  // Time spent as a share of the block's duration, moved 5% of the way each block: a load of 0.1
  // takes the reading from 0 to 0.005. The max avoids dividing by zero on an empty block.
  cpu_ += (float(elapsed / (double(std::max(n, 1u)) / double(sample_rate_))) - cpu_) * 0.05f;
  const seq::KeyList& k = v_.keys;
  tap_->store(kWordCpu, cpu_);
  tap_->store(kWordAmpEnv, v_.aenv.value);
  tap_->store(kWordFilterEnv, v_.fenv.value);
  tap_->store(kWordStep, gen_.running ? float(gen_.present_step) : -1.0f);
  tap_->store(kWordNoteOns, float(note_ons_));
  tap_->store(kWordLastNote, float(last_note_));
  tap_->store(kWordKeyHeld, k.empty() ? 0.0f : 1.0f);
  tap_->store(kWordSleeping, sleeping_ ? 1.0f : 0.0f);
  tap_->store(kWordVoices, k.empty() ? 0.0f : (p(r::voicing) > 0.5f && k.count >= 2 ? 2.0f : 1.0f));
  tap_->store(kWordGenRunning, gen_.running ? 1.0f : 0.0f);
}

}  // namespace dsp::zorvik::synth
