/*
 * Plays a loaded instrument: control calls turn parameters and state text into a load request, and
 * process() turns events and voices into audio. The slot joins the two sides, carrying the wanted
 * key and new instruments one way and retired instruments back for collect(). Each block takes a
 * new instrument first, then alternates rendering with event handling, shapes the result in
 * output_stage() and ends with the meters. Two instruments can be held at once, so voices marked
 * old keep reading the previous one while they fade.
 */
#include "engine/dsp/sampled/player/player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "engine/dsp/sampled/resolve.h"
#include "engine/dsp/sampled/rows.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::sampled::player {

namespace {

// Indexes both params_ and kSampledParams, so the order here must match that table and the count
// must stay kRows.
enum Row : size_t {
  kLevel, kTone, kRelease, kLegato, kSlide, kReleaseNoise, kFretNoise, kHumanize, kVelCurve, kStringLock,
  kChanStrings, kBlend
};

std::atomic<uint64_t> g_requests{0};

float db_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

// Every voice of `voices` fades out over `ms` (unless faster already) and is no longer held.
void fade_all(voice::Voices& voices, float ms) noexcept {
  // Fade per sample: 12 ms at 48000 Hz is 576 samples, hence 1/576.
  const float rate = 1.0f / (ms * 0.001f * voices.sr);
  for (voice::Voice& v : voices.voices) {
    if (!v.active) continue;
    if (!(v.fade_rate > rate)) v.fade_rate = rate;
    v.held = false;
  }
}

}  // namespace

uint64_t request_count() noexcept { return g_requests.load(); }

Sampler::Sampler() {
  tap_ = tap::FxTap::make(1, 128);
  set_params(defaults_of(kSampledParams));
}

Sampler::~Sampler() { slot_->inst.collect(); }

// Copies the rows the profiles read into play_. Level, tone and blend are taken over directly only
// before the first process(); after that output_stage() moves them gradually, which avoids jumps
// in the sound.
void Sampler::derive() noexcept {
  play_.release_ms = params_[kRelease];
  play_.slide_ms = params_[kSlide];
  play_.release_noise = params_[kReleaseNoise];
  play_.fret_noise = params_[kFretNoise];
  play_.humanize = params_[kHumanize];
  play_.vel_curve = params_[kVelCurve];
  play_.string_lock = uint8_t(std::clamp(std::lround(params_[kStringLock]), 0l, 8l));
  play_.legato = params_[kLegato] > 0.5f;
  play_.chan_strings = params_[kChanStrings] > 0.5f;
  if (!started_) {
    gain_ = db_gain(params_[kLevel]);
    tone_ = params_[kTone];
    blend_ = params_[kBlend];
  }
}

void Sampler::set_params(const ParamMap& map) {
  for (size_t i = 0; i < kRows; ++i) {
    const ParamSpec& row = kSampledParams[i];
    const auto it = map.find(row.name);
    // A missing or NaN entry keeps the row's earlier value; NaN would otherwise pass through the
    // clamp.
    if (it == map.end() || std::isnan(it->second)) continue;
    params_[i] = float(std::clamp(it->second, row.min, row.max));
  }
  derive();
}

bool Sampler::set_param_real(uint32_t index, double value) {
  if (index >= kRows) return false;
  const ParamSpec& row = kSampledParams[index];
  if (!std::isnan(value)) params_[index] = float(std::clamp(value, row.min, row.max));
  derive();
  return true;
}

void Sampler::prepare(uint32_t, float sample_rate) {
  slot_->inst.collect();
  const float old = sr_;
  sr_ = sample_rate;
  voices_->sr = sample_rate;
  tap_->set_rates(sample_rate, 0.0f);
  // The loaded samples belong to one rate, so a change of more than half a hertz asks for them
  // again.
  if (spec_ && std::fabs(double(sample_rate) - spec_->rate) > 0.5) request();
  (void)old;
}

