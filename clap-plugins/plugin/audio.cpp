// The audio-thread half of an instance: one block from the host's process call to the device
// and back. Nothing here allocates, frees, locks or waits: lists and buffers were sized at
// activation and every build that leaves goes back to the main thread through a ring.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clap-plugins/plugin/instance.h"

namespace plugin {

namespace {

constexpr float kMinNormal = 1.1754944e-38f;
constexpr float kQuietPeak = 0.00001f;
constexpr uint32_t kQuietFrames = 4095;

inline uint32_t q16(uint32_t frame) { return frame & ~15u; }

// No signal goes beyond +-1000 (60 dB above full scale): a sample out there is broken data like a
// non-finite one, and becomes 0 like it. Let through, a finite but huge sample (float's largest is
// 3.4e38) overflows the devices' filters into infinities and leaves NaN in their state for good;
// held to the bound instead, a run of it would still drive a compressor 60 dB deep, to come back
// only after seconds. Each sample made 0 is counted, so that a host can see it.
constexpr float kInputBound = 1000.0f;
inline float clean_in(float x, uint32_t& cleaned) {
  const bool keep = std::fabs(x) <= kInputBound;  // false for NaN and the infinities
  cleaned += !keep;
  return keep ? x : 0.0f;
}

// Tails hear only what ends sound: note-offs, sustain, all-sound-off and all-notes-off.
inline bool for_tails(const dsp::MidiEvent& e) {
  if (e.is_note_off()) return true;
  return e.kind() == 0xB0 && (e.d1 == 64 || e.d1 == 120 || e.d1 == 123);
}

// Answers the number of samples cleaned.
uint32_t copy_input(const clap_audio_buffer_t* port, uint32_t n, float* l, float* r) {
  if (!port || !port->data32 || port->channel_count == 0) {
    std::memset(l, 0, n * sizeof(float));
    std::memset(r, 0, n * sizeof(float));
    return 0;
  }
  const float* a = port->data32[0];
  const float* b = port->channel_count > 1 ? port->data32[1] : a;  // a mono input feeds both channels
  if (!a || !b) {
    std::memset(l, 0, n * sizeof(float));
    std::memset(r, 0, n * sizeof(float));
    return 0;
  }
  uint32_t cleaned = 0;
  for (uint32_t i = 0; i < n; ++i) {
    l[i] = clean_in(a[i], cleaned);
    r[i] = clean_in(b[i], cleaned);
  }
  return cleaned;
}

}  // namespace

AudioHalf::AudioHalf(uint32_t frames, double sr)
    : changes(kListSize),
      pending(kListSize),
      pending_notes(kListSize),
      midi(kListSize),
      sub(kListSize),
      tail_midi(kListSize),
      note_out(kListSize),
      out(kListSize),
      l(frames), r(frames), in_l(frames), in_r(frames), sc_l(frames), sc_r(frames),
      tl(kMaxSub), tr(kMaxSub),
      max_frames(frames),
      sample_rate(float(sr)),
      xfade_frames(std::max<uint32_t>(1, uint32_t(std::lround(0.02 * sr)))),
      fade_frames(std::max<uint32_t>(1, uint32_t(std::lround(0.05 * sr)))),
      hold_frames(uint64_t(std::llround(3.0 * sr))) {}

void Instance::request_callback() const {
  if (host_ && host_->request_callback) host_->request_callback(host_);
}

void Instance::add_change(AudioHalf& R, uint32_t frame, uint32_t index, double value) {
  if (R.nchanges >= kListSize) {
    shared_->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Keep the list in time order even if a host sends an event out of order.
  if (R.nchanges && frame < R.changes[R.nchanges - 1].frame) frame = R.changes[R.nchanges - 1].frame;
  R.changes[R.nchanges++] = {frame, index, value};
}

void Instance::add_midi(AudioHalf& R, const dsp::MidiEvent& in) {
  if (R.nmidi >= kListSize) {
    shared_->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  dsp::MidiEvent e = in;
  if (R.nmidi && e.frame < R.midi[R.nmidi - 1].frame) e.frame = R.midi[R.nmidi - 1].frame;
  R.midi[R.nmidi++] = e;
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

void Instance::add_out(AudioHalf& R, const OutEv& e) {
  if (R.nout >= kListSize) {
    shared_->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  R.out[R.nout++] = e;
}

// GUI ring: values are sanitised into the shared block and the change list (frame 0), notes
// become MIDI at frame 0, gestures and values are echoed to the host. In a flush (`direct`) the
// echoes go out at once and the values wait in the pending list for the next block.
void Instance::read_gui(AudioHalf& R, bool in_block, const clap_output_events_t* direct) {
  const params::Table& t = table();
  rt::GuiEv e;
  while (shared_->gui.pop(e)) {
    if (e.kind == rt::GuiEv::Stop) break;
    if (e.kind == rt::GuiEv::NoteOn || e.kind == rt::GuiEv::NoteOff) {
      dsp::MidiEvent m;
      m.frame = 0;
      m.status = e.kind == rt::GuiEv::NoteOn ? 0x90 : 0x80;
      m.d1 = e.key & 0x7F;
      m.d2 = e.kind == rt::GuiEv::NoteOn ? std::max<uint8_t>(1, e.velocity & 0x7F) : 0;
      if (in_block) {
        add_midi(R, m);
      } else if (R.npending_notes < kListSize) {
        R.pending_notes[R.npending_notes++] = m;  // a flush keeps notes (a lost note-off would hang)
      } else {
        shared_->dropped.fetch_add(1, std::memory_order_relaxed);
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
      if (in_block) {
        add_change(R, 0, e.index, v);
      } else if (R.npending < kListSize) {
        R.pending[R.npending++] = {0, e.index, v};
      } else {
        shared_->dropped.fetch_add(1, std::memory_order_relaxed);
      }
    }
    if (direct) {
      R.nout = 0;
      add_out(R, o);
      emit_out(R, direct);
    } else {
      add_out(R, o);
    }
  }
}

void Instance::read_host_events(AudioHalf& R, const clap_input_events_t* in, uint32_t frames) {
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
      case CLAP_EVENT_NOTE_CHOKE: {
        if (h->size < sizeof(clap_event_note_t)) break;
        const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
        if (n->key < 0 || n->key > 127) break;
        const uint8_t ch = uint8_t(n->channel >= 0 && n->channel < 16 ? n->channel : 0);
        dsp::MidiEvent m;
        m.frame = frame;
        m.d1 = uint8_t(n->key);
        if (h->type == CLAP_EVENT_NOTE_ON) {
          const double vel = std::isfinite(n->velocity) ? std::clamp(n->velocity, 0.0, 1.0) : 0.0;
          m.status = uint8_t(0x90 | ch);
          m.d2 = uint8_t(std::clamp<long>(std::lround(vel * 127.0), 1, 127));
        } else {  // a choke counts as a note-off
          m.status = uint8_t(0x80 | ch);
          m.d2 = 0;
        }
        add_midi(R, m);
        break;
      }
      case CLAP_EVENT_PARAM_VALUE: {
        if (h->size < sizeof(clap_event_param_value_t)) break;
        const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(h);
        const int idx = t.by_id(pv->param_id);
        if (idx < 0) break;
        const double v = t.sanitize(uint32_t(idx), pv->value);
        shared_->store(uint32_t(idx), v);
        shared_->store_host_value(uint32_t(idx), v);
        add_change(R, frame, uint32_t(idx), v);
        break;
      }
      case CLAP_EVENT_MIDI: {
        if (h->size < sizeof(clap_event_midi_t)) break;
        const auto* me = reinterpret_cast<const clap_event_midi_t*>(h);
        const uint8_t status = me->data[0];
        const uint8_t kind = status & 0xF0;
        if (kind < 0x80 || kind == 0xF0) break;  // channel messages only
        const uint8_t d1 = me->data[1] & 0x7F, d2 = me->data[2] & 0x7F;
        if (kind == 0xB0 && d1 < rt::kCcCount) {
          // A controller completes an armed MIDI learn...
          uint32_t armed = shared_->learn.load(std::memory_order_seq_cst);
          if (armed != 0 && armed <= t.size() && shared_->learn.compare_exchange_strong(armed, 0)) {
            for (auto& c : shared_->cc_map)
              if (c.load(std::memory_order_relaxed) == armed) c.store(0, std::memory_order_relaxed);
            shared_->cc_map[d1].store(armed, std::memory_order_release);
            shared_->raise(rt::kLearned);
            request_callback();
            break;
          }
          // ...or drives the parameter bound to it; either way it is not passed on.
          const uint32_t bound = shared_->cc_map[d1].load(std::memory_order_acquire);
          if (bound != 0 && bound <= t.size()) {
            const uint32_t idx = bound - 1;
            const double v = t.from_cc(idx, d2);
            shared_->store(idx, v);
            add_change(R, frame, idx, v);
            add_out(R, {frame, OutEv::Begin, {0, 0, 0}, idx, 0.0});
            add_out(R, {frame, OutEv::Value, {0, 0, 0}, idx, v});
            add_out(R, {frame, OutEv::End, {0, 0, 0}, idx, 0.0});
            break;
          }
        }
        dsp::MidiEvent m;
        m.frame = frame;
        m.status = status;
        m.d1 = d1;
        m.d2 = d2;
        m.len = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        add_midi(R, m);
        break;
      }
      default:
        break;
    }
  }
}

void Instance::apply_change(const Change& c, bool& needs_prep) {
  ProcessorBuild& b = *rt_->live;
  if (b.applied[c.index] == c.value) return;
  b.applied[c.index] = c.value;
  if (c.index >= table().device_rows) {  // the sidechain switch is the layer's own
    b.sc_external = c.value >= 0.5;
    return;
  }
  *b.slot[c.index] = c.value;
  if (uses_prebuilt_ || (table().defs[c.index].flags & params::MainThreadPrep)) {
    needs_prep = true;
    return;
  }
  if (!b.proc->set_param_real(c.index, c.value)) b.proc->set_params(b.map);
}

bool Instance::bring_to_live(ProcessorBuild& b, bool& needs_prep) {
  const params::Table& t = table();
  bool full = false;
  for (uint32_t i = 0; i < t.size(); ++i) {
    const double v = shared_->value(i);
    if (b.applied[i] == v) continue;
    b.applied[i] = v;
    if (i >= t.device_rows) {
      b.sc_external = v >= 0.5;
      continue;
    }
    *b.slot[i] = v;
    if (uses_prebuilt_ || (t.defs[i].flags & params::MainThreadPrep)) {
      needs_prep = true;
      continue;
    }
    if (!full && !b.proc->set_param_real(i, v)) full = true;
  }
  if (full) b.proc->set_params(b.map);
  return full;
}

bool Instance::retire(AudioHalf& R, ProcessorBuild* b) {
  if (!R.builds_out.push(b)) return false;
  shared_->raise(rt::kDrain);
  request_callback();
  return true;
}

void Instance::hand_over(ProcessorBuild* b) {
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

void Instance::run_tails(AudioHalf& R, uint32_t n, const dsp::ProcessCtx& block_ctx) {
  bool any = false;
  for (const Tail& t : R.tails) any |= t.build != nullptr;
  if (!any) return;
  // The events tails hear, with block frames.
  uint32_t ntm = 0;
  for (uint32_t k = 0; k < R.nmidi; ++k)
    if (for_tails(R.midi[k])) R.tail_midi[ntm++] = R.midi[k];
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
      if (t.sidechain) ctx.sidechain = dsp::Sidechain{{R.sc_l.data() + pos, len}, {R.sc_r.data() + pos, len}};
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

namespace {

void push_value(const clap_output_events_t* out, uint32_t frame, clap_id id, double value) {
  clap_event_param_value_t v{};
  v.header = {sizeof v, frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  v.param_id = id;
  v.note_id = -1;
  v.port_index = v.channel = v.key = -1;
  v.value = value;
  out->try_push(out, &v.header);
}

void push_gesture(const clap_output_events_t* out, uint32_t frame, clap_id id, bool begin) {
  clap_event_param_gesture_t g{};
  g.header = {sizeof g, frame, CLAP_CORE_EVENT_SPACE_ID,
              uint16_t(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
  g.param_id = id;
  out->try_push(out, &g.header);
}

// Every well-formed parameter value event of the host's list, sanitised, by row index.
template <class F>
void for_each_host_value(const clap_input_events_t* in, const params::Table& t, F&& f) {
  if (!in || !in->size || !in->get) return;
  const uint32_t count = in->size(in);
  for (uint32_t k = 0; k < count; ++k) {
    const clap_event_header_t* h = in->get(in, k);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
        h->size < sizeof(clap_event_param_value_t))
      continue;
    const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(h);
    const int idx = t.by_id(pv->param_id);
    if (idx < 0) continue;
    f(uint32_t(idx), t.sanitize(uint32_t(idx), pv->value));
  }
}

}  // namespace

void Instance::emit_out(AudioHalf& R, const clap_output_events_t* out) {
  if (!out || !out->try_push) {
    R.nout = 0;
    return;
  }
  for (uint32_t k = 0; k < R.nout; ++k) {
    const OutEv& e = R.out[k];
    if (e.kind == OutEv::Midi) {
      clap_event_midi_t m{};
      m.header = {sizeof m, e.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
      m.port_index = 0;
      std::memcpy(m.data, e.midi, 3);
      out->try_push(out, &m.header);
    } else if (e.kind == OutEv::Value) {
      push_value(out, e.frame, table().defs[e.index].id, e.value);
    } else {
      push_gesture(out, e.frame, table().defs[e.index].id, e.kind == OutEv::Begin);
    }
  }
  R.nout = 0;
}

clap_process_status Instance::process(const clap_process_t* p) {
  if (!rt_ || !p) return CLAP_PROCESS_ERROR;
  AudioHalf& R = *rt_;
  const uint32_t n = p->frames_count;
  if (n > R.max_frames) return CLAP_PROCESS_ERROR;
  const desc::Kind kind = row_.def.kind;

  // At most one new build per block, and only when its predecessor can go back.
  if (R.builds_out.write_available() >= 2) {
    ProcessorBuild* b = nullptr;
    if (R.builds_in.pop(b)) hand_over(b);
  }
  // Waiting prebuilt data goes in; what the device lets go of goes back.
  if (R.leftovers.write_available() > 0) {
    dsp::Prebuilt* raw = nullptr;
    if (R.prebuilt_in.pop(raw)) {
      dsp::PrebuiltPtr data(raw);
      R.live->proc->install_prebuilt(data);
      if (data) {
        R.leftovers.push(data.release());
        shared_->raise(rt::kDrain);
        request_callback();
      }
    }
  }
  if (shared_->take(rt::kFullMap)) R.live->proc->set_params(R.live->map);

  // Transport.
  double tempo = 120.0;
  uint32_t ts_num = 4, ts_den = 4;
  bool playing = false;
  if (const clap_event_transport_t* t = p->transport) {
    if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) && t->tempo > 0 && std::isfinite(t->tempo)) tempo = t->tempo;
    if ((t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && t->tsig_num && t->tsig_denom) {
      ts_num = t->tsig_num;
      ts_den = t->tsig_denom;
    }
    playing = t->flags & CLAP_TRANSPORT_IS_PLAYING;
    double samples = -1;
    if (t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE)
      samples = double(t->song_pos_seconds) / double(CLAP_SECTIME_FACTOR) * R.sample_rate;
    else if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
      samples = double(t->song_pos_beats) / double(CLAP_BEATTIME_FACTOR) * 60.0 / tempo * R.sample_rate;
    if (samples > -1) R.position = samples > 0 && std::isfinite(samples) ? uint64_t(samples) : 0;
  }
  shared_->tempo_bits.store(std::bit_cast<uint64_t>(tempo), std::memory_order_relaxed);
  shared_->playing.store(playing, std::memory_order_relaxed);
  shared_->position_seconds_bits.store(std::bit_cast<uint64_t>(double(R.position) / R.sample_rate),
                                       std::memory_order_relaxed);

  // Events: what a flush took, then the GUI ring, then the host's.
  R.nchanges = R.nmidi = R.nout = 0;
  for (uint32_t k = 0; k < R.npending; ++k) add_change(R, 0, R.pending[k].index, R.pending[k].value);
  R.npending = 0;
  if (R.release_sounding) {
    // A replaced or reset note effect leaves no note hanging.
    for (size_t k = 0; k < R.sounding.size(); ++k)
      if (R.sounding[k]) {
        add_out(R, {0, OutEv::Midi, {uint8_t(0x80 | (k / 128)), uint8_t(k % 128), 0}, 0, 0.0});
        R.sounding[k] = 0;
      }
    R.release_sounding = false;
  }
  for (uint32_t k = 0; k < R.npending_notes; ++k) add_midi(R, R.pending_notes[k]);
  R.npending_notes = 0;
  read_gui(R, true, nullptr);
  read_host_events(R, p->in_events, n);

  // Input by kind.
  const clap_audio_buffer_t* in0 = p->audio_inputs_count > 0 ? &p->audio_inputs[0] : nullptr;
  uint32_t cleaned = 0;
  if (kind == desc::Kind::Instrument) {
    std::memset(R.l.data(), 0, n * sizeof(float));
    std::memset(R.r.data(), 0, n * sizeof(float));
  } else {
    cleaned += copy_input(in0, n, R.in_l.data(), R.in_r.data());
    std::memcpy(R.l.data(), R.in_l.data(), n * sizeof(float));
    std::memcpy(R.r.data(), R.in_r.data(), n * sizeof(float));
  }
  const bool sc_port = row_.def.sidechain && kind == desc::Kind::AudioEffect;
  if (sc_port)
    cleaned += copy_input(p->audio_inputs_count > 1 ? &p->audio_inputs[1] : nullptr, n, R.sc_l.data(), R.sc_r.data());
  if (cleaned) shared_->cleaned_in.fetch_add(cleaned, std::memory_order_relaxed);

  dsp::ProcessCtx block_ctx;
  block_ctx.tempo = tempo;
  block_ctx.ts_num = ts_num;
  block_ctx.ts_den = ts_den;
  block_ctx.position = R.position;
  block_ctx.sample_rate = R.sample_rate;
  block_ctx.playing = playing;

  // Sub-blocks end where the next change takes effect, on a multiple of 16 frames.
  bool needs_prep = false;
  uint32_t ci = 0, mi = 0;
  dsp::MidiOutList note_out(R.note_out.data(), kListSize);
  for (uint32_t pos = 0; pos < n;) {
    while (ci < R.nchanges && q16(R.changes[ci].frame) <= pos) apply_change(R.changes[ci++], needs_prep);
    uint32_t end = std::min(n, pos + kMaxSub);
    if (ci < R.nchanges) end = std::min(end, q16(R.changes[ci].frame));
    const uint32_t len = end - pos;
    uint32_t ns = 0;
    while (mi < R.nmidi && (R.midi[mi].frame < end || end == n)) {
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
      if (sc_port && (row_.def.sidechain_always || live.sc_external))
        ctx.sidechain = dsp::Sidechain{{R.sc_l.data() + pos, len}, {R.sc_r.data() + pos, len}};
      live.proc->process(R.l.data() + pos, R.r.data() + pos, len, ctx);
    }
    R.live_age += len;
    pos = end;
  }
  while (ci < R.nchanges) apply_change(R.changes[ci++], needs_prep);

  if (kind == desc::Kind::NoteEffect) {
    // The device's events go to the host as MIDI, merged in time order with the echoes.
    const uint32_t nout_before = R.nout;
    for (const auto& e : note_out.events()) {
      if (e.kind() == 0x90 || e.kind() == 0x80) {
        const size_t k = size_t(e.channel()) * 128 + (e.d1 & 0x7F);
        R.sounding[k] = e.is_note_on() ? 1 : 0;
      }
      add_out(R, {e.frame, OutEv::Midi, {e.status, e.d1, e.len >= 3 ? e.d2 : uint8_t(0)}, 0, 0.0});
    }
    // Insertion keeps the merge stable without the temporary buffer std::inplace_merge takes.
    for (uint32_t k = nout_before; k < R.nout; ++k) {
      const OutEv e = R.out[k];
      uint32_t j = k;
      for (; j > 0 && R.out[j - 1].frame > e.frame; --j) R.out[j] = R.out[j - 1];
      R.out[j] = e;
    }
  } else {
    run_tails(R, n, block_ctx);
  }

  // Output port 0: denormals and anything non-finite become 0; the non-finite ones are counted.
  bool loud = false;
  uint32_t zeroed = 0;
  if (p->audio_outputs_count > 0 && p->audio_outputs[0].data32) {
    const clap_audio_buffer_t& o = p->audio_outputs[0];
    const float* src[2] = {R.l.data(), R.r.data()};
    for (uint32_t c = 0; c < o.channel_count; ++c) {
      float* dst = o.data32[c];
      if (!dst) continue;
      const float* s = src[c < 2 ? c : 1];
      for (uint32_t i = 0; i < n; ++i) {
        const float x = s[i];
        const bool keep = std::fabs(x) >= kMinNormal && std::isfinite(x);
        dst[i] = keep ? x : 0.0f;
        loud |= keep;
        zeroed += !std::isfinite(x);
      }
    }
  }
  if (zeroed) shared_->zeroed_out.fetch_add(zeroed, std::memory_order_relaxed);
  emit_out(R, p->out_events);

  if (playing) R.position += n;
  if (needs_prep) {
    shared_->raise(rt::kPrepare);
    request_callback();
  }
  const uint32_t lat = R.live->proc->latency();
  if (lat != shared_->latency.load(std::memory_order_relaxed)) {
    shared_->latency.store(lat, std::memory_order_relaxed);
    shared_->raise(rt::kRestart);
    request_callback();
  }

  bool tails = false;
  for (const Tail& t : R.tails) tails |= t.build != nullptr;
  if (kind == desc::Kind::Instrument)
    return (loud || tails || R.nheld || R.nmidi) ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_SLEEP;
  if (kind == desc::Kind::NoteEffect) return CLAP_PROCESS_CONTINUE;
  // Effects ring out: the host keeps calling while the (infinite) tail lasts.
  return loud || tails ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_TAIL;
}

void Instance::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
  const params::Table& t = table();
  if (rt_) {
    AudioHalf& R = *rt_;
    R.nout = 0;
    read_gui(R, false, out);
    for_each_host_value(in, t, [&](uint32_t idx, double v) {
      shared_->store(idx, v);
      shared_->store_host_value(idx, v);
      if (R.npending < kListSize)
        R.pending[R.npending++] = {0, idx, v};
      else
        shared_->dropped.fetch_add(1, std::memory_order_relaxed);
    });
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
  for_each_host_value(in, t, [&](uint32_t idx, double v) {
    shared_->store(idx, v);
    shared_->store_host_value(idx, v);
  });
}

void Instance::reset() {
  if (!rt_) return;
  AudioHalf& R = *rt_;
  R.live->proc->reset();
  for (Tail& t : R.tails)
    if (t.build && retire(R, t.build)) t = Tail{};
  R.held.fill(0);
  R.nheld = 0;
  if (row_.def.kind == desc::Kind::NoteEffect) R.release_sounding = true;
}

}  // namespace plugin
