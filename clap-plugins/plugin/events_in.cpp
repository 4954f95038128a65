// The events a block hears, gathered into one change list and one MIDI list, both by frame:
// what a parameter flush took, then the editor's ring, then the host's list. Parameter values
// are decoded in one place for the process call and the flush alike.
#include <algorithm>
#include <cmath>
#include <optional>

#include "clap-plugins/plugin/instance.h"
#include "clap-plugins/plugin/out_events.h"

namespace plugin {

namespace {

struct HostValue {
  uint32_t index;
  double value;  // sanitised for its row
};

// A well-formed parameter value event of the host's list, by row index; none for anything else.
std::optional<HostValue> decode_value(const clap_event_header_t* h, const params::Table& t) {
  if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
      h->size < sizeof(clap_event_param_value_t))
    return std::nullopt;
  const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(h);
  const int idx = t.by_id(pv->param_id);
  if (idx < 0) return std::nullopt;
  return HostValue{uint32_t(idx), t.sanitize(uint32_t(idx), pv->value)};
}

// A note event of the host's list as MIDI; a choke counts as a note-off.
std::optional<dsp::MidiEvent> decode_note(const clap_event_header_t* h, uint32_t frame) {
  if (h->size < sizeof(clap_event_note_t)) return std::nullopt;
  const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
  if (n->key < 0 || n->key > 127) return std::nullopt;
  const uint8_t ch = uint8_t(n->channel >= 0 && n->channel < 16 ? n->channel : 0);
  dsp::MidiEvent m;
  m.frame = frame;
  m.d1 = uint8_t(n->key);
  if (h->type == CLAP_EVENT_NOTE_ON) {
    const double vel = std::isfinite(n->velocity) ? std::clamp(n->velocity, 0.0, 1.0) : 0.0;
    m.status = uint8_t(0x90 | ch);
    m.d2 = uint8_t(std::clamp<long>(std::lround(vel * 127.0), 1, 127));
  } else {
    m.status = uint8_t(0x80 | ch);
    m.d2 = 0;
  }
  return m;
}

// An editor note as MIDI at frame 0.
dsp::MidiEvent gui_note(const rt::GuiEv& e) {
  dsp::MidiEvent m;
  m.frame = 0;
  m.status = e.kind == rt::GuiEv::NoteOn ? 0x90 : 0x80;
  m.d1 = e.key & 0x7F;
  m.d2 = e.kind == rt::GuiEv::NoteOn ? std::max<uint8_t>(1, e.velocity & 0x7F) : 0;
  return m;
}

}  // namespace

void Instance::drop() const noexcept { shared_->dropped.fetch_add(1, std::memory_order_relaxed); }

void Instance::add_change(AudioHalf& R, uint32_t frame, uint32_t index, double value) noexcept {
  // Keep the list in time order even if a host sends an event out of order.
  if (!R.changes.empty() && frame < R.changes.back().frame) frame = R.changes.back().frame;
  push_or_drop(R.changes, Change{frame, index, value}, shared_->dropped);
}

void Instance::add_midi(AudioHalf& R, const dsp::MidiEvent& in) noexcept {
  dsp::MidiEvent e = in;
  if (!R.midi.empty() && e.frame < R.midi.back().frame) e.frame = R.midi.back().frame;
  if (!R.midi.push(e)) {
    drop();
    return;
  }
  if (row_.def.kind == desc::Kind::Instrument) {
    const size_t k = size_t(e.channel()) * 128 + (e.d1 & 0x7F);
    if (e.is_note_on()) {
      if (R.held[k]++ == 0) ++R.nheld;
    } else if (e.is_note_off()) {
      if (R.held[k] && --R.held[k] == 0) --R.nheld;
    } else if (e.kind() == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
      R.held.fill(0);
      R.nheld = 0;
    }
  }
}

void Instance::collect_events(AudioHalf& R, const clap_input_events_t* in, uint32_t frames) noexcept {
  R.changes.clear();
  R.midi.clear();
  R.out.clear();
  for (const Change& c : R.pending) add_change(R, 0, c.index, c.value);
  R.pending.clear();
  if (R.release_sounding) {
    // A replaced or reset note effect leaves no note hanging.
    for (size_t k = 0; k < R.sounding.size(); ++k)
      if (R.sounding[k]) {
        add_out(R, {0, OutEv::Midi, {uint8_t(0x80 | (k / 128)), uint8_t(k % 128), 0}, 0, 0.0});
        R.sounding[k] = 0;
      }
    R.release_sounding = false;
  }
  for (const dsp::MidiEvent& m : R.pending_notes) add_midi(R, m);
  R.pending_notes.clear();
  read_gui(R, true, nullptr);
  read_host_events(R, in, frames);
}

