// The audio-thread half of an instance: one block from the host's process call to the device
// and back. The steps live by concern: events_in.cpp gathers the host's and the editor's events,
// sub_blocks.cpp runs the live build, tails.cpp the builds ringing out, output.cpp what goes
// back. Nothing here allocates, frees, locks or waits: lists and buffers were sized at
// activation and every build that leaves goes back to the main thread through a ring.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "clap-plugins/plugin/instance.h"

namespace plugin {

namespace {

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

// Answers the number of samples cleaned. A channel the host flags constant holds its first sample
// throughout, whatever else its buffer holds.
uint32_t copy_input(const clap_audio_buffer_t* port, uint32_t n, float* l, float* r) {
  if (!port || !port->data32 || port->channel_count == 0) {
    std::memset(l, 0, n * sizeof(float));
    std::memset(r, 0, n * sizeof(float));
    return 0;
  }
  const float* a = port->data32[0];
  const bool stereo = port->channel_count > 1;
  const float* b = stereo ? port->data32[1] : a;  // a mono input feeds both channels
  if (!a || !b) {
    std::memset(l, 0, n * sizeof(float));
    std::memset(r, 0, n * sizeof(float));
    return 0;
  }
  const bool ca = port->constant_mask & 1, cb = port->constant_mask & (stereo ? 2 : 1);
  uint32_t cleaned = 0;
  if (ca || cb) {
    for (uint32_t i = 0; i < n; ++i) {
      l[i] = clean_in(a[ca ? 0 : i], cleaned);
      r[i] = clean_in(b[cb ? 0 : i], cleaned);
    }
    return cleaned;
  }
  for (uint32_t i = 0; i < n; ++i) {
    l[i] = clean_in(a[i], cleaned);
    r[i] = clean_in(b[i], cleaned);
  }
  return cleaned;
}

// Whether the host routes anything to an input port. A port without a buffer, without channels or
// whose every channel is flagged constant silence carries no signal. Only a row that always takes
// its second input (no "sc_external" switch) asks this: it falls back to its own source while
// nothing is routed (the vocoder's synth). A row with the switch on keys from the port's content
// whatever it is, silence included.
bool routed(const clap_audio_buffer_t* port) {
  if (!port || !port->data32 || port->channel_count == 0) return false;
  const uint32_t used = std::min<uint32_t>(port->channel_count, 2);
  for (uint32_t c = 0; c < used; ++c) {
    const float* x = port->data32[c];
    if (!x) return false;
    if (!(port->constant_mask & (uint64_t(1) << c)) || x[0] != 0.0f) return true;
  }
  return false;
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

void Instance::request_callback() const noexcept {
  if (host_ && host_->request_callback) host_->request_callback(host_);
}

// At most one new build per block, and only when its predecessor can go back; waiting prebuilt
// data goes in and what the device lets go of goes back.
void Instance::take_builds(AudioHalf& R) noexcept {
  if (R.builds_out.write_available() >= 2) {
    ProcessorBuild* b = nullptr;
    if (R.builds_in.pop(b)) hand_over(b);
  }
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
}

// A device that plays from an on-disk library is rebuilt without crossfade once something was
// installed into it: a state that named what was missing then finds it.
void Instance::watch_library(AudioHalf& R) noexcept {
  if (!library_generation_) return;
  const uint64_t now = library_generation_();
  if (now == R.library_generation) return;
  R.library_generation = now;
  shared_->raise(rt::kRebuild);
  request_callback();
}

// Tempo, metre, play state and song position of the block, published for the editor.
dsp::ProcessCtx Instance::read_transport(AudioHalf& R, const clap_event_transport_t* t) noexcept {
  double tempo = 120.0;
  uint32_t ts_num = 4, ts_den = 4;
  bool playing = false;
  if (t) {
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
    // To the nearest sample: a timeline in fixed-point seconds or beats lands a hair either side of
    // the sample it means, and truncating would report every other block one sample early.
    if (samples > -1) R.position = samples > 0 && std::isfinite(samples) ? uint64_t(std::round(samples)) : 0;
  }
  shared_->tempo_bits.store(std::bit_cast<uint64_t>(tempo), std::memory_order_relaxed);
  shared_->playing.store(playing, std::memory_order_relaxed);
  shared_->position_seconds_bits.store(std::bit_cast<uint64_t>(double(R.position) / R.sample_rate),
                                       std::memory_order_relaxed);
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  ctx.ts_num = ts_num;
  ctx.ts_den = ts_den;
  ctx.position = R.position;
  ctx.sample_rate = R.sample_rate;
  ctx.playing = playing;
  return ctx;
}

// Input by kind: an instrument starts from silence, an effect from its cleaned main input; the
// sidechain port is read where the row has one (silence where the host gives no buffer). It is
// the key of every block for a row with the "sc_external" switch (while the switch is on); a row
// that always takes it hears it only in blocks where the host routes something to it. Cleaned
// samples are counted for the host.
void Instance::read_inputs(AudioHalf& R, const clap_process_t* p, uint32_t n) noexcept {
  const desc::Kind kind = row_.def.kind;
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
  if (row_.def.sidechain && kind == desc::Kind::AudioEffect) {
    const clap_audio_buffer_t* in1 = p->audio_inputs_count > 1 ? &p->audio_inputs[1] : nullptr;
    R.sc_present = n > 0 && (!row_.def.sidechain_always || routed(in1));
    cleaned += copy_input(R.sc_present ? in1 : nullptr, n, R.sc_l.data(), R.sc_r.data());
  }
  if (cleaned) shared_->cleaned_in.fetch_add(cleaned, std::memory_order_relaxed);
}

// What the block leaves for the main thread: a preparation and a changed latency.
void Instance::finish_block(bool needs_prep) noexcept {
  if (needs_prep) {
    shared_->raise(rt::kPrepare);
    request_callback();
  }
  const uint32_t lat = rt_->live->proc->latency();
  if (lat != shared_->latency.load(std::memory_order_relaxed)) {
    shared_->latency.store(lat, std::memory_order_relaxed);
    shared_->raise(rt::kRestart);
    request_callback();
  }
}

clap_process_status Instance::process(const clap_process_t* p) noexcept {
  if (!rt_ || !p) return CLAP_PROCESS_ERROR;
  AudioHalf& R = *rt_;
  const uint32_t n = p->frames_count;
  if (n > R.max_frames) return CLAP_PROCESS_ERROR;
  const desc::Kind kind = row_.def.kind;

  watch_library(R);
  take_builds(R);
  const dsp::ProcessCtx block_ctx = read_transport(R, p->transport);
  collect_events(R, p->in_events, n);
  read_inputs(R, p, n);

  dsp::MidiOutList note_out(R.note_out.data(), kListSize);
  const bool needs_prep = run_sub_blocks(R, n, block_ctx, note_out);
  if (kind == desc::Kind::NoteEffect)
    merge_note_out(R, note_out);
  else
    run_tails(R, n, block_ctx);

  const bool loud = write_output(R, p, n);
  emit_out(R, p->out_events);
  if (block_ctx.playing) R.position += n;
  finish_block(needs_prep);

  bool tails = false;
  for (const Tail& t : R.tails) tails |= t.build != nullptr;
  if (kind == desc::Kind::Instrument)
    return (loud || tails || R.nheld || R.midi.size()) ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_SLEEP;
  if (kind == desc::Kind::NoteEffect) return CLAP_PROCESS_CONTINUE;
  // Effects ring out: the host keeps calling while the (infinite) tail lasts.
  return loud || tails ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_TAIL;
}

void Instance::reset() noexcept {
  if (!rt_) return;
  AudioHalf& R = *rt_;
  R.live->proc->reset();
  shared_->tap_ran(0);
  for (Tail& t : R.tails)
    if (t.build && retire(R, t.build)) t = Tail{};
  R.held.fill(0);
  R.nheld = 0;
  if (row_.def.kind == desc::Kind::NoteEffect) R.release_sounding = true;
}

}  // namespace plugin
