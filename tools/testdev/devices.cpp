// Test devices. They measure rather than sound good: parameter changes apply at once (no
// smoothing) so that tests can see on which frame a change reached the device.
#include "tools/testdev/devices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/plugin/entry.h"
#include "clap-plugins/plugin/register.h"

namespace testdev {

namespace {

// Four small processors and one C function table stand in for real devices, and publish() at the
// end puts one of them in the community slot by its id. The processors go through
// publish_native(), which wraps a class in a CommunityDevice with a factory, while the table goes
// through the C registration call. Row order is a contract: a row's position in the list is the
// index set_param_real() receives, so for the gain device 0 is gain_db, 1 latency and 2 mode.
std::vector<dsp::CommunityDevice::Row> gain_rows() {
  return {{"gain_db", "dB", "Output gain", -60.0, 24.0, 0.0},
          {"latency", "steps", "Delay in samples", 0.0, 4800.0, 0.0},
          {"mode", "enum", "0 clean, 1 invert (polarity), 2 mute", 0.0, 2.0, 0.0}};
}

// Counts the Gain objects alive: the constructor adds one and the destructor takes one away. It is
// atomic so that builds made or freed on one thread can be counted from another.
std::atomic<int> g_live{0};

class Gain final : public dsp::Processor {
 public:
  Gain() { ++g_live; }
  ~Gain() override { --g_live; }
  // The ring has 8192 slots, a power of two, so that a mask can wrap its index, and more than the
  // 4800 samples latency_ may reach. Refilling it here also drops audio from before the prepare.
  void prepare(uint32_t, float) override { ring_.assign(8192, {0.f, 0.f}); }
  // Goes through set_param_real() so that conversion and clamping stay in one place; the indexes
  // must follow the order of gain_rows().
  void set_params(const dsp::ParamMap& m) override {
    set_param_real(0, dsp::param_or(m, "gain_db", 0));
    set_param_real(1, dsp::param_or(m, "latency", 0));
    set_param_real(2, dsp::param_or(m, "mode", 0));
  }
  // The scale returns to 1 first, so a missing state, text that does not parse or a "gain" that is
  // not a number gives unity and not the previous state's scale. The false argument makes parse
  // return a discarded value instead of throwing, and is_object() then rejects it.
  void set_state(std::optional<std::string_view> text) override {
    scale_ = 1.0f;
    if (!text) return;
    const auto j = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
    if (j.is_object() && j.contains("gain") && j["gain"].is_number()) scale_ = j["gain"].get<float>();
  }
  bool set_param_real(uint32_t index, double v) override {
    // Decibels to a linear factor: 20 dB gives 10, 0 dB gives 1 and -60 dB gives 0.001.
    if (index == 0) gain_ = float(std::pow(10.0, v / 20.0));
    // The clamp comes before the cast because a negative double has no defined uint32_t value, and
    // it keeps the delay shorter than the ring. Fractions are cut off, so 10.9 becomes 10.
    if (index == 1) latency_ = uint32_t(std::clamp(v, 0.0, 4800.0));
    if (index == 2) mode_ = int(v);
    return true;
  }
  void process(float* l, float* r, uint32_t n, const dsp::ProcessCtx&) override {
    // Worked out once a call, so one gain holds for the whole block and a change made between two
    // calls is heard from the first frame of the second.
    const float g = gain_ * scale_ * (mode_ == 1 ? -1.0f : mode_ == 2 ? 0.0f : 1.0f);
    for (uint32_t i = 0; i < n; ++i) {
      // The input is stored before the delayed sample is read, so a latency of 0 returns the
      // current sample, and l and r can be overwritten in place.
      ring_[w_ & 8191] = {l[i], r[i]};
      // Unsigned wrap-around makes this work near the start: with w_ at 10 and a latency of 30 the
      // difference is 2^32 - 20, which the mask turns into slot 8172, 20 slots before the end.
      const auto& o = ring_[(w_ - latency_) & 8191];
      ++w_;
      l[i] = o[0] * g;
      r[i] = o[1] * g;
    }
  }
  // Silences the delay line but keeps the write position and the parameters; any position is valid
  // once all slots are zero.
  void reset() override {
    std::fill(ring_.begin(), ring_.end(), std::array<float, 2>{0.f, 0.f});
  }
  uint32_t latency() const override { return latency_; }

