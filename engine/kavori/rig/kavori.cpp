/*
 * Builds complete set-ups away from the block loop and plays them in place on the left and right
 * buffers. `prepared` does the building, `set_state` publishes the result to `setups_`, and
 * `process` fades the output to zero, calls `install` and hands the replaced parts back. Plain
 * settings take a shorter path: `retarget` derives `target_` from `rig_` and `params_`, and
 * `process` moves `smooth_` towards it once per block. `prepare` rebuilds the set-up for its
 * sample rate and clears `heard_`, which lets `set_state` install directly until the first
 * non-empty block.
 */
#include "engine/kavori/rig/kavori.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/dsp/common/select.h"
#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/params.h"
#include "engine/kavori/rig/cost.h"
#include "engine/kavori/rig/derive.h"

namespace kavori::rig {
namespace {

// Loops up to kRows index `params_`, which holds ten floats, so the table must not grow past ten
// rows without it; `retarget` reads row 9 as the A/B switch.
constexpr size_t kRows = std::size(kParams);

using dsp::common::select;

// The ChanParams fields in order, for the per-block smoothing.
constexpr std::array<float ChanParams::*, 13> kFields = {
    &ChanParams::in_gain,  &ChanParams::drive_db, &ChanParams::tight_hz,  &ChanParams::push_db,  &ChanParams::sag,
    &ChanParams::low_clean, &ChanParams::bass,    &ChanParams::mid,       &ChanParams::treble,   &ChanParams::presence,
    &ChanParams::cab_blend, &ChanParams::out_gain, &ChanParams::drive_lin};

// The five parts a structural change consists of.
bool same_structure(const Rig& a, const Rig& b) {
  // The target section is not compared: a rig that differs just there is taken over by `set_state`
  // without building a set-up.
  return a.cab_db == b.cab_db && a.voicing == b.voicing && a.instrument == b.instrument && a.learned == b.learned &&
         a.nam == b.nam;
}

uint32_t bridge_latency(const LearnedRt* l) { return l && l->bridges ? l->bridges->first.latency : 0; }

// The fade of a swap over one sample: down while a set-up is pending, else up.
float faded(float f, bool pending, float step) { return pending ? std::max(f - step, 0.0f) : std::min(f + step, 1.0f); }

// Unlike `reset`, this also marks the channels stale, because `install` has just put them under a
// different rig.
void clear_learned(LearnedRt& l) {
  for (Chan* ch : {&l.left, &l.right}) {
    ch->clear();
    ch->stale = true;
  }
  if (l.bridges) {
    l.bridges->first.clear();
    l.bridges->second.clear();
  }
}

}  // namespace

Kavori::Kavori() : rig_(Rig::starter(Instrument::Guitar, "crunch")) {
  // `retarget` derives from the rig and the parameter rows, so both are filled first; copying the
  // result to `smooth_` starts without a glide.
  voicing_ = &rig_.voicing_record();
  for (size_t i = 0; i < kRows; ++i) params_[i] = float(kParams[i].def);
  retarget();
  smooth_ = target_;
}

ChanParams Kavori::derive() const { return rig::derive(rig_, params_); }

void Kavori::retarget() {
  target_ = derive();
  ab_target_ = params_[9] > 0.5f ? 1.0f : 0.0f;
}

void Kavori::set_params(const dsp::ParamMap& map) {
  // A name missing from the map goes back to its default rather than keeping its last value, so
  // the map is a full set of settings.
  for (size_t i = 0; i < kRows; ++i) {
    const auto it = map.find(kParams[i].name);
    const double v = it == map.end() ? kParams[i].def : it->second;
    params_[i] = std::clamp(float(v), float(kParams[i].min), float(kParams[i].max));
  }
  retarget();
}

bool Kavori::set_param_real(uint32_t index, double value) {
  if (index < kRows) {
    params_[index] = std::clamp(float(value), float(kParams[index].min), float(kParams[index].max));
    retarget();
  }
  return true;
}

// Gathers the expensive work, kernel design, target lookup, model build and share measurement,
// without touching what is playing. Without a learned model `share` stays 0.
Prepared Kavori::prepared(const Rig& rig, float rate) {
  ++builds_;
  Prepared p;
  p.rig = rig;
  p.kernel = cab::min_phase(rig.cab_db, cab::tap_count(rate, rig.instrument.bass()), rate);
  if (rig.target) p.target = target_get(*rig.target);
  if (auto l = LearnedRt::build(rig, rate)) {
    p.learned = std::make_unique<LearnedRt>(std::move(*l));
    p.share = float(network_share(*p.learned));
  }
  return p;
}

void Kavori::install(Prepared& p) {
  // Swapping leaves the replaced rig, target and model in `p`, so their memory is released by
  // whoever drops `p`, not here on the audio thread.
  std::swap(rig_, p.rig);
  voicing_ = &rig_.voicing_record();
  for (Chan* ch : {&left_, &right_}) {
    // The taps are copied into room that `prepare` reserved, which keeps this free of allocation
    // when `process` calls it.
    ch->fir.load(p.kernel);
    ch->clear();
    ch->stale = true;
  }
  std::swap(target_section_, p.target);
  std::swap(learned_, p.learned);
  std::swap(share_, p.share);
  if (learned_) clear_learned(*learned_);
  // Derived after the rig swap, and copied to `smooth_` so that the new rig does not glide in from
  // the old one's settings.
  target_ = derive();
  smooth_ = target_;
  // The new section may be shorter than the old one, so an old read position could lie past its
  // end.
  read_pos_ = 0;
}

void Kavori::prepare(uint32_t, float sample_rate) {
  const bool new_rate = sample_rate != rate_;
  rate_ = sample_rate;
  traces_.prepare(sample_rate);
  // Sized for the bass tap count whatever the current instrument is, so that a later swap to a
  // bass rig fits too. The reserve follows the channel replacement because a new Chan brings its
  // own filter.
  const size_t room = cab::tap_count(sample_rate, true);
  if (new_rate) {
    left_ = Chan(sample_rate);
    right_ = Chan(sample_rate);
  }
  left_.fir.reserve(room);
  right_.fir.reserve(room);
  dsp::common::Handover<Prepared>::Held waiting;
  // A waiting set-up was built for the previous rate, so just its rig is kept and everything else
  // is built again below.
  Rig rig = setups_.take(waiting) ? std::move(waiting->rig) : rig_;
  Prepared p = prepared(rig, sample_rate);
  install(p);
  fade_ = 1.0f;
  snap_ = true;
  heard_ = false;
}

void Kavori::set_state(std::optional<std::string_view> text) {
  // The paths below write `rig_`, `target_section_` and `target_` directly, and `process` reads
  // them without a lock.
  assert(!in_process_.load(std::memory_order_relaxed) && "set_state while the audio thread processes");
  setups_.collect();
  const bool same_text = text ? (last_text_ && *last_text_ == *text) : !last_text_;
  if (same_text) {
    // Repeating the same text builds nothing, but it does look again for a target section that was
    // not found before.
    if (!target_section_ && rig_.target) target_section_ = target_get(*rig_.target);
    return;
  }
  // Stored before parsing, so text that fails to parse is also recognised when it is repeated.
  last_text_ = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  std::optional<Rig> parsed = Rig::parse(text);
  Rig rig = parsed ? std::move(*parsed) : Rig::starter(Instrument::Guitar, "crunch");
  // With a set-up pending the in-place path is barred, since installing that older set-up later
  // would overwrite the rig taken here.
  if (same_structure(rig, rig_) && !setups_.pending()) {
    target_section_ = rig.target ? target_get(*rig.target) : nullptr;
    rig_ = std::move(rig);
    retarget();
    return;
  }
  setups_.publish(std::make_shared<Prepared>(prepared(rig, rate_)));
  if (!heard_) {
    // Nothing has been played since prepare: take the rig at once, as prepare does, rather
    // than fading out a starting rig nobody heard.
    dsp::common::Handover<Prepared>::Held p;
    setups_.take(p);
    install(*p);
    fade_ = 1.0f;
    snap_ = true;
  }
}

namespace {

// Without a rate bridge, C channels (one, or a stereo pair of the same shape) run a chunk at a
// time: the amp stage by stage over the chunk's sub-samples (a pair side by side), the cabinet
// partition by partition with its head's outputs side by side in vector lanes.
template <int C>
void run_chunked(Chan* const* ch, float* const* io, uint32_t n, bool pending, const ChanParams& start,
                 const ChanParams& smooth, const Voicing& v, float rate, float* const* fade, float& in_peak) {
  // The full fade takes 6 ms: at 48000 Hz that is 288 samples, so a step of 1/288.
  const float fade_step = 1.0f / (0.006f * rate);
  const float inv_n = 1.0f / float(n);
  constexpr uint32_t kChunk = 1024;
  // One `wet` buffer serves all channels because each channel mixes it into its output before the
  // next one fills it.
  float amp[C][kChunk], wet[kChunk], in_gain[kChunk], blend[kChunk], gain[kChunk];
  for (uint32_t at = 0; at < n; at += kChunk) {
    const uint32_t m = std::min(kChunk, n - at);
    bool any_wet = false;
    for (uint32_t q = 0; q < m; ++q) {
      // The ramp runs over the whole block, not the chunk, so chunk seams do not jump. With n =
      // 2048 the second chunk starts at 1025/2048, and the last sample reaches 1, exactly the
      // smoothed setting.
      const float f = float(at + q + 1) * inv_n;
      in_gain[q] = start.in_gain + (smooth.in_gain - start.in_gain) * f;
      blend[q] = start.cab_blend + (smooth.cab_blend - start.cab_blend) * f;
      gain[q] = start.out_gain + (smooth.out_gain - start.out_gain) * f;
      any_wet |= blend[q] > 5e-4f;
    }
    // Must come before the mixing below, which writes the output over the input in the same
    // buffers.
    for (int c = 0; c < C; ++c)
      for (uint32_t q = 0; q < m; ++q) in_peak = std::max(in_peak, std::fabs(io[c][at + q]));
    if constexpr (C == 1) {
      ch[0]->amp_run(smooth, v, io[0] + at, in_gain, m, amp[0]);
    } else {
      Chan::amp_run2(*ch[0], *ch[1], smooth, v, io[0] + at, io[1] + at, in_gain, m, amp[0], amp[1]);
    }
    for (int c = 0; c < C; ++c) {
      if (any_wet) {
        ch[c]->fir.run_block(amp[c], m, wet);
      } else {
        // The cabinet is not audible in this chunk, but its filter still gets the samples, so its
        // history is right when the blend rises again.
        for (uint32_t q = 0; q < m; ++q) ch[c]->fir.write(amp[c][q]);
      }
      float f = *fade[c];
      float* o = io[c] + at;
      if (!pending && f == 1.0f) {
        // Faded in: the fade stays exactly 1, so the frames are independent and run in vector lanes.
        if (any_wet) {
          for (uint32_t q = 0; q < m; ++q) {
            const float y = select(blend[q] > 5e-4f, blend[q] * wet[q] + (1.0f - blend[q]) * amp[c][q], amp[c][q]);
            const float out = y * gain[q];
            o[q] = select(std::fabs(out) < 1e-15f, 0.0f, out);
          }
        } else {
          for (uint32_t q = 0; q < m; ++q) {
            const float out = amp[c][q] * gain[q];
            o[q] = select(std::fabs(out) < 1e-15f, 0.0f, out);
          }
        }
      } else {
        for (uint32_t q = 0; q < m; ++q) {
          f = pending ? std::max(f - fade_step, 0.0f) : std::min(f + fade_step, 1.0f);
          float y = amp[c][q];
          // If `any_wet` is false, no blend in this chunk exceeds 5e-4, so the unfilled `wet` is
          // not read here.
          if (blend[q] > 5e-4f) y = blend[q] * wet[q] + (1.0f - blend[q]) * y;
          const float out = y * gain[q] * f;
          o[q] = std::fabs(out) < 1e-15f ? 0.0f : out;
        }
      }
      *fade[c] = f;
    }
  }
  for (int c = 0; c < C; ++c) ch[c]->flush_biquads();
}

}  // namespace

void Kavori::run_channel(Chan& ch, neural::infer::Bridge* bridge, float* io, uint32_t n, bool pending,
                         const ChanParams& start, float& fade, float& in_peak) {
  ch.configure(smooth_, *voicing_, rig_.instrument);
  ch.drive_peak = 0.0f;
  const float fade_step = 1.0f / (0.006f * rate_);
  const float inv_n = 1.0f / float(n);
  // Just the three gains are interpolated per sample; the other fields hold the block's smoothed
  // value throughout.
  ChanParams s = smooth_;
  const Voicing& v = *voicing_;
  if (!bridge) {
    Chan* chs[1] = {&ch};
    float* ios[1] = {io};
    float* fades[1] = {&fade};
    run_chunked<1>(chs, ios, n, pending, start, smooth_, *voicing_, rate_, fades, in_peak);
    return;
  }
  for (uint32_t k = 1; k <= n; ++k) {
    const float f = float(k) * inv_n;
    s.in_gain = start.in_gain + (smooth_.in_gain - start.in_gain) * f;
    s.cab_blend = start.cab_blend + (smooth_.cab_blend - start.cab_blend) * f;
    s.out_gain = start.out_gain + (smooth_.out_gain - start.out_gain) * f;
    const float x = io[k - 1];
    in_peak = std::max(in_peak, std::fabs(x));
    fade = pending ? std::max(fade - fade_step, 0.0f) : std::min(fade + fade_step, 1.0f);
    // The output gain and cabinet blend reach the channel through `s`, so only the swap fade is
    // left to apply afterwards.
    const float y = bridge ? bridge->step(x, [&](float u) { return ch.tick(s, v, u); }) : ch.tick(s, v, x);
    // The channels' denormal guards leave a constant residue near 1e-18, inaudible and far above
    // the denormal range; outputs below -300 dBFS are written as exact zeros so that silence
    // stays silence for whatever follows.
    const float out = y * fade;
    io[k - 1] = std::fabs(out) < 1e-15f ? 0.0f : out;
  }
  ch.flush_biquads();
}

bool Kavori::plays_dry(const LearnedRt* learned, float share) const {
  // A share exactly at the budget still plays, and a rig without a learned model is never passed
  // dry.
  return learned && !offline_ && share > kRealTimeBudget;
}

void Kavori::run_dry(float* left, float* right, uint32_t n, bool pending, float& in_peak) {
  const float step = 1.0f / (0.006f * rate_);
  float f = fade_;
  for (uint32_t i = 0; i < n; ++i) {
    in_peak = std::max({in_peak, std::fabs(left[i]), std::fabs(right[i])});
    // One fade drives both sides. It has to keep moving even when dry, because a pending set-up is
    // installed once it reaches zero.
    f = faded(f, pending, step);
    left[i] *= f;
    right[i] *= f;
  }
  fade_ = f;
}

void Kavori::process(float* left, float* right, uint32_t n, const dsp::ProcessCtx& ctx) {
  // An empty block must leave before `heard_` is set and before the divisions by n further down.
  if (n == 0) return;
  in_process_.store(true, std::memory_order_relaxed);
  heard_ = true;

  // 1. Mono detection.
  bool identical = true;
  for (uint32_t i = 0; i < n && identical; ++i) identical = left[i] == right[i];
  mono_run_ = identical ? mono_run_ + n : 0;
  // Needs more than one second of equal samples: at 48000 Hz with blocks of 512, block 93 ends at
  // 47616 and block 94 at 48128, so block 94 is the first to run mono.
  const bool run_mono = identical && mono_run_ > uint64_t(rate_);
  if (mono_ && !run_mono) {
    // The right channel did not run during mono, so it takes over the left one's state before both
    // run again; otherwise it would resume from a history over a second old.
    right_.copy_state(left_);
    if (learned_) {
      learned_->right.copy_state(learned_->left);
      if (learned_->bridges) learned_->bridges->second.copy_state(learned_->bridges->first);
    }
  }
  mono_ = run_mono;

  // 2. Smoothing, once per block.
  const ChanParams start = smooth_;
  if (snap_) {
    // `start` was copied before this jump, so the three interpolated gains still ramp across this
    // block from their former values.
    smooth_ = target_;
    snap_ = false;
  } else if (!(smooth_ == target_)) {
    // The exponent scales with n, so the glide does not depend on block size. At 48000 Hz, 512
    // samples cover 1 - exp(-512/1200), about 35 % of the distance, the same as two blocks of 256.
    const float a = 1.0f - std::exp(-float(n) / (0.025f * rate_));
    for (auto field : kFields) {
      float& s = smooth_.*field;
      const float t = target_.*field;
      s += (t - s) * a;
      // Ends the glide, which would otherwise only approach the target. The tolerance is relative
      // for large values and 1e-5 at zero: a target of 999 is taken from 0.01 away.
      if (std::fabs(t - s) <= (std::fabs(t) + 1.0f) * 1e-5f) s = t;
    }
  }

  // 3. The channels.
  const bool pending = setups_.pending();
  float in_peak = 0.0f;
  float fade_left = fade_, fade_right = fade_;
  Chan& lch = learned_ ? learned_->left : left_;
  Chan& rch = learned_ ? learned_->right : right_;
  neural::infer::Bridge* lb = learned_ && learned_->bridges ? &learned_->bridges->first : nullptr;
  neural::infer::Bridge* rb = learned_ && learned_->bridges ? &learned_->bridges->second : nullptr;
  const bool dry = plays_dry(learned_.get(), share_);
  if (dry) {
    lch.drive_peak = 0.0f;
    run_dry(left, right, n, pending, in_peak);
    // `fade_` is assigned from `fade_left` after the channels, so the value `run_dry` stored has
    // to be carried over.
    fade_left = fade_;
  } else if (!mono_ && !lb && !rb) {
    // The stereo pair side by side.
    lch.configure(smooth_, *voicing_, rig_.instrument);
    rch.configure(smooth_, *voicing_, rig_.instrument);
    lch.drive_peak = rch.drive_peak = 0.0f;
    Chan* chs[2] = {&lch, &rch};
    float* ios[2] = {left, right};
    float* fades[2] = {&fade_left, &fade_right};
    run_chunked<2>(chs, ios, n, pending, start, smooth_, *voicing_, rate_, fades, in_peak);
  } else {
    run_channel(lch, lb, left, n, pending, start, fade_left, in_peak);
    if (!mono_) run_channel(rch, rb, right, n, pending, start, fade_right, in_peak);
  }

  // 4. The fade, and the mono copy.
  fade_ = fade_left;
  // In mono the right buffer still holds input; the dry path has already written both sides.
  if (mono_ && !dry) std::copy(left, left + n, right);

  // 5. Installation once the output has faded out.
  if (dsp::common::Handover<Prepared>::Held p; pending && fade_ <= 0.0f && setups_.take(p)) {
    // The rest of this block is already silent, and the new set-up fades up from zero in the next
    // one. `p` then holds the replaced parts, which `retire` passes on so that they are not freed
    // here.
    install(*p);
    setups_.retire(p);
  }

  // 6. Transport start restarts the section.
  if (ctx.playing && !playing_) read_pos_ = 0;
  playing_ = ctx.playing;

  // 7. Output loudness.
  double sum = 0.0;
  // Measured before the A/B mix, so the reference section does not influence the loudness it is
  // matched to.
  for (uint32_t i = 0; i < n; ++i) {
    const double m = 0.5 * (double(left[i]) + double(right[i]));
    sum += m * m;
  }
  const float ms = float(sum / double(n));
  // Blocks below about -70 dB are left out, so pauses do not drag the loudness down; the first
  // louder block sets the value directly.
  if (ms > 1e-7f) {
    mean_square_ = mean_square_ > 0.0f
                       ? mean_square_ + (ms - mean_square_) * (1.0f - std::exp(-float(n) / (1.5f * rate_)))
                       : ms;
  }

  // 8. A/B against the target section.
  dsp::tap::FxTap& tap = *traces_.tap();
  if (ab_target_ > 0.0f || ab_pos_ > 0.0f) {
    const TargetSection* sec = target_section_.get();
    if (!sec || sec->samples.empty()) {
      ab_pos_ = 0.0f;
    } else {
      const uint64_t len = sec->samples.size();
      const float out_rms = mean_square_ > 0.0f ? std::sqrt(mean_square_) : 0.1f;
      // An output RMS of 0.2 against a section RMS of 0.05 gives a level of 4; the clamp bounds
      // extreme ratios.
      const float level = std::clamp(out_rms / sec->rms, 0.05f, 8.0f);
      // The ramp at each end of the section lasts 20 ms, at most a quarter of its length, and at
      // least one sample so that the division below is defined. A section of 2000 samples at 48000
      // Hz gets 500 instead of 960.
      const uint64_t edge = std::max<uint64_t>(std::min<uint64_t>(uint64_t(0.02f * rate_), len / 4), 1);
      const float step = std::clamp(ab_target_ - ab_pos_, -1.0f, 1.0f) / (0.02f * rate_);
      for (uint32_t i = 0; i < n; ++i) {
        ab_pos_ = std::clamp(ab_pos_ + step, 0.0f, 1.0f);
        const uint64_t p = read_pos_;
        // Zero at the first and last sample, which hides the seam when the section loops.
        const float env = std::min(float(std::min(p, len - 1 - p)) / float(edge), 1.0f);
        const float t = std::clamp(level * sec->samples[p] * env, -1.0f, 1.0f);
        left[i] = (1.0f - ab_pos_) * left[i] + ab_pos_ * t;
        right[i] = (1.0f - ab_pos_) * right[i] + ab_pos_ * t;
        read_pos_ = p + 1 >= len ? 0 : p + 1;
      }
      tap.store(meter::kReference, float(read_pos_) / float(len));
    }
  }

  // 9. The tap.
  float out_peak = 0.0f;
  for (uint32_t at = 0; at < n;) {
    constexpr uint32_t kSpan = 256;
    float mid[kSpan];
    const uint32_t m = std::min(kSpan, n - at);
    // Taken after the A/B mix, so scope and peak show what is heard. Opposite sides cancel: 0.8
    // and -0.8 give a peak of 0.
    for (uint32_t i = 0; i < m; ++i) mid[i] = 0.5f * (left[at + i] + right[at + i]);
    for (uint32_t i = 0; i < m; ++i) out_peak = std::max(out_peak, std::fabs(mid[i]));
    tap.rings[kRingScope]->push_span(mid, m);
    at += m;
  }
  tap.store(meter::kInputPeak, in_peak);
  tap.store(meter::kDrivePeak, lch.drive_peak);
  tap.store(meter::kOutputPeak, out_peak);
  // A sag factor of 0.5 reads as about 6 dB; the floor keeps the logarithm finite and caps the
  // reading at 120 dB.
  tap.store(meter::kSagDb, -20.0f * std::log10(std::max(lch.last_sag, 1e-6f)));
  tap.store(meter::kAbPosition, ab_pos_);
  // This was measured when the set-up was built and does not follow the timing of the current
  // block.
  tap.store(meter::kCpuShare, share_);
  tap.store(meter::kOverBudget, share_ > kRealTimeBudget ? 1.0f : 0.0f);
  tap.store(meter::kDry, dry ? 1.0f : 0.0f);
  in_process_.store(false, std::memory_order_relaxed);
}

void Kavori::reset() {
  for (Chan* ch : {&left_, &right_}) ch->clear();
  if (learned_) {
    learned_->left.clear();
    learned_->right.clear();
    if (learned_->bridges) {
      learned_->bridges->first.clear();
      learned_->bridges->second.clear();
    }
  }
  read_pos_ = 0;
  // Mono has to be earned again, so the next block runs both channels, the right one from a copy
  // of the cleared left if mono was active.
  mono_run_ = 0;
}

uint32_t Kavori::latency() const {
  // A pending set-up already answers for itself, so the latency reported is that of the rig about
  // to play.
  if (setups_.pending())
    if (const std::shared_ptr<Prepared> p = setups_.latest())
      return plays_dry(p->learned.get(), p->share) ? 0 : bridge_latency(p->learned.get());
  return plays_dry(learned_.get(), share_) ? 0 : bridge_latency(learned_.get());
}

}  // namespace kavori::rig
