/*
 * Hosts an LV2 plugin for block-by-block processing, in place on the caller's channels. Opening
 * finds the plugin by URI, hands it the host features, connects its ports to buffers owned here,
 * activates it and answers the worker requests made so far. Each run then copies audio in,
 * rewrites the atom buffers, runs the plugin, works its requests and copies audio out. The URI
 * ids, options and worker queues sit in one heap object that the plugin holds pointers into. A
 * control value is written straight to its connected float, while a path waits for the next run.
 */
#include "bench/peers/lv2_host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bench::peers {

Lv2World::Lv2World() : world_(lilv_world_new()) { lilv_world_load_all(world_); }

Lv2World::~Lv2World() { lilv_world_free(world_); }

// The node serves only the lookup and is freed here. The returned plugin belongs to the world, so
// the world must outlive whatever is opened from it; an unknown URI gives null.
const LilvPlugin* Lv2World::find(const std::string& uri) const {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  lilv_node_free(node);
  return p;
}

// Everything the features point at; it lives as long as the instance, at a fixed address.
struct Lv2Plugin::Urids {
  // A URI's id is its index plus one, so entries are only ever appended: removing or reordering
  // one would change ids the plugin has already stored.
  std::vector<std::string> names;
  LV2_URID_Map map{this, &Urids::map_uri};
  LV2_URID_Unmap unmap{this, &Urids::unmap_urid};
  float rate = 48000.0f;
  int32_t block = 1024;
  std::vector<LV2_Options_Option> options;
  LV2_Feature map_f{LV2_URID__map, &map};
  LV2_Feature unmap_f{LV2_URID__unmap, &unmap};
  // Its data stays null until make_options() has filled the list, which must happen before the
  // plugin is instantiated.
  LV2_Feature options_f{LV2_OPTIONS__options, nullptr};
  LV2_Feature bounded_f{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  LV2_Worker_Schedule schedule{this, &Urids::schedule_work};
  LV2_Feature schedule_f{LV2_WORKER__schedule, &schedule};
  const LV2_Feature* features[6] = {&map_f, &unmap_f, &options_f, &bounded_f, &schedule_f, nullptr};

  // The worker: requests wait until the block has run, then are worked and answered at once.
  std::vector<std::vector<uint8_t>> requests, responses;
  // The data is copied because the plugin's buffer is only good for the duration of this call.
  static LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
    const auto* p = static_cast<const uint8_t*>(data);
    static_cast<Urids*>(h)->requests.emplace_back(p, p + size);
    return LV2_WORKER_SUCCESS;
  }
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    const auto* p = static_cast<const uint8_t*>(data);
    static_cast<Urids*>(h)->responses.emplace_back(p, p + size);
    return LV2_WORKER_SUCCESS;
  }
  void work(const LV2_Worker_Interface* iface, LV2_Handle handle) {
    if (!iface) return;
    // Answering can schedule further work, so the loop goes on until a pass leaves no requests.
    // Each queue is moved out before it is walked, since a callback that appends to it would
    // otherwise invalidate the iteration.
    while (!requests.empty()) {
      auto list = std::move(requests);
      requests.clear();
      for (auto& r : list) iface->work(handle, &Urids::respond, this, uint32_t(r.size()), r.data());
      auto answers = std::move(responses);
      responses.clear();
      if (iface->work_response)
        for (auto& a : answers) iface->work_response(handle, uint32_t(a.size()), a.data());
    }
    // Called once per pass even when nothing was requested, after the last response.
    if (iface->end_run) iface->end_run(handle);
  }

  // A linear search that adds the URI if it is new. The first one gets id 1, as LV2 keeps 0 for
  // "no id".
  LV2_URID id(const char* uri) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == uri) return LV2_URID(i + 1);
    names.emplace_back(uri);
    return LV2_URID(names.size());
  }
  static LV2_URID map_uri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->id(uri); }
  static const char* unmap_urid(LV2_URID_Unmap_Handle h, LV2_URID u) {
    auto* self = static_cast<Urids*>(h);
    return u >= 1 && u <= self->names.size() ? self->names[u - 1].c_str() : nullptr;
  }
  void make_options() {
    const LV2_URID f = id(LV2_ATOM__Float), i = id(LV2_ATOM__Int);
    // The entries point at `rate` and `block` instead of copying them, so both must hold their
    // final values before instantiation. Minimum, maximum and nominal length all read the one
    // block size, and the zeroed entry ends the list.
    options = {
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_PARAMETERS__sampleRate), sizeof(float), f, &rate},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), i, &block},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), i, &block},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), i, &block},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    options_f.data = options.data();
  }
};

namespace {
constexpr size_t kAtomCapacity = 1 << 16;
}

