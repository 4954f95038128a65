// The CLAP face of an instance: the plug-in record and the extensions it offers, grouped by
// extension. Every function only forwards to `Instance`; none lets an exception reach the host.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clap-plugins/gui/extension.h"
#include "clap-plugins/plugin/cleaned_samples.h"
#include "clap-plugins/plugin/instance.h"

namespace plugin {

namespace {

Instance* self(const clap_plugin_t* p) noexcept { return Instance::from(p); }

// Cuts the text to cap - 1 bytes and always terminates it: "Gain" into 4 bytes becomes "Gai". cap
// must be at least 1, because cap - 1 would wrap around at 0 and let the copy run past the buffer.
void copy_name(char* dst, size_t cap, std::string_view s) noexcept {
  const size_t n = std::min(cap - 1, s.size());
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// ---- audio ports ----
uint32_t audio_ports_count(const clap_plugin_t* p, bool is_input) noexcept {
  // Each kind has one output. An instrument has no audio input, and only an audio effect with a
  // sidechain has a second one; a note effect keeps its main input because its audio passes
  // through.
  const desc::Def& d = self(p)->row().def;
  if (!is_input) return 1;
  if (d.kind == desc::Kind::Instrument) return 0;
  return d.sidechain && d.kind == desc::Kind::AudioEffect ? 2 : 1;
}

bool audio_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input, clap_audio_port_info_t* info) noexcept {
  // The count for the same direction bounds the index, so the branch for index 1 below is reached
  // only for the sidechain input.
  if (!info || index >= audio_ports_count(p, is_input)) return false;
  const desc::Record& row = self(p)->row();
  std::memset(info, 0, sizeof *info);
  info->id = index;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  if (index == 0) {
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    copy_name(info->name, sizeof info->name, is_input ? "Main In" : "Main Out");
    // Names the port of the other direction that may share this one's buffer. Both main ports have
    // id 0, so each points at the other; an instrument's output has no input to pair with.
    info->in_place_pair = row.def.kind == desc::Kind::Instrument ? CLAP_INVALID_ID : 0;
  } else {
    copy_name(info->name, sizeof info->name, row.sidechain_port);
    info->in_place_pair = CLAP_INVALID_ID;
  }
  return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {audio_ports_count, audio_ports_get};

// ---- note ports ----
uint32_t note_ports_count(const clap_plugin_t* p, bool is_input) noexcept {
  // Every row takes notes and controllers (MIDI learn); note effects also send MIDI.
  return is_input || self(p)->row().def.kind == desc::Kind::NoteEffect ? 1 : 0;
}

bool note_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input, clap_note_port_info_t* info) noexcept {
  if (!info || index >= note_ports_count(p, is_input)) return false;
  std::memset(info, 0, sizeof *info);
  // Input and output can both use id 0, since the direction tells them apart.
  info->id = 0;
  // Notes are accepted as CLAP events or MIDI, but output is MIDI only, matching the MIDI list a
  // note effect fills.
  info->supported_dialects = is_input ? (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI) : CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
  copy_name(info->name, sizeof info->name, is_input ? "Notes In" : "Notes Out");
  return true;
}

const clap_plugin_note_ports_t kNotePorts = {note_ports_count, note_ports_get};

// ---- params ----
uint32_t params_count(const clap_plugin_t* p) noexcept { return self(p)->table().size(); }

// The index serves only to enumerate the table. The value and text callbacks below take the id
// reported here and look it up with by_id().
bool params_get_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) noexcept {
  const params::Table& t = self(p)->table();
  if (!info || index >= t.size()) return false;
  const params::ParamDef& d = t.defs[index];
  // Clearing the whole record first leaves no stale bytes in the fields or after the names.
  std::memset(info, 0, sizeof *info);
  info->id = d.id;
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  if (d.flags & params::Stepped) info->flags |= CLAP_PARAM_IS_STEPPED;
  // A choice row without value names is not announced as an enumeration, as a host could then
  // offer a list with no meaningful entries.
  if (d.spec.kind == dsp::RowKind::Choice && !d.labels.empty()) info->flags |= CLAP_PARAM_IS_ENUM;
  if (d.flags & params::Hidden) info->flags |= CLAP_PARAM_IS_HIDDEN;
  if (d.flags & params::Bypass) info->flags |= CLAP_PARAM_IS_BYPASS;
  info->cookie = nullptr;
  copy_name(info->name, sizeof info->name, d.name);
  copy_name(info->module, sizeof info->module, d.module);
  info->min_value = d.min;
  info->max_value = d.max;
  info->default_value = d.def;
  return true;
}

bool params_get_value(const clap_plugin_t* p, clap_id id, double* out) noexcept {
  Instance* in = self(p);
  const int idx = in->table().by_id(id);
  // The sign is tested before the cast: -1 as uint32_t would be 4294967295, far past the last
  // parameter.
  if (idx < 0 || !out) return false;
  *out = in->shared()->value(uint32_t(idx));
  return true;
}

bool params_value_to_text(const clap_plugin_t* p, clap_id id, double value, char* buf, uint32_t cap) noexcept {
  const params::Table& t = self(p)->table();
  const int idx = t.by_id(id);
  // A zero capacity is refused here because copy_name needs room for the terminator. Longer text
  // is cut to fit and still counts as success.
  if (idx < 0 || !buf || cap == 0) return false;
  copy_name(buf, cap, t.value_to_text(uint32_t(idx), value));
  return true;
}

bool params_text_to_value(const clap_plugin_t* p, clap_id id, const char* text, double* out) noexcept {
  const params::Table& t = self(p)->table();
  const int idx = t.by_id(id);
  if (idx < 0 || !text || !out) return false;
  const auto v = t.text_to_value(uint32_t(idx), text);
  // Text that can't be read as a value of this row fails and leaves *out untouched; a readable one
  // arrives already sanitised.
  if (!v) return false;
  *out = *v;
  return true;
}

void params_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  self(p)->flush(in, out);
}

