#pragma once
// What every verb of kst-host shares: loading a module through its clap_entry, the host record
// with its extensions, an audio thread that runs one job at a time for the main thread, event
// lists, and state and parameter helpers.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "clap-plugins/clap/clap.h"
#include "tools/kst-host/options.h"

namespace kst_host {

// ---- the audio thread: runs one job at a time for the main thread ----
class AudioThread {
 public:
  AudioThread();
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;
  void run(const std::function<void()>& job);
  std::thread::id id() const { return t_.get_id(); }

 private:
  void loop();
  std::mutex m_;
  std::condition_variable cv_;
  const std::function<void()>* job_ = nullptr;
  bool quit_ = false;
  std::thread t_;
};

// ---- the host record of render and command ----
struct Host {
  clap_host_t clap{};
  std::thread::id main_id = std::this_thread::get_id();
  std::atomic<std::thread::id> audio_id{};
  std::atomic<bool> restart{false}, callback{false}, process_req{false}, flush_req{false};
  int latency_changed = 0, dirty = 0, tail_changed = 0, rescans = 0;
  std::atomic<int> violations{0};
  bool on_main() const { return std::this_thread::get_id() == main_id; }
  void main_only() {
    if (!on_main()) ++violations;
  }
};
void make_host(Host& h);

// ---- the module ----
struct Module {
  void* lib = nullptr;
  const clap_plugin_entry_t* entry = nullptr;
  const clap_plugin_factory_t* factory = nullptr;
};
Module load(const std::string& path);

// The factory's first (for KestruneTest.clap: the selected) plug-in, created and initialised.
const clap_plugin_t* create_first(const Module& m, const clap_host_t* host);

template <class T>
const T* ext(const clap_plugin_t* p, const char* id) {
  return static_cast<const T*>(p->get_extension(p, id));
}

// ---- events ----
struct EventList {
  std::vector<std::vector<uint8_t>> events;
  clap_input_events_t in{this,
                         [](const clap_input_events_t* l) { return uint32_t(static_cast<const EventList*>(l->ctx)->events.size()); },
                         [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                           auto* s = static_cast<const EventList*>(l->ctx);
                           return i < s->events.size() ? reinterpret_cast<const clap_event_header_t*>(s->events[i].data()) : nullptr;
                         }};
  EventList() = default;
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;
  template <class T>
  void add(const T& e) {
    std::vector<uint8_t> b(sizeof(T));
    std::memcpy(b.data(), &e, sizeof(T));
    events.push_back(std::move(b));
  }
  void clear() { events.clear(); }
  void add_param(uint32_t time, clap_id id, double value);
  void add_note(uint32_t time, bool on, int key, double velocity);
  void add_midi(uint32_t time, const uint8_t bytes[3]);
};

// ---- parameters and state ----
// The host id of the parameter with this name; a usage error when there is none.
// A stereo source read a block at a time: a file (mono to both channels, past its end silence)
// or silence.
class Source {
 public:
  Source() = default;
  explicit Source(const std::string& path) {
    f_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!f_) fail("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info_.channels < 1) fail(path + " has no channels");
  }
  ~Source() {
    if (f_) sf_close(f_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  bool is_file() const { return f_ != nullptr; }
  uint64_t frames() const { return uint64_t(info_.frames); }
  int rate() const { return info_.samplerate; }
  void read(float* l, float* r, uint32_t n) {
    uint32_t got = 0;
    if (f_) {
      inter_.resize(size_t(n) * size_t(info_.channels));
      got = uint32_t(std::max<sf_count_t>(sf_readf_float(f_, inter_.data(), n), 0));
      const size_t ch = size_t(info_.channels);
      for (uint32_t i = 0; i < got; ++i) {
        l[i] = inter_[i * ch];
        r[i] = inter_[i * ch + (ch > 1 ? 1 : 0)];
      }
    }
    std::fill(l + got, l + n, 0.0f);
    std::fill(r + got, r + n, 0.0f);
  }

 private:
  SNDFILE* f_ = nullptr;
  SF_INFO info_{};
  std::vector<float> inter_;
};

clap_id param_id(const clap_plugin_t* p, const std::string& name);
// Sets untimed values through a parameter flush, as a host does while nothing is processing.
void flush_values(const clap_plugin_t* p, const std::vector<SetOpt>& sets, const clap_output_events_t* out);
// Loads a state file (handed over in small pieces, as hosts do); a failure ends the program.
void load_state_file(const clap_plugin_t* p, const std::string& path);
std::string save_state(const clap_plugin_t* p);
void write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);

// An output event list that takes and ignores everything.
extern const clap_output_events_t kIgnoreEvents;

}  // namespace kst_host