// Returns null with the reason in `error`. The caller must pass `error` in empty, because text
// already in it makes the check after the port loop fail the open.
std::unique_ptr<Lv2Plugin> Lv2Plugin::open(const Lv2World& world, const std::string& uri, double rate,
                                           uint32_t block, std::string& error) {
  const LilvPlugin* plugin = world.find(uri);
  if (!plugin) {
    error = "not installed";
    return nullptr;
  }
  std::unique_ptr<Lv2Plugin> self(new Lv2Plugin);
  self->plugin_ = plugin;
  self->block_ = block;
  self->urids_ = std::make_unique<Urids>();
  Urids& u = *self->urids_;
  u.rate = float(rate);
  u.block = int32_t(block);
  u.make_options();
  self->instance_ = lilv_plugin_instantiate(plugin, rate, u.features);
  if (!self->instance_) {
    error = "failed to instantiate";
    return nullptr;
  }

  LilvWorld* w = world.world();
  LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
  LilvNode* cv = lilv_new_uri(w, LV2_CORE__CVPort);
  LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
  LilvNode* atom = lilv_new_uri(w, LV2_ATOM__AtomPort);
  LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
  LilvNode* optional = lilv_new_uri(w, LV2_CORE__connectionOptional);
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  std::vector<float> mins(ports), maxs(ports), defs(ports);
  lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
  // Both arrays get their full size here and are not resized later in this function, so the
  // address of each control stays valid once it is connected.
  self->symbols_.resize(ports);
  self->controls_.assign(ports, 0.0f);
  // Buffers are sized before any pointer into them is taken.
  uint32_t n_audio = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    // CV ports take a buffer from the same pool as audio but never join the main channels. With
    // ports audio in, CV in, audio out, the buffers are 0, 1 and 2, audio_in_ holds 0 and
    // audio_out_ holds 2.
    if (lilv_port_is_a(plugin, port, audio) || lilv_port_is_a(plugin, port, cv)) ++n_audio;
  }
  self->audio_bufs_.assign(n_audio, std::vector<float>(block, 0.0f));
  uint32_t next_audio = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    self->symbols_[i] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    const bool is_input = lilv_port_is_a(plugin, port, input);
    if (lilv_port_is_a(plugin, port, control)) {
      // lilv reports a missing range value as NaN. The start value is the default, else the
      // minimum, else 0.
      float v = std::isnan(defs[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defs[i];
      self->controls_[i] = v;
      lilv_instance_connect_port(self->instance_, i, &self->controls_[i]);
    } else if (lilv_port_is_a(plugin, port, audio) || lilv_port_is_a(plugin, port, cv)) {
      const bool is_audio = lilv_port_is_a(plugin, port, audio);
      const int k = int(next_audio++);
      if (is_audio && is_input) self->audio_in_.push_back(k);
      if (is_audio && !is_input) self->audio_out_.push_back(k);
      lilv_instance_connect_port(self->instance_, i, self->audio_bufs_[size_t(k)].data());
    } else if (lilv_port_is_a(plugin, port, atom)) {
      auto& list = is_input ? self->atom_in_ : self->atom_out_;
      // Growing the outer list moves the inner vectors, and a moved vector keeps its storage, so
      // pointers connected earlier remain valid.
      list.emplace_back(kAtomCapacity, uint8_t(0));
      lilv_instance_connect_port(self->instance_, i, list.back().data());
    } else if (!lilv_port_has_property(plugin, port, optional)) {
      // Only recorded here, so that the loop ends normally and the nodes are freed before the open
      // fails.
      error = "port " + self->symbols_[i] + " of an unknown kind";
    }
  }
  for (LilvNode* n : {audio, cv, control, atom, input, optional}) lilv_node_free(n);
  if (!error.empty()) return nullptr;
  if (self->audio_out_.empty()) {
    error = "no audio output";
    return nullptr;
  }
  // Atom inputs carry an empty event sequence every block.
  const LV2_URID seq = u.id(LV2_ATOM__Sequence);
  for (auto& buf : self->atom_in_) {
    auto* s = reinterpret_cast<LV2_Atom_Sequence*>(buf.data());
    // An atom's size leaves out its own header, so a sequence holding just its body counts as
    // having no events.
    s->atom.size = sizeof(LV2_Atom_Sequence_Body);
    s->atom.type = seq;
    s->body.unit = 0;
    s->body.pad = 0;
  }
  // The first two audio inputs and outputs are the main pair; further inputs (a sidechain)
  // hear silence.
  // An instrument (no audio input) is read on its first two outputs.
  const size_t outs = std::min<size_t>(self->audio_out_.size(), 2);
  // An effect uses as many channels as both sides have, at most two: one input and two outputs
  // give 1, and four inputs and two outputs give 2 with two further inputs. An instrument counts
  // only its outputs and leaves in_ptr_ empty.
  const size_t channels = self->audio_in_.empty() ? outs : std::min(self->audio_in_.size(), outs);
  for (size_t k = 0; k < channels; ++k) {
    if (!self->audio_in_.empty()) self->in_ptr_.push_back(self->audio_bufs_[size_t(self->audio_in_[k])].data());
    self->out_ptr_.push_back(self->audio_bufs_[size_t(self->audio_out_[k])].data());
  }
  for (size_t k = self->in_ptr_.size(); k < self->audio_in_.size(); ++k)
    self->further_in_.push_back(self->audio_bufs_[size_t(self->audio_in_[k])].data());
  self->chunk_ = u.id(LV2_ATOM__Chunk);
  self->worker_ = lilv_instance_get_extension_data(self->instance_, LV2_WORKER__interface);
  lilv_instance_activate(self->instance_);
  // Answers work scheduled during instantiation or activation, so it is done before the first
  // block.
  u.work(static_cast<const LV2_Worker_Interface*>(self->worker_), lilv_instance_get_handle(self->instance_));
  return self;
}