void Sampler::set_state(std::optional<std::string_view> text) {
  slot_->inst.collect();
  // 1. The same text again.
  const bool same = text ? (last_state_ && *last_state_ == *text) : !last_state_;
  // Repeating the same text costs no parsing or loading, but without a spec it goes on, so a
  // folder that could not be resolved earlier is tried again.
  if (spec_ && same) return;
  // 2.
  last_state_ = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  const state::State s = state::State::parse(text);
  // 3.
  art_hash_ = s.articulation ? name_hash(*s.articulation) : 0;
  // Done before the folder check because a state that changes just the articulation requests no
  // load.
  resolve_art();
  // 4.-6.
  const auto dir = resolve_dir(s);
  if (!dir) {
    spec_.reset();
    request();
    return;
  }
  // Key 0 means nothing is currently asked for, so even an unchanged folder needs a request then.
  if (!spec_ || spec_->dir != *dir || slot_->key.load() == 0) {
    spec_ = load::LoadSpec{*dir, double(sr_)};
    request();
  }
}

void Sampler::request() {
  slot_->inst.collect();
  if (!spec_) {
    slot_->key.store(0);
    slot_->inst.publish(nullptr);
    return;
  }
  spec_->rate = double(sr_);
  const uint64_t key = load::LoadSpec::key(*spec_);
  // Must precede wait_loaded(), which reads the key from the slot to know what to wait for.
  slot_->key.store(key);
  g_requests.fetch_add(1);
  const load::Status st = load::request(*spec_, slot_);
  if (st.kind == load::Status::Kind::Ready) slot_->inst.publish(st.inst);
  if (st.kind == load::Status::Kind::Failed) slot_->inst.publish(nullptr);
  if (offline_) wait_loaded(60);
}

bool Sampler::wait_loaded(uint64_t seconds) {
  const uint64_t key = slot_->key.load();
  if (key == 0) return true;
  const load::Status st = load::wait(key, seconds, 0);
  const bool ready = st.kind == load::Status::Kind::Ready;
  // The key is compared again after the wait, so a result that no longer matches the wanted
  // instrument is not published.
  if (ready && slot_->key.load() == key) slot_->inst.publish(st.inst);
  return ready;
}

void Sampler::set_offline(bool offline) {
  slot_->inst.collect();
  offline_ = offline;
  if (offline) wait_loaded(60);
}

// Searches the playable articulations for the wanted hash, by id or name, and falls back to the
// first of them, or to index 0 when there are none. Without an instrument art_ stays as it is;
// change_instrument() calls this again once one arrives.
void Sampler::resolve_art() noexcept {
  if (!inst_) return;
  if (art_hash_ != 0) {
    for (size_t a : inst_->mains) {
      if (a >= inst_->art_hashes.size()) continue;
      const auto [id, name] = inst_->art_hashes[a];
      if (id == art_hash_ || name == art_hash_) {
        art_ = a;
        return;
      }
    }
  }
  art_ = inst_->mains.empty() ? 0 : inst_->mains.front();
}

void Sampler::reset() {
  for (voice::Voice& v : voices_->voices) v.active = false;
  profiles_.reset();
  slot_->inst.retire(prev_);
  tilt_ = {0.0f, 0.0f};
  gain_ = db_gain(params_[kLevel]);
}

// Makes the current instrument the previous one and installs `next`. Only one previous instrument
// is kept, so a second change during a fade cuts the voices still using the older one.
void Sampler::change_instrument(load::Held& next) noexcept {
  // The outgoing previous instrument goes to the main thread.
  if (prev_) {
    slot_->inst.retire(prev_);
    // These voices would otherwise be rendered from the instrument that becomes prev_ below, with
    // zone and layer indices that belong to another one.
    for (voice::Voice& v : voices_->voices)
      if (v.old) v.active = false;
  }
  for (voice::Voice& v : voices_->voices) {
    if (!v.active) continue;
    v.old = true;
  }
  fade_all(*voices_, 12.0f);
  prev_ = std::move(inst_);
  inst_ = std::move(next);
  voices_->rr.fill(0);
  profiles_.reset();
  profile_ = inst_ && inst_->strings > 0 ? 1 : 0;
  // Needs the new inst_ in place, since articulation indices differ between instruments.
  resolve_art();
}