// GUI ring: values are sanitised into the shared block and the change list (frame 0), notes
// become MIDI at frame 0, gestures and values are echoed to the host. In a flush (`direct`) the
// echoes go out at once and the values wait in the pending list for the next block.
void Instance::read_gui(AudioHalf& R, bool in_block, const clap_output_events_t* direct) noexcept {
  const params::Table& t = table();
  rt::GuiEv e;
  while (shared_->gui.pop(e)) {
    if (e.kind == rt::GuiEv::Stop) break;
    if (e.kind == rt::GuiEv::NoteOn || e.kind == rt::GuiEv::NoteOff) {
      // An audition's cue goes just before its note-on, at the same frame.
      const bool cued = e.kind == rt::GuiEv::NoteOn && e.cue != 0;
      const dsp::MidiEvent cue{0, dsp::kAuditionCue, uint8_t(e.key & 0x7F), e.cue, 3};
      const dsp::MidiEvent m = gui_note(e);
      if (in_block) {
        if (cued) add_midi(R, cue);
        add_midi(R, m);
      } else {
        // A flush keeps notes (a lost note-off would hang).
        if (cued) push_or_drop(R.pending_notes, cue, shared_->dropped);
        push_or_drop(R.pending_notes, m, shared_->dropped);
      }
      continue;
    }
    if (e.index >= t.size()) continue;
    OutEv o{0, OutEv::Value, {0, 0, 0}, e.index, 0.0};
    if (e.kind == rt::GuiEv::Begin) {
      o.kind = OutEv::Begin;
    } else if (e.kind == rt::GuiEv::End) {
      o.kind = OutEv::End;
    } else {
      const double v = t.sanitize(e.index, e.value);
      shared_->store(e.index, v);
      o.value = v;
      if (in_block)
        add_change(R, 0, e.index, v);
      else
        push_or_drop(R.pending, Change{0, e.index, v}, shared_->dropped);
    }
    if (direct) {
      R.out.clear();
      add_out(R, o);
      emit_out(R, direct);
    } else {
      add_out(R, o);
    }
  }
}

// A controller completes an armed MIDI learn or drives the parameter bound to it (and is not
// passed on); every other channel message goes to the device.
void Instance::read_midi(AudioHalf& R, uint32_t frame, const clap_event_midi_t& me) noexcept {
  const params::Table& t = table();
  const uint8_t status = me.data[0];
  const uint8_t kind = status & 0xF0;
  if (kind < 0x80 || kind == 0xF0) return;  // channel messages only
  const uint8_t d1 = me.data[1] & 0x7F, d2 = me.data[2] & 0x7F;
  if (kind == 0xB0 && d1 < rt::kCcCount) {
    uint32_t armed = shared_->learn.load(std::memory_order_seq_cst);
    if (armed != 0 && armed <= t.size() && shared_->learn.compare_exchange_strong(armed, 0)) {
      for (auto& c : shared_->cc_map)
        if (c.load(std::memory_order_relaxed) == armed) c.store(0, std::memory_order_relaxed);
      shared_->cc_map[d1].store(armed, std::memory_order_release);
      shared_->raise(rt::kLearned);
      request_callback();
      return;
    }
    const uint32_t bound = shared_->cc_map[d1].load(std::memory_order_acquire);
    if (bound != 0 && bound <= t.size()) {
      const uint32_t idx = bound - 1;
      const double v = t.from_cc(idx, d2);
      shared_->store(idx, v);
      add_change(R, frame, idx, v);
      add_out(R, {frame, OutEv::Begin, {0, 0, 0}, idx, 0.0});
      add_out(R, {frame, OutEv::Value, {0, 0, 0}, idx, v});
      add_out(R, {frame, OutEv::End, {0, 0, 0}, idx, 0.0});
      return;
    }
  }
  dsp::MidiEvent m;
  m.frame = frame;
  m.status = status;
  m.d1 = d1;
  m.d2 = d2;
  m.len = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
  add_midi(R, m);
}

void Instance::read_host_events(AudioHalf& R, const clap_input_events_t* in, uint32_t frames) noexcept {
  if (!in || !in->size || !in->get) return;
  const params::Table& t = table();
  const uint32_t count = in->size(in);
  const uint32_t last = frames ? frames - 1 : 0;
  for (uint32_t k = 0; k < count; ++k) {
    const clap_event_header_t* h = in->get(in, k);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    const uint32_t frame = std::min(h->time, last);
    switch (h->type) {
      case CLAP_EVENT_NOTE_ON:
      case CLAP_EVENT_NOTE_OFF:
      case CLAP_EVENT_NOTE_CHOKE:
        if (const auto m = decode_note(h, frame)) add_midi(R, *m);
        break;
      case CLAP_EVENT_PARAM_VALUE:
        if (const auto pv = decode_value(h, t)) {
          shared_->store(pv->index, pv->value);
          shared_->store_host_value(pv->index, pv->value);
          add_change(R, frame, pv->index, pv->value);
        }
        break;
      case CLAP_EVENT_MIDI:
        if (h->size >= sizeof(clap_event_midi_t)) read_midi(R, frame, *reinterpret_cast<const clap_event_midi_t*>(h));
        break;
      default:
        break;
    }
  }
}

void Instance::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  const params::Table& t = table();
  const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
  if (rt_) {
    AudioHalf& R = *rt_;
    R.out.clear();
    read_gui(R, false, out);
    for (uint32_t k = 0; k < count; ++k)
      if (const auto pv = decode_value(in->get(in, k), t)) {
        shared_->store(pv->index, pv->value);
        shared_->store_host_value(pv->index, pv->value);
        push_or_drop(R.pending, Change{0, pv->index, pv->value}, shared_->dropped);
      }
    return;
  }
  // Inactive (main thread): queued gestures and values become host events; the next build reads
  // the shared block.
  rt::GuiEv e;
  while (shared_->gui.pop(e)) {
    if (e.kind == rt::GuiEv::Stop) break;
    if (e.index >= t.size() || !out || !out->try_push) continue;
    if (e.kind == rt::GuiEv::Value) {
      const double v = t.sanitize(e.index, e.value);
      shared_->store(e.index, v);
      push_value(out, 0, t.defs[e.index].id, v);
    } else if (e.kind == rt::GuiEv::Begin || e.kind == rt::GuiEv::End) {
      push_gesture(out, 0, t.defs[e.index].id, e.kind == rt::GuiEv::Begin);
    }
  }
  for (uint32_t k = 0; k < count; ++k)
    if (const auto pv = decode_value(in->get(in, k), t)) {
      shared_->store(pv->index, pv->value);
      shared_->store_host_value(pv->index, pv->value);
    }
}

}  // namespace plugin