Lv2Plugin::~Lv2Plugin() {
  if (instance_) {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
}

// Writes into the float the port is connected to, so the plugin sees the value at its next run.
// The value is not clamped to the port's range, and an unknown symbol returns false.
bool Lv2Plugin::set(const std::string& symbol, float value) {
  for (size_t i = 0; i < symbols_.size(); ++i)
    if (symbols_[i] == symbol) {
      controls_[i] = value;
      return true;
    }
  return false;
}

void Lv2Plugin::set_path(const std::string& property, const std::string& value) {
  pending_paths_.emplace_back(property, value);
}

void Lv2Plugin::run(float* const* io, uint32_t n, std::span<const dsp::MidiEvent> events) {
  // The port buffers hold block_ frames; a longer request processes only that many and leaves the
  // rest of `io` as it was.
  n = std::min(n, block_);
  for (size_t c = 0; c < in_ptr_.size(); ++c) std::memcpy(in_ptr_[c], io[c], n * sizeof(float));
  // Further inputs repeat the main channels in turn: with two main inputs, the third further input
  // gets io[0] again.
  if (feed_further_ && !in_ptr_.empty())
    for (size_t k = 0; k < further_in_.size(); ++k)
      std::memcpy(further_in_[k], io[k % in_ptr_.size()], n * sizeof(float));
  // Every atom input carries this block's MIDI events and the pending patch:Set messages.
  Urids& u = *urids_;
  const LV2_URID seq = u.id(LV2_ATOM__Sequence), midi = u.id(LV2_MIDI__MidiEvent);
  for (auto& buf : atom_in_) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &u.map);
    lv2_atom_forge_set_buffer(&forge, buf.data(), buf.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    // Paths go in first, at frame 0, because event times in a sequence must not run backwards.
    for (const auto& [property, value] : pending_paths_) {
      lv2_atom_forge_frame_time(&forge, 0);
      LV2_Atom_Forge_Frame obj;
      lv2_atom_forge_object(&forge, &obj, 0, u.id(LV2_PATCH__Set));
      lv2_atom_forge_key(&forge, u.id(LV2_PATCH__property));
      lv2_atom_forge_urid(&forge, u.id(property.c_str()));
      lv2_atom_forge_key(&forge, u.id(LV2_PATCH__value));
      lv2_atom_forge_path(&forge, value.c_str(), uint32_t(value.size()));
      lv2_atom_forge_pop(&forge, &obj);
    }
    for (const dsp::MidiEvent& e : events) {
      const uint8_t bytes[3] = {e.status, e.d1, e.d2};
      // A late event is pulled back to the last frame: in a 64-frame block, frame 100 becomes 63.
      lv2_atom_forge_frame_time(&forge, std::min<int64_t>(e.frame, n - 1));
      // This writes only the atom's header; the write after it adds the bytes and pads them to the
      // 8-byte boundary the next event needs.
      lv2_atom_forge_atom(&forge, e.len, midi);
      lv2_atom_forge_write(&forge, bytes, e.len);
    }
    lv2_atom_forge_pop(&forge, &frame);
    reinterpret_cast<LV2_Atom_Sequence*>(buf.data())->atom.type = seq;
  }
  // Cleared after the loop over the inputs, so each of them has received every path once.
  pending_paths_.clear();
  // Atom outputs announce their capacity as an empty chunk before every run.
  for (auto& buf : atom_out_) {
    auto* a = reinterpret_cast<LV2_Atom*>(buf.data());
    // The plugin replaces this size with that of its output, so it has to be restored each time.
    // The header is not counted: 65536 - 8 = 65528.
    a->size = uint32_t(kAtomCapacity - sizeof(LV2_Atom));
    a->type = chunk_;
  }
  lilv_instance_run(instance_, n);
  // Work requested in this block is finished before run() returns, so its results are in place for
  // the next block.
  u.work(static_cast<const LV2_Worker_Interface*>(worker_), lilv_instance_get_handle(instance_));
  // Only the main outputs are copied back: a plugin with one output leaves io[1] unchanged.
  for (size_t c = 0; c < out_ptr_.size(); ++c) std::memcpy(io[c], out_ptr_[c], n * sizeof(float));
}

}  // namespace bench::peers
