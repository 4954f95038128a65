// The Ondril synth's modulation compile and its control-chunk render.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/synth/output_vec.h"
#include "engine/dsp/ondril/voice/rows.h"

namespace dsp::ondril::synth {

using voice::Voice;

namespace {

// A choice value as `mod_rows` reads it: rounded half away from zero, never below 0.
inline uint32_t rounded(float v) { return v > 0.0f ? uint32_t(std::lround(v)) : 0u; }

// Knee and span add up to 1, which is the ceiling of soft_clip.
constexpr float kClipKnee = 0.708f, kClipSpan = 0.292f;

}  // namespace

// Up to the knee the signal passes unchanged; above it the excess is bent by a rational curve that
// starts with slope 1, so the two parts join smoothly. An input of 1.0 gives t = 1, f = 28/36 and
// about 0.935. At t = 3, an input of 1.584, f is exactly 1, and the limit on t holds the output
// there. The vector version must keep the same arithmetic, as level_and_clip uses this one for the
// frames left over.
float soft_clip(float x) noexcept {
  const float a = std::fabs(x);
  if (a <= kClipKnee) return x;
  const float t = std::min((a - kClipKnee) / kClipSpan, 3.0f);
  const float f = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
  return std::copysign(kClipKnee + kClipSpan * f, x);
}

// Caches the exponentials for the last chunk length and rate; only a shorter chunk at the end of a
// render or a new rate computes them again. Deriving them from dt keeps the glide times the same
// for any chunk length: 16 frames at 48000 Hz make dt 0.333 ms and smooth about 0.027.
const Ondril::ChunkConstants& Ondril::chunk_constants(uint32_t n) noexcept {
  ChunkConstants& k = constants;
  if (k.frames == n && k.rate == sample_rate) return k;
  k.frames = n;
  k.rate = sample_rate;
  k.dt = float(n) * 1000.0f / sample_rate;
  k.smooth = 1.0f - std::exp(-k.dt / 12.0f);
  k.controller = 1.0f - std::exp(-k.dt / 8.0f);
  k.follow_up = 1.0f - std::exp(-k.dt / 4.0f);
  k.follow_down = 1.0f - std::exp(-k.dt / 160.0f);
  return k;
}

// Sorts the modulation slots into a list for the voices and a global one, and notes which sources
// are read at all. It must run again whenever a slot's source, via, amount or destination changes,
// since render reads only the lists.
void Ondril::compile() noexcept {
  const auto& set = shared.set;
  const auto list = dests();
  std::array<bool, voice::kSources> used{};
  shared.note_slot_count = 0;
  global_count = 0;
  for (uint32_t s = 0; s < kModSlots; ++s) {
    const uint32_t base = kModRow + 4 * s;
    const uint32_t d = rounded(set[base + rows::mod::dst]);
    const float amount = set[base + rows::mod::amt];
    const uint32_t src = rounded(set[base + rows::mod::src]);
    // Destination 0 means none, and d counts from 1 into the destination list. Slots without
    // effect are dropped here, so the render loops don't test for them.
    if (d == 0 || d > list.size() || amount == 0.0f || src < 1 || src > 22) continue;
    const uint32_t via = std::min(rounded(set[base + rows::mod::via]), 22u);
    used[src] = true;
    used[via] = true;
    const uint32_t row = list[d - 1];
    const voice::Slot slot{amount, uint16_t(row), uint8_t(src), uint8_t(via)};
    // The level and the rack exist once for all voices, so their slots are summed once per chunk;
    // the others go to the voices. Each slot lands in one list, so neither can exceed kModSlots.
    if (row == rows::level_db || row >= kFxRow) global_slots[global_count++] = slot;
    else shared.note_slots[shared.note_slot_count++] = slot;
  }
  shared.env_used = {true, used[voice::SrcEnv2], used[voice::SrcEnv3], used[voice::SrcEnv4]};
  // A global LFO that no slot reads as source or via is not stepped by render, so its phase stands
  // still meanwhile.
  for (uint32_t n = 0; n < 4; ++n) shared.lfo_used[n] = used[voice::SrcLfo1 + n];
  shared.warp_used = {};
  for (uint32_t k = 0; k < 3; ++k) {
    // Only an oscillator that is on and warps by Fm or Ring marks its warp source as used.
    if (set[rows::osc_row(k, rows::osc::on)] <= 0.5f) continue;
    const float w = set[rows::osc_row(k, rows::osc::warp)];
    const uint32_t warp = w > 0.0f ? uint32_t(w) : 0u;
    if (warp == voice::Fm || warp == voice::Ring)
      shared.warp_used[std::min(rounded(set[rows::osc_row(k, rows::osc::warp_src)]), 3u)] = true;
  }
  recompile = false;
}

void Ondril::global_mods() noexcept {
  uint32_t live[kVoices];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kVoices; ++i)
    if (voices[i].state != Voice::Free) live[count++] = i;
  global_mods(std::span<const uint32_t>(live, count));
}

