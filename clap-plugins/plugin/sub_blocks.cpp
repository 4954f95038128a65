// Values into builds, and the live build run in sub-blocks that end where the next change takes
// effect, on a multiple of 16 frames.
#include <algorithm>

#include "clap-plugins/plugin/instance.h"

namespace plugin {

namespace {
inline uint32_t q16(uint32_t frame) { return frame & ~15u; }
}  // namespace

// The one place a value reaches a build: the sidechain switch is the layer's own; a device row
// goes into the build's map and, unless the device prepares on the main thread, into the
// processor in place when `in_place` (else the caller hands over the whole map).
Instance::Applied Instance::apply_value(ProcessorBuild& b, uint32_t index, double value, bool in_place) noexcept {
  if (b.applied[index] == value) return Applied::Unchanged;
  b.applied[index] = value;
  if (index >= table().device_rows) {
    b.sc_external = value >= 0.5;
    return Applied::Done;
  }
  *b.slot[index] = value;
  if (uses_prebuilt_ || (table().defs[index].flags & params::MainThreadPrep)) return Applied::Prepare;
  if (in_place && b.proc->set_param_real(index, value)) return Applied::Done;
  return Applied::FullMap;
}

void Instance::apply_change(const Change& c, bool& needs_prep) noexcept {
  ProcessorBuild& b = *rt_->live;
  switch (apply_value(b, c.index, c.value, true)) {
    case Applied::Prepare: needs_prep = true; break;
    case Applied::FullMap: b.proc->set_params(b.map); break;
    default: break;
  }
}

// A build coming live takes every value that moved since it was made; one full map at the end
// stands for every in-place update that failed.
bool Instance::bring_to_live(ProcessorBuild& b, bool& needs_prep) noexcept {
  bool full = false;
  for (uint32_t i = 0; i < table().size(); ++i) {
    switch (apply_value(b, i, shared_->value(i), !full)) {
      case Applied::Prepare: needs_prep = true; break;
      case Applied::FullMap: full = true; break;
      default: break;
    }
  }
  if (full) b.proc->set_params(b.map);
  return full;
}

// Runs the live build over the block. A note effect's events collect in `note_out` with block
// frames. Answers whether a change asks for main-thread preparation.
bool Instance::run_sub_blocks(AudioHalf& R, uint32_t n, const dsp::ProcessCtx& block_ctx,
                              dsp::MidiOutList& note_out) noexcept {
  const desc::Kind kind = row_.def.kind;
  const bool sc_port = row_.def.sidechain && kind == desc::Kind::AudioEffect;
  bool needs_prep = false;
  uint32_t ci = 0, mi = 0;
  const uint32_t nchanges = R.changes.size(), nmidi = R.midi.size();
  for (uint32_t pos = 0; pos < n;) {
    while (ci < nchanges && q16(R.changes[ci].frame) <= pos) apply_change(R.changes[ci++], needs_prep);
    uint32_t end = std::min(n, pos + kMaxSub);
    if (ci < nchanges) end = std::min(end, q16(R.changes[ci].frame));
    const uint32_t len = end - pos;
    uint32_t ns = 0;
    while (mi < nmidi && (R.midi[mi].frame < end || end == n)) {
      R.sub[ns] = R.midi[mi++];
      R.sub[ns].frame = std::min(R.sub[ns].frame - std::min(R.sub[ns].frame, pos), len - 1);
      ++ns;
    }
    ProcessorBuild& live = *R.live;
    dsp::ProcessCtx ctx = block_ctx;
    ctx.position = R.position + pos;
    if (kind == desc::Kind::NoteEffect) {
      ctx.events = {};
      const uint32_t before = note_out.size();
      live.proc->process_midi(len, ctx, {R.sub.data(), ns}, false, note_out);
      for (uint32_t k = before; k < note_out.size(); ++k) {
        dsp::MidiEvent& e = R.note_out[k];
        e.frame = std::min(e.frame, len - 1) + pos;
      }
    } else {
      ctx.events = {R.sub.data(), ns};
      if (sc_port && R.sc_present && (row_.def.sidechain_always || live.sc_external))
        ctx.sidechain = dsp::Sidechain{{R.sc_l.data() + pos, len}, {R.sc_r.data() + pos, len}};
      live.proc->process(R.l.data() + pos, R.r.data() + pos, len, ctx);
    }
    R.live_age += len;
    pos = end;
  }
  while (ci < nchanges) apply_change(R.changes[ci++], needs_prep);
  if (n > 0) shared_->tap_ran(R.live->tap_generation);
  return needs_prep;
}

}  // namespace plugin
