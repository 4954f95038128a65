// Builds leaving the live place: a replaced effect crossfades into its successor, a replaced
// instrument keeps sounding its notes for the hold time and then fades; up to four ring at once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clap-plugins/plugin/instance.h"

namespace plugin {

namespace {

constexpr float kQuietPeak = 0.00001f;
constexpr uint32_t kQuietFrames = 4095;

// Tails hear only what ends sound: note-offs, sustain, all-sound-off and all-notes-off.
inline bool for_tails(const dsp::MidiEvent& e) {
  if (e.is_note_off()) return true;
  return e.kind() == 0xB0 && (e.d1 == 64 || e.d1 == 120 || e.d1 == 123);
}

}  // namespace

bool Instance::retire(AudioHalf& R, ProcessorBuild* b) noexcept {
  if (!R.builds_out.push(b)) return false;
  shared_->raise(rt::kDrain);
  request_callback();
  return true;
}

void Instance::hand_over(ProcessorBuild* b) noexcept {
  AudioHalf& R = *rt_;
  ProcessorBuild* old = R.live;
  const bool to_tail = b->crossfade && row_.def.kind != desc::Kind::NoteEffect;
  if (to_tail) {
    int slot = -1;
    for (int i = 0; i < kTails; ++i)
      if (!R.tails[i].build) {
        slot = i;
        break;
      }
    if (slot < 0) {  // the one that has run longest leaves; ties go to the later slot
      slot = 0;
      for (int i = 1; i < kTails; ++i)
        if (R.tails[i].age >= R.tails[slot].age) slot = i;
      retire(R, R.tails[slot].build);
    }
    const bool sc = row_.def.sidechain && (row_.def.sidechain_always || old->sc_external);
    R.tails[slot] = Tail{old, sc, 0, R.live_age, 0};
  } else {
    retire(R, old);
  }
  if (row_.def.kind == desc::Kind::NoteEffect) R.release_sounding = true;
  R.live = b;
  R.live_age = 0;
  bool prep = false;
  bring_to_live(*b, prep);
  if (prep) {
    shared_->raise(rt::kPrepare);
    request_callback();
  }
  shared_->raise(rt::kDrain);
  request_callback();
}

void Instance::run_tails(AudioHalf& R, uint32_t n, const dsp::ProcessCtx& block_ctx) noexcept {
  bool any = false;
  for (const Tail& t : R.tails) any |= t.build != nullptr;
  if (!any) return;
  // The events tails hear, with block frames.
  uint32_t ntm = 0;
  for (const dsp::MidiEvent& e : R.midi)
    if (for_tails(e)) R.tail_midi[ntm++] = e;
  const bool effect = row_.def.kind != desc::Kind::Instrument;
  for (Tail& t : R.tails) {
    if (!t.build) continue;
    bool done = false;
    uint32_t ei = 0;
    for (uint32_t pos = 0; pos < n && !done;) {
      const uint32_t len = std::min(kMaxSub, n - pos);
      uint32_t ns = 0;
      while (ei < ntm && R.tail_midi[ei].frame < pos + len) {
        R.sub[ns] = R.tail_midi[ei++];
        R.sub[ns++].frame -= pos;
      }
      dsp::ProcessCtx ctx = block_ctx;
      ctx.events = {R.sub.data(), ns};
      ctx.position = block_ctx.position + pos;
      ctx.sidechain.reset();
      if (t.sidechain && R.sc_present) ctx.sidechain = dsp::Sidechain{{R.sc_l.data() + pos, len}, {R.sc_r.data() + pos, len}};
      if (effect) {
        std::memcpy(R.tl.data(), R.in_l.data() + pos, len * sizeof(float));
        std::memcpy(R.tr.data(), R.in_r.data() + pos, len * sizeof(float));
      } else {
        std::memset(R.tl.data(), 0, len * sizeof(float));
        std::memset(R.tr.data(), 0, len * sizeof(float));
      }
      t.build->proc->process(R.tl.data(), R.tr.data(), len, ctx);
      float* l = R.l.data() + pos;
      float* r = R.r.data() + pos;
      if (effect) {
        // A linear crossfade from the old build into the new one.
        const double inv = 1.0 / double(R.xfade_frames);
        for (uint32_t i = 0; i < len; ++i) {
          const uint64_t k = t.ran + i;
          const float g = k >= R.xfade_frames ? 1.0f : float(double(k) * inv);
          l[i] = l[i] * g + R.tl[i] * (1.0f - g);
          r[i] = r[i] * g + R.tr[i] * (1.0f - g);
        }
        t.ran += len;
        done = t.ran >= R.xfade_frames;
      } else {
        // Full level for the hold time, then a linear fade; or early out once quiet.
        const double inv = 1.0 / double(R.fade_frames);
        for (uint32_t i = 0; i < len; ++i) {
          const uint64_t k = t.ran + i;
          float g = 1.0f;
          if (k >= R.hold_frames) g = k - R.hold_frames >= R.fade_frames ? 0.0f : float(1.0 - double(k - R.hold_frames) * inv);
          const float a = R.tl[i], b = R.tr[i];
          l[i] += a * g;
          r[i] += b * g;
          if (std::max(std::fabs(a), std::fabs(b)) < kQuietPeak) {
            ++t.quiet;
          } else {
            t.quiet = 0;
          }
        }
        t.ran += len;
        done = t.ran >= R.hold_frames + R.fade_frames || (t.ran > kQuietFrames && t.quiet > kQuietFrames);
      }
      t.age += len;
      pos += len;
    }
    if (done && retire(R, t.build)) t = Tail{};
  }
}

}  // namespace plugin