void Ondril::global_mods(std::span<const uint32_t> live) noexcept {
  const Voice* newest = nullptr;
  for (uint32_t i : live) {
    const Voice& v = voices[i];
    // The voice with the highest stamp gives the global sources; on equal stamps the later index
    // wins.
    if (v.state != Voice::Free && (!newest || v.stamp >= newest->stamp)) newest = &v;
  }
  if (newest) {
    global_sources = newest->sources;
    // Pitch 69 is 440 Hz and 57 is 220 Hz. With no voice sounding, note_hz keeps its last value,
    // so the rack stays on the last note while its tail rings.
    note_hz = 440.0f * std::exp2((newest->pitch - 69.0f) / 12.0f);
  } else {
    // Without a voice the envelopes read 0 while the controllers go on moving. Entries not written
    // here keep what the last voice left.
    for (uint32_t e = 0; e < 4; ++e) global_sources[voice::SrcEnv1 + e] = 0.0f;
    global_sources[voice::SrcAftertouch] = shared.aftertouch;
    global_sources[voice::SrcModwheel] = shared.modwheel;
    global_sources[voice::SrcPitchbend] = shared.bend;
    for (uint32_t m = 0; m < 4; ++m) global_sources[voice::SrcMacro1 + m] = shared.macros[m];
    global_sources[voice::SrcChaos] = shared.chaos;
    global_sources[voice::SrcFollower] = shared.follower;
  }
  // Applies to both cases above: a global LFO's value replaces whatever the voice's copy held.
  for (uint32_t n = 0; n < 4; ++n)
    if (shared.lfo_used[n] && shared.set[voice::lfo_row(n, rows::lfo::poly)] < 0.5f)
      global_sources[voice::SrcLfo1 + n] = shared.lfo_values[n];
}

