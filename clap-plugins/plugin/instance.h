#pragma once
// One plug-in instance: the main-thread half (builds, state, callbacks) and the audio-thread
// half (process, flush, reset). This is the one place that knows CLAP; devices know only the
// processor interface.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/desc/store.h"
#include "clap-plugins/plugin/audio_half.h"
#include "clap-plugins/plugin/editor.h"
#include "clap-plugins/rt/shared.h"

namespace plugin {

inline constexpr size_t kMaxStateBytes = 64u << 20;
inline constexpr int kMaxStateDepth = 128;

class Instance {
 public:
  Instance(const clap_host_t* host, const desc::Record& row);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap_plugin_t* clap() const { return &plugin_; }
  static Instance* from(const clap_plugin_t* p) { return static_cast<Instance*>(p->plugin_data); }

  const desc::Record& row() const { return row_; }
  const params::Table& table() const { return row_.table; }
  std::shared_ptr<rt::Shared> shared() const { return shared_; }
  bool active() const { return rt_ != nullptr; }
  bool uses_prebuilt() const { return uses_prebuilt_; }
  const clap_host_t* host() const { return host_; }
  // The editor seam: the GUI extension keeps the instance's one editor here.
  std::unique_ptr<Editor>& editor_slot() { return editor_; }

  // ---- main thread ----
  bool init();
  bool activate(double sample_rate, uint32_t min_frames, uint32_t max_frames);
  void deactivate();
  void on_main_thread();
  std::string save_state() const;
  bool load_state(std::string_view blob);
  bool set_offline(bool offline);
  // The device state text the editor edits; a changed text becomes a new build through the pump.
  void set_state_text(std::optional<std::string> text);
  const std::optional<std::string>& state_text() const { return state_text_; }
  // At most one build per 40 ms unless forced, marked for crossfade.
  void pump_edits(bool force);
  // Keeps the wavetables the live values select loaded (wavetable synth only).
  void keep_tables();
  void request_process() const;
  // The editor host's seam: the instance owns at most one editor and drops it first.
  void set_editor(std::unique_ptr<Editor> editor) { editor_ = std::move(editor); }
  Editor* editor() const { return editor_.get(); }

  // ---- audio thread ----
  clap_process_status process(const clap_process_t* p) noexcept;
  void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
  void reset() noexcept;

 private:
  struct HostExt {
    const clap_host_latency_t* latency = nullptr;
    const clap_host_params_t* params = nullptr;
    const clap_host_state_t* state = nullptr;
    const clap_host_tail_t* tail = nullptr;
  };

  ProcessorBuild* make_build(bool crossfade);
 public:
  // The tail a host is told (main or audio thread): on the thread that made the instance (the
  // main thread) worked out afresh from the live values, elsewhere the one worked out last.
  uint32_t tail_frames();

 private:
  // Works out the device's tail at the live values (its record's fact), stores it for tail_get and
  // tells the host when it changed (main thread).
  void update_tail();
  bool send_build(ProcessorBuild* b);  // false: kept pending
  void rebuild_now();                  // without crossfade
  void drain_returns();
  void free_build(ProcessorBuild* b);
  dsp::ParamMap live_map() const;
  // Tables the device's keep_tables hook holds alive for the audio thread (main thread only).
  std::vector<std::shared_ptr<const void>> kept_tables_;

  // ---- audio thread helpers ----
  // What applying one value to a build asks for next.
  enum class Applied : uint8_t { Unchanged, Done, FullMap, Prepare };

  // Block set-up (audio.cpp): a waiting build and prebuilt data in, the transport read.
  void take_builds(AudioHalf& R) noexcept;
  void watch_library(AudioHalf& R) noexcept;
  dsp::ProcessCtx read_transport(AudioHalf& R, const clap_event_transport_t* t) noexcept;
  void read_inputs(AudioHalf& R, const clap_process_t* p, uint32_t n) noexcept;
  void finish_block(bool needs_prep) noexcept;

  // Host and editor events into one change list and one MIDI list (events_in.cpp).
  void collect_events(AudioHalf& R, const clap_input_events_t* in, uint32_t frames) noexcept;
  void read_gui(AudioHalf& R, bool in_block, const clap_output_events_t* direct) noexcept;
  void read_host_events(AudioHalf& R, const clap_input_events_t* in, uint32_t frames) noexcept;
  void read_midi(AudioHalf& R, uint32_t frame, const clap_event_midi_t& me) noexcept;
  void add_change(AudioHalf& R, uint32_t frame, uint32_t index, double value) noexcept;
  void add_midi(AudioHalf& R, const dsp::MidiEvent& e) noexcept;
  void drop() const noexcept;

  // Values into builds and the live build's sub-blocks (sub_blocks.cpp).
  Applied apply_value(ProcessorBuild& b, uint32_t index, double value, bool in_place) noexcept;
  void apply_change(const Change& c, bool& needs_prep) noexcept;
  bool bring_to_live(ProcessorBuild& b, bool& needs_prep) noexcept;
  bool run_sub_blocks(AudioHalf& R, uint32_t n, const dsp::ProcessCtx& block_ctx, dsp::MidiOutList& note_out) noexcept;

  // Builds leaving the live place and ringing out (tails.cpp).
  void hand_over(ProcessorBuild* b) noexcept;
  void run_tails(AudioHalf& R, uint32_t n, const dsp::ProcessCtx& ctx) noexcept;
  bool retire(AudioHalf& R, ProcessorBuild* b) noexcept;

  // Audio and events for the host (output.cpp).
  void add_out(AudioHalf& R, const OutEv& e) noexcept;
  void merge_note_out(AudioHalf& R, const dsp::MidiOutList& note_out) noexcept;
  bool write_output(AudioHalf& R, const clap_process_t* p, uint32_t n) noexcept;
  void emit_out(AudioHalf& R, const clap_output_events_t* out) noexcept;
  void request_callback() const noexcept;

  const clap_host_t* host_;
  const desc::Record& row_;
  clap_plugin_t plugin_{};
  HostExt ext_;
  std::shared_ptr<rt::Shared> shared_;
  std::unique_ptr<Editor> editor_;  // dropped first

  // main thread
  std::thread::id main_thread_ = std::this_thread::get_id();
  double sample_rate_ = 48000.0;
  bool offline_ = false;
  bool uses_prebuilt_ = false;
  bool restart_requested_ = false;
  // The device's library generation (its record's hook), or null; read by the audio thread.
  uint64_t (*library_generation_)() = nullptr;
  std::optional<std::string> state_text_;
  std::optional<std::string> built_state_text_;  // the text of the newest build sent
  ProcessorBuild* pending_build_ = nullptr;      // waits for room in the build ring
  std::chrono::steady_clock::time_point last_pump_{};

  // the audio half exists while active
  AudioHalf* rt_ = nullptr;
};

// A new instance's CLAP object, or null.
const clap_plugin_t* create_instance(const clap_host_t* host, const desc::Record& row);

}  // namespace plugin