std::optional<size_t> Sampler::note_started(uint64_t after) const noexcept {
  std::optional<size_t> best;
  for (size_t i = 0; i < voices_->voices.size(); ++i) {
    const voice::Voice& v = voices_->voices[i];
    // Voices with a key of 128 or more are not counted as notes, so they do not reach the
    // last-note meters.
    if (!v.active || v.key >= 128 || v.serial <= after) continue;
    if (!best || v.serial >= voices_->voices[*best].serial) best = i;
  }
  return best;
}

uint64_t Sampler::voices_started() const noexcept {
  uint64_t s = voices_->serial;
  for (const voice::Voice& v : voices_->voices) s = std::max(s, v.serial);
  return s;
}

// Bend, controller 120 and controller 123 work without an instrument; everything after them needs
// one. Notes and other controllers go to the current profile, and comparing serials before and
// after that call shows whether a note began.
void Sampler::handle(const MidiEvent& e) noexcept {
  const uint8_t kind = e.kind();
  if (kind == 0xE0) {
    // The 14-bit value is centred on 8192 and spans two semitones each way: d2 = 64, d1 = 0 gives
    // 0 and a factor of 1, while 0, 0 gives -2/12 octave.
    const double bend = (double(e.d2) * 128.0 + double(e.d1) - 8192.0) / 8192.0 * 2.0 / 12.0;
    voices_->bend = std::exp2(bend);
    return;
  }
  if (kind == 0xB0 && e.d1 == 120) {
    fade_all(*voices_, 5.0f);
    profiles_.reset();
    return;
  }
  if (kind == 0xB0 && e.d1 == 123) {
    const double seconds = double(std::max(play_.release_ms, 1.0f)) * 0.001;
    // Factor that reaches 0.001, or -60 dB, after the release time: 100 ms at 48000 Hz is 4800
    // steps of about 0.99856.
    const float mul = float(std::exp(std::log(0.001) / (seconds * double(sr_))));
    for (voice::Voice& v : voices_->voices) {
      if (!v.active) continue;
      v.held = false;
      if (v.sustaining() && !v.released) {
        v.released = true;
        v.release_mul = mul;
      }
    }
    profiles_.reset();
    return;
  }
  if (!inst_) return;
  const bool on = e.is_note_on(), off = e.is_note_off();
  // A keyswitch swallows its note-off as well as its note-on, so the profile sees neither; the new
  // articulation applies to later notes.
  if ((on || off) && inst_->keyswitch[e.d1 & 127] >= 0) {
    if (on) art_ = size_t(inst_->keyswitch[e.d1 & 127]);
    return;
  }
  const uint64_t before = voices_started();
  profile::Cx cx{*inst_, *voices_, play_, rng_, art_, now_};
  profile::Profile& p = profiles_.at(profile_);
  if (on) {
    p.note_on(cx, e.channel(), e.d1 & 127, e.d2);
  } else if (off) {
    p.note_off(cx, e.channel(), e.d1 & 127, e.d2);
  } else if (kind == 0xB0) {
    p.control(cx, e.channel(), e.d1, e.d2);
  } else {
    return;
  }
  const auto started = note_started(before);
  if (!started) return;
  const voice::Voice& v = voices_->voices[*started];
  // Wrapping at a million keeps the count exactly representable as a float.
  note_count_ = (note_count_ + 1) % 1000000u;
  tap_->store(meter::kLastArticulation, float(v.art));
  tap_->store(meter::kLastZone, float(v.zone));
  tap_->store(meter::kLastLayer, float(v.layer_a));
  tap_->store(meter::kLastRoundRobin, float(v.rr_a));
  tap_->store(meter::kNotes, float(note_count_));
  if (v.string < inst_->strings && v.string < 8) {
    // Note 52 on a string whose open note is 45 gives fret 7; open strings leave the meter
    // unchanged.
    const int fret = int(v.note) - int(inst_->opens[v.string]);
    if (fret > 0) tap_->store(meter::kFret, float(fret));
  }
}