void Ondril::render(float* left, uint32_t left_frames, float* right, uint32_t right_frames, const ProcessCtx& ctx,
                    uint64_t position) noexcept {
  const uint32_t frames = std::min(left_frames, right_frames);
  const auto& metas = *shared.metas;
  const auto list = dests();
  // The voices that sound: notes start only between renders, so the list holds for this one;
  // a voice that ends inside it is skipped from then on.
  uint32_t live[kVoices];
  uint32_t live_count = 0;
  for (uint32_t i = 0; i < kVoices; ++i)
    if (voices[i].state != Voice::Free) live[live_count++] = i;
  const std::span<const uint32_t> live_voices(live, live_count);
  for (uint32_t off = 0; off < frames;) {
    // The last chunk may be shorter: 100 frames in chunks of 16 make six full ones and one of 4.
    const uint32_t n = std::min(chunk, frames - off);
    if (asleep) {  // nothing advances; the output stays silent
      off += n;
      continue;
    }
    float* L = left + off;
    float* R = right + off;
    const ChunkConstants& k = chunk_constants(n);
    const float dt = k.dt;

    // Parameter smoothing of the destination rows.
    if (smoothing) {
      const float c = k.smooth;
      bool moving = false;
      for (uint32_t r : list) {
        const float d = targets[r] - shared.normalised[r];
        if (d == 0.0f) continue;
        // An exponential approach alone would never arrive, so the last 0.00001 is a jump, and the
        // effective row lands on the exact set value. A move over the full range takes about 138
        // ms, 12 ms times ln(100000).
        if (std::fabs(d) < 0.00001f) {
          shared.normalised[r] = targets[r];
          shared.effective[r] = shared.set[r];
        } else {
          shared.normalised[r] += c * d;
          shared.effective[r] = voice::denormalise(metas[r], std::clamp(shared.normalised[r], 0.0f, 1.0f));
          moving = true;
        }
      }
      smoothing = moving;
    }

    // Controllers.
    const float c8 = k.controller;
    for (uint32_t m = 0; m < 4; ++m) shared.macros[m] += c8 * (shared.set[rows::macro1 + m] - shared.macros[m]);
    shared.bend += c8 * (bend_target - shared.bend);
    shared.modwheel += c8 * (modwheel_target - shared.modwheel);
    shared.aftertouch += c8 * (aftertouch_target - shared.aftertouch);

    // Chaos: the Lorenz attractor in Euler steps of at most 0.01.
    {
      float left_t = 0.9f * dt * shared.set[rows::chaos_rate] / 1000.0f;
      auto& [x, y, z] = chaos_state;
      while (left_t > 0.0f) {
        // Long Euler steps would make the attractor diverge, so the time is cut up: 0.025 becomes
        // 0.01, 0.01 and 0.005. A rate of 0 takes no step and holds the last value.
        const float h = std::min(left_t, 0.01f);
        const float nx = x + 10.0f * h * (y - x);
        const float ny = y + h * (x * (28.0f - z) - y);
        const float nz = z + h * (x * y - 8.0f * z / 3.0f);
        // Assigned only after all three are computed, because each formula needs the old x, y and
        // z.
        x = nx, y = ny, z = nz;
        left_t -= h;
      }
      shared.chaos = std::clamp(x / 18.0f, -1.0f, 1.0f);
    }

    // Global LFOs.
    shared.lfo = voice::lfo_params(shared.set, shared.effective, tempo);
    const voice::LfoChunk lc{dt, tempo, ctx.playing, position, off, sample_rate, ctx.tempo_map};
    for (uint32_t l = 0; l < 4; ++l) {
      if (!shared.lfo_used[l] || shared.set[voice::lfo_row(l, rows::lfo::poly)] > 0.5f) continue;
      const uint32_t rate_row = voice::lfo_row(l, rows::lfo::rate);
      float sum = 0.0f;
      // A global LFO's rate can itself be modulated. The sources are those of the previous chunk,
      // since global_mods runs only after the voices.
      for (uint32_t i = 0; i < shared.note_slot_count; ++i) {
        const voice::Slot& s = shared.note_slots[i];
        if (s.dest != rate_row) continue;
        float c = s.amount * global_sources[s.source];
        if (s.via != 0) c *= global_sources[s.via];
        sum += c;
      }
      shared.lfo_values[l] =
          voice::step_global_lfo(lfos[l], l, shared.lfo[l], shared.set, shared.normalised[rate_row], sum, lc);
    }

    // Voices.
    bool rendered = false;
    for (uint32_t i : live_voices) {
      Voice& v = voices[i];
      if (v.state == Voice::Free) continue;
      rendered = true;
      v.render(shared, L, n, R, n);
    }

    // Follower.
    const float pk = common::abs_max2(L, R, n);
    // Measured on the voices before the rack. A peak of one third already gives the full value of
    // 1; the follower rises with a time constant of 4 ms and falls with 160 ms. Voices see this
    // value from the next chunk on.
    const float target = std::min(3.0f * pk, 1.0f);
    shared.follower += (target - shared.follower) * (target > shared.follower ? k.follow_up : k.follow_down);

    // Must come after the voices and the follower, so the level and rack modulation below use this
    // chunk's sources.
    global_mods(live_voices);

    // Global modulation: the level and the rack rows. Without slots the rack reads the
    // effective rows themselves.
    float level_offset = 0.0f;
    std::span<const float> rack_rows(fx_values);
    if (global_count == 0) {
      rack_rows = std::span<const float>(shared.effective).subspan(kFxRow, fx::kRackValues);
    } else {
      std::array<float, fx::kRackValues> offsets{};
      for (uint32_t i = 0; i < global_count; ++i) {
        const voice::Slot& s = global_slots[i];
        float c = s.amount * global_sources[s.source];
        if (s.via != 0) c *= global_sources[s.via];
        if (s.dest == rows::level_db) level_offset += c;
        else offsets[s.dest - kFxRow] += c;
      }
      for (uint32_t i = 0; i < fx::kRackValues; ++i) {
        const uint32_t r = kFxRow + i;
        // Offsets add up in the normalised range and are clamped to 0..1 before being turned into
        // real units. A zero offset takes the effective value directly and saves the conversion.
        fx_values[i] = offsets[i] == 0.0f
                           ? shared.effective[r]
                           : voice::denormalise(metas[r], std::clamp(shared.normalised[r] + offsets[i], 0.0f, 1.0f));
      }
    }
    const float level = level_offset == 0.0f
                            ? shared.effective[rows::level_db]
                            : voice::denormalise(metas[rows::level_db],
                                                 std::clamp(shared.normalised[rows::level_db] + level_offset, 0.0f, 1.0f));
    // The power is computed only when the level's bits change. level_known covers the first pass,
    // when the key holds no real level yet.
    if (std::bit_cast<uint32_t>(level) != level_key || !level_known) {
      level_value = std::pow(10.0f, level / 20.0f);
      level_key = std::bit_cast<uint32_t>(level);
      level_known = true;
    }
    const float gain = level_value;

    rack.process(rack_rows, std::span<float>(L, n), std::span<float>(R, n), ctx, note_hz);

    // Mono below: the side signal through two high-pass sections.
    const float mono = shared.set[rows::mono_below];
    if (mono > 1.0f) {
      // Coefficients are set again only when the corner moves; prepare clears mono_hz for a new
      // rate.
      if (mono != mono_hz) {
        for (Biquad& b : mono_filters) b.set(FilterKind::HighPass, sample_rate, mono, 0.707f, 0.0f);
        mono_hz = mono;
      }
      for (uint32_t i = 0; i < n; ++i) {
        // Mid and side are half the sum and half the difference, so adding and subtracting them
        // restores the channels. A low tone only on the left, L = 1 and R = 0, has mid 0.5 and
        // side 0.5; with the side filtered away both channels carry 0.5.
        const float mid = 0.5f * (L[i] + R[i]);
        const float side = mono_filters[1].tick(mono_filters[0].tick(0.5f * (L[i] - R[i])));
        L[i] = mid + side;
        R[i] = mid - side;
      }
    }

    // Level with its ramp, then the soft clip.
    const float out_peak = level_and_clip(L, R, n, level_gain, gain, shared.set[rows::soft_clip] > 0.5f);
    // The ramp reaches gain on the chunk's last frame, and the next chunk starts from there, so
    // the level has no step between chunks.
    level_gain = gain;

    // Silence and sleep.
    if (rendered || out_peak > 0.000001f) {
      silence_count = 0;
    } else {
      silence_count += n;
      const auto& s = shared.set;
      const bool frozen = s[rows::fx_shimmer_on] > 0.5f && s[rows::fx_shimmer_freeze] > 0.5f;
      const bool tails = s[rows::fx_delay_on] > 0.5f || s[rows::fx_reverb_on] > 0.5f ||
                         s[rows::fx_shimmer_on] > 0.5f || s[rows::fx_resonator_on] > 0.5f;
      // The quiet must last 0.25 s, or 6 s while an effect with a tail is on: 12000 or 288000
      // frames at 48000 Hz. A delay can be silent between repeats, hence the longer wait. A frozen
      // shimmer prevents sleep altogether, as sleep would stop the rack.
      const double limit = (tails ? 6.0 : 0.25) * double(sample_rate);
      if (!frozen && double(silence_count) > limit) asleep = true;
    }
    off += n;
  }
}

}  // namespace dsp::ondril::synth