 private:
  std::vector<std::array<float, 2>> ring_ = std::vector<std::array<float, 2>>(8192);
  uint32_t w_ = 0, latency_ = 0;
  float gain_ = 1.0f, scale_ = 1.0f;
  int mode_ = 0;
};

// A one-voice sine. The newest note takes over the voice, velocity is not used, and the output is
// added to what the buffers already hold.
class Synth final : public dsp::Processor {
 public:
  void prepare(uint32_t, float sr) override { sr_ = sr; }
  void set_params(const dsp::ParamMap& m) override { level_ = float(dsp::param_or(m, "level", 0.5)); }
  bool set_param_real(uint32_t, double v) override {
    level_ = float(v);
    return true;
  }
  void process(float* l, float* r, uint32_t n, const dsp::ProcessCtx& ctx) override {
    uint32_t ei = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // Applies the events due at or before sample i before that sample is made, so a note at
      // frame 5 sounds from sample 5. The index only moves forward, which needs the events in
      // frame order.
      for (; ei < ctx.events.size() && ctx.events[ei].frame <= i; ++ei) {
        const auto& e = ctx.events[ei];
        // A new key replaces the held one without a note-off. Releasing the older key later then
        // changes nothing, since only the current key's note-off matches.
        if (e.is_note_on()) {
          key_ = e.d1;
          on_ = true;
        } else if (e.is_note_off() && e.d1 == key_) {
          on_ = false;
        } else if (e.kind() == 0xB0 && (e.d1 == 120 || e.d1 == 123)) {
          // Controllers 120 and 123 are MIDI's All Sound Off and All Notes Off; both stop the
          // voice whatever key it holds.
          on_ = false;
        }
      }
      if (!on_) continue;
      // Equal temperament from A at key 69: key 69 gives 440 Hz, key 81 gives 880 Hz and key 60
      // about 261.6 Hz.
      const double f = 440.0 * std::pow(2.0, (key_ - 69) / 12.0);
      phase_ += f / sr_;
      // The phase counts cycles, not radians. Keeping just the fraction stops it from growing and
      // losing precision during long notes.
      phase_ -= std::floor(phase_);
      const float s = level_ * float(std::sin(6.283185307179586 * phase_));
      l[i] += s;
      r[i] += s;
    }
  }
  void reset() override { on_ = false; }

 private:
  float sr_ = 48000.f, level_ = 0.5f;
  double phase_ = 0;
  int key_ = 60;
  bool on_ = false;
};

class Notes final : public dsp::Processor {
 public:
  void prepare(uint32_t, float) override {}
  void set_params(const dsp::ParamMap& m) override { interval_ = int(dsp::param_or(m, "interval", 7)); }
  bool set_param_real(uint32_t, double v) override {
    interval_ = int(v);
    return true;
  }
  void process(float*, float*, uint32_t, const dsp::ProcessCtx&) override {}
  void process_midi(uint32_t, const dsp::ProcessCtx&, std::span<const dsp::MidiEvent> in, bool,
                    dsp::MidiOutList& out) override {
    // Each event is passed on unchanged and first, then its transposed copy if it has one.
    for (const auto& e : in) {
      out.push(e);
      // Note-offs are transposed as well as note-ons, so the added note is released too. Results
      // above 127 are dropped: with an interval of 7, key 120 adds 127 while key 121 adds nothing.
      if ((e.kind() == 0x90 || e.kind() == 0x80) && e.d1 + interval_ < 128) {
        dsp::MidiEvent up = e;
        up.d1 = uint8_t(e.d1 + interval_);
        out.push(up);
      }
    }
  }
  void reset() override {}