void Sampler::render(float* left, float* right, size_t n) noexcept {
  if (n == 0) return;
  std::array<float, 2> w{1.0f, 0.0f};
  if (inst_ && inst_->outputs >= 2) {
    // Equal-power blend: the squares of both weights add up to 1, and a blend of 0.5 gives about
    // 0.707 each.
    const float b = blend_ * float(std::numbers::pi) * 0.5f;
    w = {std::cos(b), std::sin(b)};
  }
  const std::array<float, 2> wp = prev_ && prev_->outputs >= 2 ? w : std::array<float, 2>{1.0f, 0.0f};
  for (size_t i = 0; i < voices_->voices.size(); ++i) {
    voice::Voice& v = voices_->voices[i];
    if (!v.active) continue;
    // A voice's indices make sense only in the instrument it started from, so old voices read
    // prev_; one whose instrument is gone is stopped.
    const load::Inst* owner = v.old ? prev_.get() : inst_.get();
    if (!owner) {
      v.active = false;
      continue;
    }
    voices_->render(i, *owner, v.old ? wp : w, left, right, n);
    float& k = key_levels_[v.note % 128];
    // Keeps the maximum over all voices and all stretches between events, until process() pushes
    // and clears the levels.
    k = std::max(k, v.level);
  }
}

// Applies tilt and level in place, ramping from the previous targets to the new ones across `n`
// samples so that parameter changes do not step.
void Sampler::output_stage(float* left, float* right, size_t n) noexcept {
  if (n == 0) return;
  const float target_gain = db_gain(params_[kLevel]);
  const float target_tone = params_[kTone];
  const float inv = 1.0f / float(n);
  float peak = 0.0f;
  // Both ends of the ramp must be near zero to skip the filter; otherwise a tone returning to 0
  // would lose its ramp.
  if (std::max(std::fabs(target_tone), std::fabs(tone_)) > 0.0001f) {
    // One-pole low-pass coefficient for 700 Hz, about 0.0876 at 48000 Hz.
    const float a = float(1.0 - std::exp(-2.0 * std::numbers::pi * 700.0 / double(sr_)));
    const bool ramp = target_tone != tone_;
    float lo = db_gain(-6.0f * target_tone), hi = db_gain(6.0f * target_tone);
    float lp_l = tilt_[0], lp_r = tilt_[1];
    for (size_t j = 0; j < n; ++j) {
      const float t = float(j + 1) * inv;
      if (ramp) {
        const float tn = tone_ + (target_tone - tone_) * t;
        lo = db_gain(-6.0f * tn);
        hi = db_gain(6.0f * tn);
      }
      const float g = gain_ + (target_gain - gain_) * t;
      float x = left[j];
      // The tiny offset keeps the filter state from decaying into slow denormal numbers during
      // silence.
      lp_l += (x - lp_l) * a + 1e-20f;
      // The low-pass part and its remainder get opposite gains: a tone of 1 gives -6 dB below and
      // +6 dB above.
      x = (lo * lp_l + hi * (x - lp_l)) * g;
      left[j] = x;
      float y = right[j];
      lp_r += (y - lp_r) * a + 1e-20f;
      y = (lo * lp_r + hi * (y - lp_r)) * g;
      right[j] = y;
      peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    tilt_ = {lp_l, lp_r};
  } else {
    tilt_ = {0.0f, 0.0f};
    for (size_t j = 0; j < n; ++j) {
      const float g = gain_ + (target_gain - gain_) * float(j + 1) * inv;
      left[j] *= g;
      right[j] *= g;
      peak = std::max(peak, std::max(std::fabs(left[j]), std::fabs(right[j])));
    }
  }
  tone_ = target_tone;
  gain_ = target_gain;
  // Approaches the target with a 30 ms time constant: 480 frames at 48000 Hz cover a third of the
  // distance. The cap at 1 prevents overshoot on long blocks.
  blend_ += (params_[kBlend] - blend_) * std::min(float(n) / (0.03f * sr_), 1.0f);
  tap_->raise(meter::kPeak, peak);
}

void Sampler::write_meters() noexcept {
  const uint64_t key = slot_->key.load();
  tap_->store(meter::kInstrument, inst_ && key != 0 && inst_->key == key ? 1.0f : key != 0 ? 0.5f : 0.0f);
  size_t active = 0;
  for (const voice::Voice& v : voices_->voices) active += v.active ? 1 : 0;
  tap_->store(meter::kActive, inst_ ? float(active) : 0.0f);
  tap_->store(meter::kArticulation, float(art_));
  for (size_t s = 0; s < 8; ++s) {
    const voice::Voice* best = nullptr;
    if (inst_ && s < inst_->strings) {
      for (const voice::Voice& v : voices_->voices) {
        // Old or fading voices are left out, so a string shows the loudest note still at full fade
        // level.
        if (!v.active || v.old || v.key >= 128 || v.string != s || v.fade < 1.0f) continue;
        if (!best || v.level >= best->level) best = &v;
      }
    }
    if (best) {
      // Stores the fret plus one, so an open string reads 1 and a silent one 0; the level's small
      // floor likewise keeps a sounding string above 0.
      tap_->store(int(8 + s), 1.0f + float(std::max(int(best->note) - int(inst_->opens[s]), 0)));
      tap_->store(int(16 + s), std::max(best->level, 0.000001f));
    } else {
      tap_->store(int(8 + s), 0.0f);
      tap_->store(int(16 + s), 0.0f);
    }
  }
}

void Sampler::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  // 1.
  started_ = true;
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  // 2.
  if (load::Held next; slot_->inst.take(next)) {
    // The same instrument can be published twice, for instance by request() and then
    // wait_loaded(); retiring the extra hold avoids fading voices that are still valid.
    if (next.get() == inst_.get())
      slot_->inst.retire(next);
    else
      change_instrument(next);
  }
  voices_->block_serial = voices_->serial;

  // 3.-6.
  size_t ei = 0;
  for (uint32_t pos = 0; pos < frames;) {
    const uint32_t n = std::min(kSubBlock, frames - pos);
    const bool last = pos + n == frames;
    // Audio up to an event is rendered before the event is handled, so notes start at their own
    // frame. Offsets count from the block start, and `ei` carries the next event into the
    // following sub-block.
    ei = common::split_at_events(
        ctx.events, ei, pos, pos + n, last,
        [&](uint32_t from, uint32_t to) { render(left + from, right + from, to - from); },
        [&](const MidiEvent& e, uint32_t at) {
          now_ = ctx.position + at;
          handle(e);
        });
    output_stage(left + pos, right + pos, n);
    pos += n;
  }

  // 7.
  if (tap::TapRing* ring = tap_->ring(trace::kKeyLevels))
    ring->push_span(key_levels_.data(), uint32_t(key_levels_.size()));
  key_levels_.fill(0.0f);
  write_meters();

  // The previous instrument goes to the main thread once its voices have ended.
  if (prev_) {
    // prev_ is held until no active old voice remains, because render() reads its samples;
    // retiring it hands the release to collect() instead of freeing it here.
    bool sounding = false;
    for (const voice::Voice& v : voices_->voices) sounding = sounding || (v.active && v.old);
    if (!sounding) slot_->inst.retire(prev_);
  }
}

}  // namespace dsp::sampled::player
