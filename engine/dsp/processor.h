#pragma once
// The interface every device implements, and what one call of `process` receives.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/dsp/midi.h"
#include "engine/dsp/params.h"

namespace tempo {
class TempoMap;
}
namespace dsp::tap {
struct FxTap;
}

namespace dsp {

struct Sidechain {
  std::span<const float> left;
  std::span<const float> right;
};

// Everything `process` receives beside the two channel buffers. Cheap to copy, so that callers
// can hand a device a narrowed sidechain, an advanced position or an empty event list.
struct ProcessCtx {
  std::span<const MidiEvent> events;  // sorted by frame, stably; frames clamped to the call
  double tempo = 120.0;               // BPM
  uint32_t ts_num = 4;
  uint32_t ts_den = 4;
  uint64_t position = 0;  // samples at the first frame passed to this call
  std::optional<Sidechain> sidechain;
  const tempo::TempoMap* tempo_map = nullptr;  // the plug-in layer gives none
  float sample_rate = 48000.0f;
  bool playing = false;
};

// A bounded event list whose storage the caller owns; appending past capacity is refused.
class MidiOutList {
 public:
  MidiOutList(MidiEvent* storage, uint32_t capacity) : data_(storage), cap_(capacity) {}
  bool push(const MidiEvent& e) {
    if (size_ >= cap_) return false;
    data_[size_++] = e;
    return true;
  }
  void clear() { size_ = 0; }
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return cap_; }
  bool full() const { return size_ >= cap_; }
  std::span<const MidiEvent> events() const { return {data_, size_}; }
  // The events in place, for a device that orders what it appended.
  std::span<MidiEvent> mutable_events() { return {data_, size_}; }

 private:
  MidiEvent* data_;
  uint32_t cap_;
  uint32_t size_ = 0;
};

// Data a device wants computed on the main thread and installed on the audio thread.
struct Prebuilt {
  virtual ~Prebuilt() = default;
};
using PrebuiltPtr = std::unique_ptr<Prebuilt>;

// Thirteen operations, in this order. Every processor runs at 48000 Hz until prepared.
// `prepare` runs on the main thread and may allocate; `process`, `set_params`,
// `set_param_real` and `reset` run on the audio thread and must not allocate, lock or wait.
class Processor {
 public:
  virtual ~Processor() = default;

  virtual void prepare(uint32_t max_block, float sample_rate) = 0;
  virtual void set_params(const ParamMap& map) = 0;
  virtual void set_state(std::optional<std::string_view> text) {}
  virtual void set_param_index(uint32_t index, double value) {}
  // One parameter by its row index; false when the device cannot take it in place (the caller
  // then hands over the whole map through `set_params`).
  virtual bool set_param_real(uint32_t index, double value) { return false; }
  virtual void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) = 0;
  // Note effects: turns the sub-block's events into output events. Passes them through by default.
  virtual void process_midi(uint32_t frames, const ProcessCtx& ctx, std::span<const MidiEvent> in,
                            bool thru, MidiOutList& out) {
    for (const auto& e : in)
      if (!out.push(e)) break;
  }
  virtual void reset() = 0;
  virtual bool install_prebuilt(PrebuiltPtr& data) { return false; }
  virtual uint32_t latency() const { return 0; }
  virtual void set_offline(bool offline) {}
  virtual std::shared_ptr<tap::FxTap> tap() const { return nullptr; }
  virtual std::optional<float> meter_gr_db() const { return std::nullopt; }
};

}  // namespace dsp
