// What a block gives back: output port 0 cleaned of denormals and non-numbers, and the host
// events (echoes of the editor and MIDI learn, a note effect's MIDI) in time order.
#include <cmath>
#include <cstring>

#include "clap-plugins/plugin/instance.h"
#include "clap-plugins/plugin/out_events.h"

namespace plugin {

namespace {
constexpr float kMinNormal = 1.1754944e-38f;
}  // namespace

void push_value(const clap_output_events_t* out, uint32_t frame, clap_id id, double value) noexcept {
  clap_event_param_value_t v{};
  v.header = {sizeof v, frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  v.param_id = id;
  v.note_id = -1;
  v.port_index = v.channel = v.key = -1;
  v.value = value;
  out->try_push(out, &v.header);
}

void push_gesture(const clap_output_events_t* out, uint32_t frame, clap_id id, bool begin) noexcept {
  clap_event_param_gesture_t g{};
  g.header = {sizeof g, frame, CLAP_CORE_EVENT_SPACE_ID,
              uint16_t(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
  g.param_id = id;
  out->try_push(out, &g.header);
}

void Instance::add_out(AudioHalf& R, const OutEv& e) noexcept { push_or_drop(R.out, e, shared_->dropped); }

// The device's events go to the host as MIDI, merged in time order with the echoes.
void Instance::merge_note_out(AudioHalf& R, const dsp::MidiOutList& note_out) noexcept {
  const uint32_t nout_before = R.out.size();
  for (const auto& e : note_out.events()) {
    if (e.kind() == 0x90 || e.kind() == 0x80) {
      const size_t k = size_t(e.channel()) * 128 + (e.d1 & 0x7F);
      R.sounding[k] = e.is_note_on() ? 1 : 0;
    }
    add_out(R, {e.frame, OutEv::Midi, {e.status, e.d1, e.len >= 3 ? e.d2 : uint8_t(0)}, 0, 0.0});
  }
  // Insertion keeps the merge stable without the temporary buffer std::inplace_merge takes.
  for (uint32_t k = nout_before; k < R.out.size(); ++k) {
    const OutEv e = R.out[k];
    uint32_t j = k;
    for (; j > 0 && R.out[j - 1].frame > e.frame; --j) R.out[j] = R.out[j - 1];
    R.out[j] = e;
  }
}

// Output port 0: denormals and anything non-finite become 0; the non-finite ones are counted.
// Answers whether anything sounded.
bool Instance::write_output(AudioHalf& R, const clap_process_t* p, uint32_t n) noexcept {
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
  return loud;
}

void Instance::emit_out(AudioHalf& R, const clap_output_events_t* out) noexcept {
  if (!out || !out->try_push) {
    R.out.clear();
    return;
  }
  for (const OutEv& e : R.out) {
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
  R.out.clear();
}

}  // namespace plugin