const clap_plugin_params_t kParams = {params_count, params_get_info, params_get_value,
                                      params_value_to_text, params_text_to_value, params_flush};

// ---- state ----
bool state_save(const clap_plugin_t* p, const clap_ostream_t* stream) noexcept {
  if (!stream || !stream->write) return false;
  const std::string blob = self(p)->save_state();
  size_t done = 0;
  // A stream may take fewer bytes than offered, so writing resumes at done: if 65536 of 100000
  // bytes are accepted, the next call offers the remaining 34464. Zero counts as failure like a
  // negative result, otherwise a stream that takes nothing would loop forever.
  while (done < blob.size()) {
    const int64_t n = stream->write(stream, blob.data() + done, blob.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool state_load(const clap_plugin_t* p, const clap_istream_t* stream) noexcept {
  if (!stream || !stream->read) return false;
  std::string blob;
  char buf[65536];
  // Collects the whole state before the instance sees any of it, so a read error or an oversized
  // state leaves the current settings alone. Zero marks the end of the stream, a negative count an
  // error.
  for (;;) {
    const int64_t n = stream->read(stream, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    // Tested before appending, so blob never grows beyond kMaxStateBytes; a state of exactly that
    // size is still accepted.
    if (blob.size() + size_t(n) > kMaxStateBytes) return false;  // read no further than the cap
    blob.append(buf, size_t(n));
  }
  return self(p)->load_state(blob);
}

const clap_plugin_state_t kState = {state_save, state_load};

// ---- latency, tail, render ----
uint32_t latency_get(const clap_plugin_t* p) noexcept { return self(p)->shared()->latency.load(); }
const clap_plugin_latency_t kLatency = {latency_get};

uint32_t tail_get(const clap_plugin_t* p) noexcept {
  // An effect's latency plus the ring-out of its state at the live values (its record's fact);
  // endless where its output can go on forever. Instruments end with their notes, and a note
  // effect passes its audio through unchanged.
  return self(p)->tail_frames();
}
const clap_plugin_tail_t kTail = {tail_get};

// No hard real-time requirement is declared, so a host may also render offline.
bool render_hard_rt(const clap_plugin_t*) noexcept { return false; }
bool render_set(const clap_plugin_t* p, clap_plugin_render_mode mode) noexcept {
  // An unknown mode is refused rather than treated as real time.
  if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE) return false;
  return self(p)->set_offline(mode == CLAP_RENDER_OFFLINE);
}
const clap_plugin_render_t kRender = {render_hard_rt, render_set};

// ---- the layer's own counts ----
const CleanedSamples kCleaned = {
    [](const clap_plugin_t* p) noexcept { return self(p)->shared()->cleaned_in.load(std::memory_order_relaxed); },
    [](const clap_plugin_t* p) noexcept { return self(p)->shared()->zeroed_out.load(std::memory_order_relaxed); }};

// ---- the plug-in record ----
bool p_init(const clap_plugin_t* p) noexcept { return self(p)->init(); }
// Ends the ownership that began with new in create_instance; p must not be used afterwards.
void p_destroy(const clap_plugin_t* p) noexcept { delete self(p); }
bool p_activate(const clap_plugin_t* p, double sr, uint32_t min_frames, uint32_t max_frames) noexcept {
  return self(p)->activate(sr, min_frames, max_frames);
}
void p_deactivate(const clap_plugin_t* p) noexcept { self(p)->deactivate(); }
// Starting and stopping need no work, because the audio thread's lists and buffers are allocated
// at activation and dropped at deactivation.
bool p_start(const clap_plugin_t*) noexcept { return true; }
void p_stop(const clap_plugin_t*) noexcept {}
void p_reset(const clap_plugin_t* p) noexcept { self(p)->reset(); }
clap_process_status p_process(const clap_plugin_t* p, const clap_process_t* pr) noexcept {
  return self(p)->process(pr);
}
void p_on_main_thread(const clap_plugin_t* p) noexcept { self(p)->on_main_thread(); }

// The tables returned are constants with static lifetime, so a host can keep the pointers across
// activations. An id that matches none of the layer's own goes on to the GUI code, which has the
// last word.
const void* p_get_extension(const clap_plugin_t* p, const char* id) noexcept {
  if (!id) return nullptr;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
  if (!std::strcmp(id, CLAP_EXT_NOTE_PORTS)) return &kNotePorts;
  if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
  if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
  if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
  if (!std::strcmp(id, CLAP_EXT_TAIL)) return &kTail;
  if (!std::strcmp(id, CLAP_EXT_RENDER)) return &kRender;
  if (!std::strcmp(id, kCleanedSamplesExt)) return &kCleaned;
  return gui::extension(p, id);  // the editor's GUI, timer and fd extensions
}

}  // namespace

// The caller owns the instance through the returned record and releases it by calling destroy.
const clap_plugin_t* create_instance(const clap_host_t* host, const desc::Record& row) {
  auto* inst = new Instance(host, row);
  // clap() gives a const view of the record; the cast is needed to fill in the callbacks. They
  // must all be set before the record is returned, since the host reaches the instance only
  // through them.
  clap_plugin_t* p = const_cast<clap_plugin_t*>(inst->clap());
  p->init = p_init;
  p->destroy = p_destroy;
  p->activate = p_activate;
  p->deactivate = p_deactivate;
  p->start_processing = p_start;
  p->stop_processing = p_stop;
  p->reset = p_reset;
  p->process = p_process;
  p->get_extension = p_get_extension;
  p->on_main_thread = p_on_main_thread;
  return p;
}

}  // namespace plugin