 private:
  int interval_ = 7;
};

// Passes the key (the sidechain) when it has one, else its own input, as a keyed device hears
// it: shows what reaches the device.
class Key final : public dsp::Processor {
 public:
  void prepare(uint32_t, float) override {}
  void set_params(const dsp::ParamMap&) override {}
  bool set_param_real(uint32_t, double) override { return true; }
  void process(float* l, float* r, uint32_t n, const dsp::ProcessCtx& ctx) override {
    // Processing is in place, so returning early leaves the device's own input as its output.
    if (!ctx.sidechain) return;
    for (uint32_t i = 0; i < n; ++i) {
      l[i] = ctx.sidechain->left[i];
      r[i] = ctx.sidechain->right[i];
    }
  }
  void reset() override {}
};

// ---- the native KstApi stub ----
struct StubInst {
  float gain = 1.0f;
  // Zero until s_prepare() runs, so s_process() refuses any block with samples in it before then.
  uint32_t max_block = 0;
};
// The instance belongs to the caller until it is handed back to s_destroy().
int32_t s_create(void** p) {
  *p = new StubInst;
  return 0;
}
int32_t s_destroy(void* p) {
  delete static_cast<StubInst*>(p);
  return 0;
}
int32_t s_prepare(void* p, uint32_t max_block, float) {
  static_cast<StubInst*>(p)->max_block = max_block;
  return 0;
}
// The order of "params" fixes the indexes s_set_param() receives: 0 is gain, 1 is tone.
const char kStubDesc[] =
    R"({"name":"Test Stub","about":"a gain behind the C interface","kind":"effect","features":["utility","stereo"],)"
    R"("vst3":"Fx|Tools","params":[{"name":"gain","unit":"","help":"Gain","min":0,"max":2,"default":1},)"
    R"({"name":"tone","unit":"Hz","help":"Tone","min":20,"max":20000,"default":50000}]})";
// Hands out static text, so there is nothing to free; the length leaves out the terminating zero.
int32_t s_describe(void*, const char** json, uint32_t* len) {
  *json = kStubDesc;
  *len = uint32_t(sizeof kStubDesc - 1);
  return 0;
}
// Tone is accepted but has no effect on the sound.
int32_t s_set_param(void* p, uint32_t index, float v) {
  if (index == 0) static_cast<StubInst*>(p)->gain = v;
  return 0;
}
int32_t s_midi(void*, uint32_t, uint8_t, uint8_t, uint8_t) { return 0; }
int32_t s_process(void* p, const float* il, const float* ir, float* ol, float* orr, uint32_t n) {
  auto* s = static_cast<StubInst*>(p);
  if (n > s->max_block) return 1;  // the layer never exceeds the prepared block size
  for (uint32_t i = 0; i < n; ++i) {
    ol[i] = il[i] * s->gain;
    orr[i] = ir[i] * s->gain;
  }
  return 0;
}
int32_t s_reset(void*) { return 0; }
const char kPanel[] = R"({"size":[320,200],"widgets":[]})";
const uint8_t kKnob[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
// Index 0 is the panel and 1 the knob; a higher index returns 1, which marks the end of the list.
// The name lengths are written by hand and must follow the names.
int32_t s_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data, uint32_t* len) {
  if (index == 0) {
    *name = "panel.json";
    *name_len = 10;
    *data = reinterpret_cast<const uint8_t*>(kPanel);
    *len = uint32_t(sizeof kPanel - 1);
    return 0;
  }
  if (index == 1) {
    *name = "knob.png";
    *name_len = 8;
    *data = kKnob;
    *len = sizeof kKnob;
    return 0;
  }
  return 1;
}
// Filled by position, so the order must match the fields of KstApi. s_destroy and s_reset have the
// same signature, and swapping them would still compile.
const KstApi kStub = {s_create, s_destroy, s_prepare, s_describe, s_set_param, s_midi, s_process, s_reset, s_get_asset};

// P cannot be deduced and must be named by the caller. The arguments are moved into the device
// first, so the later steps read the device's fields and not the emptied parameters; info comes
// last because it is built from them.
template <class P>
bool publish_native(std::string id, std::string name, std::vector<dsp::CommunityDevice::Row> rows, desc::Kind kind,
                    std::string code, std::vector<std::string> features, std::string vst3, bool sidechain = false) {
  auto dev = std::make_shared<dsp::CommunityDevice>();
  dev->id = std::move(id);
  dev->name = std::move(name);
  dev->description = "a test device";
  dev->row_texts = std::move(rows);
  dev->rows = dsp::CommunityDevice::rows_of(dev->row_texts);
  dev->info = dsp::BuiltinInfo{dev->id, dev->name, dev->description, dev->rows, kind == desc::Kind::Instrument};
  dev->factory = [] { return std::make_unique<P>(); };
  plugin::CommunityPublish what{dev, std::move(code), std::move(features), std::move(vst3), {}, kind, sidechain};
  return plugin::publish_community(std::move(what));
}

}  // namespace

const KstApi* stub_api() { return &kStub; }
int live_gains() { return g_live.load(); }

bool publish(std::string_view id) {
  if (id == "kst:test-gain")
    return publish_native<Gain>("kst:test-gain", "Test Gain", gain_rows(), desc::Kind::AudioEffect, "TGan", {"utility", "stereo"}, "Fx|Tools");
  if (id == "kst:test-synth")
    return publish_native<Synth>("kst:test-synth", "Test Synth", {{"level", "", "Level", 0.0, 1.0, 0.5}}, desc::Kind::Instrument, "TSyn",
                                 {"synthesizer", "stereo"}, "Instrument|Synth");
  if (id == "kst:test-notes")
    return publish_native<Notes>("kst:test-notes", "Test Notes", {{"interval", "steps", "Interval", 0.0, 12.0, 7.0}},
                                 desc::Kind::NoteEffect, "TNot", {"utility"}, "Fx|Tools");
  if (id == "kst:test-key")
    return publish_native<Key>("kst:test-key", "Test Key", {{"amount", "", "Amount", 0.0, 1.0, 1.0}},
                               desc::Kind::AudioEffect, "TKey", {"utility"}, "Fx|Tools", true);
  // The C route takes the id without its "kst:" prefix, unlike the calls above.
  if (id == "kst:test-stub") return kestrune_clap_register_community(&kStub, "test-stub", "TStb");
  return false;
}

}  // namespace testdev
