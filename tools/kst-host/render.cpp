// kst-host render: the input (or silence) through the plug-in block by block, as a DAW plays a
// track: parameter, note and MIDI events at their frames, a transport, main-thread work between
// blocks and restarts when asked. Input, sidechain and output are read and written a block at a
// time, so memory stays the same however long the render is.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/plugin/cleaned_samples.h"
#include "tools/kst-host/host.h"
#include "tools/kst-host/meters.h"

namespace kst_host {

namespace {

using nlohmann::json;

struct RenderOpts {
  std::string in, out, sidechain, state_in, state_out, midi_out, meters;
  // These defaults lie outside the accepted ranges and mean "not given": rate 0 takes the input's
  // rate or 48000, seconds -1 means no --seconds, and tempo 0 leaves the transport stopped.
  double rate = 0, seconds = -1, tempo = 0;
  uint32_t block = 512;
  bool random_blocks = false, offline = false, realtime = false, flag_silence = false;
  uint32_t seed = 1;
  std::vector<SetOpt> sets;
  std::vector<NoteOpt> notes;
  std::vector<MidiOpt> midis;
  std::vector<double> resets;  // seconds
};

// Walks the options in the order given: a single-valued option that is repeated keeps its last
// value, while --set, --note, --midi and --reset collect.
RenderOpts render_opts(const Args& a) {
  RenderOpts o;
  for (const Opt& x : a.opts) {
    const std::string& n = x.name;
    const std::string& v = x.value;
    if (n == "--in") o.in = v;
    else if (n == "--out") o.out = v;
    else if (n == "--sidechain") o.sidechain = v;
    else if (n == "--state-in") o.state_in = v;
    else if (n == "--state-out") o.state_out = v;
    else if (n == "--midi-out") o.midi_out = v;
    else if (n == "--meters") o.meters = v;
    else if (n == "--rate") o.rate = number(v, "--rate", 1000, 1536000);
    else if (n == "--seconds") o.seconds = number(v, "--seconds", 0, kMaxSeconds);
    else if (n == "--tempo") o.tempo = number(v, "--tempo", 1, 999);
    else if (n == "--block") o.block = uint32_t(integer(v, "--block", 1, kMaxBlock));
    else if (n == "--seed") o.seed = uint32_t(integer(v, "--seed", 0, UINT32_MAX));
    else if (n == "--random-blocks") o.random_blocks = true;
    else if (n == "--offline") o.offline = true;
    else if (n == "--realtime") o.realtime = true;
    else if (n == "--flag-silence") o.flag_silence = true;
    else if (n == "--set") o.sets.push_back(parse_set(v, true));
    else if (n == "--note") o.notes.push_back(parse_note(v));
    else if (n == "--midi") o.midis.push_back(parse_midi(v));
    else if (n == "--reset") o.resets.push_back(number(v, "--reset", 0, kMaxSeconds));
  }
  // The block loop walks the resets with one forward index, so they must be in time order.
  std::sort(o.resets.begin(), o.resets.end());
  // Both sides are true when neither source is given and both false when both are, so equality
  // refuses either case. --seconds 0 counts as given.
  if (o.in.empty() == (o.seconds < 0)) usage_error("render wants either --in FILE or --seconds S");
  if (o.out.empty()) usage_error("render wants --out FILE");
  return o;
}

// What the plug-in sends the host during a block.
struct OutCounts {
  int values = 0, begins = 0, ends = 0, midi = 0, notes = 0, unsorted = 0;
  // Time of the previous event in the block. This, block_start and block_midi are set anew for
  // each block, while the counters run on through the whole render.
  uint32_t last_time = 0;
  json midi_list = json::array();  // the summary's first 4096 MIDI events
  uint64_t block_start = 0;
  struct Midi {
    uint64_t frame;
    uint8_t b[3];
  };
  std::vector<Midi> block_midi;  // MIDI and note events of this block, for --midi-out
};

uint8_t clamp7(double v) { return uint8_t(std::clamp<long>(std::lround(v), 0, 127)); }

// The plug-in calls this from inside process(). It tallies the event, keeps MIDI and notes for the
// output file, and answers true for any event, including kinds it ignores.
bool out_push(const clap_output_events_t* o, const clap_event_header_t* e) {
  auto* c = static_cast<OutCounts*>(o->ctx);
  // Compares with the event just before, not with the latest time so far: times 10, 5, 7 count
  // once.
  if (e->time < c->last_time) ++c->unsorted;
  c->last_time = e->time;
  // Events of other spaces take part in the order check above, but their type numbers mean
  // something else, so they stop here.
  if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
  const uint64_t frame = c->block_start + e->time;
  switch (e->type) {
    case CLAP_EVENT_PARAM_VALUE: ++c->values; break;
    case CLAP_EVENT_PARAM_GESTURE_BEGIN: ++c->begins; break;
    case CLAP_EVENT_PARAM_GESTURE_END: ++c->ends; break;
    case CLAP_EVENT_MIDI: {
      ++c->midi;
      const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
      // The cap bounds the size of the summary; the counter and block_midi still take the events
      // beyond it.
      if (c->midi_list.size() < 4096) c->midi_list.push_back({frame, m->data[0], m->data[1], m->data[2]});
      c->block_midi.push_back({frame, {m->data[0], m->data[1], m->data[2]}});
      break;
    }
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
      ++c->notes;
      const auto* n = reinterpret_cast<const clap_event_note_t*>(e);
      // CLAP uses -1 as a wildcard for channel and key; the clamp turns it into 0 so that it fits
      // a MIDI byte.
      const uint8_t ch = uint8_t(std::clamp<int>(n->channel, 0, 15));
      const uint8_t key = uint8_t(std::clamp<int>(n->key, 0, 127));
      // A MIDI note-on with velocity 0 means note-off, so the velocity is kept at 1 or more: 0.002
      // * 127 rounds to 0 and is written as 1.
      if (e->type == CLAP_EVENT_NOTE_ON)
        c->block_midi.push_back({frame, {uint8_t(0x90 | ch), key, std::max<uint8_t>(clamp7(n->velocity * 127.0), 1)}});
      else
        c->block_midi.push_back({frame, {uint8_t(0x80 | ch), key, 0}});
      break;
    }
    default: break;
  }
  return true;
}

// A timed event the render sends.
struct Timed {
  uint64_t frame;
  int kind;  // 0 param, 1 note on, 2 note off, 3 midi
  clap_id id = 0;
  double value = 0;
  int key = 0;
  uint8_t midi[3] = {0, 0, 0};
};

// Rounds to the nearest frame: 0.0001 s at 48000 Hz is 4.8 and gives frame 5.
uint64_t frame_at(double seconds, double rate) { return uint64_t(std::llround(seconds * rate)); }

std::ofstream open_lines(const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) fail("cannot write " + path);
  return f;
}

}  // namespace

// Everything that can be checked early is checked before activation: options, input files,
// parameter names and output files. The loop then runs one block per turn, with plug-in processing
// calls on the audio thread and the rest on this one. The end mirrors the start: stop, deactivate,
// save the state, destroy, deinitialise, and last the JSON summary from values already copied.
int cmd_render(const Args& args) {
  const RenderOpts o = render_opts(args);

  Source input = o.in.empty() ? Source() : Source(o.in);
  // The option wins over the file's rate. The total below stays the file's frame count, so 48000
  // frames with --rate 96000 last half a second.
  double rate = o.rate > 0 ? o.rate : input.is_file() ? double(input.rate()) : 48000.0;
  // A rate from --rate was range-checked while parsing; one from the input file is first checked
  // here.
  if (!(rate >= 1000 && rate <= 1536000)) fail("the input's sample rate " + std::to_string(rate) + " is out of range");
  const uint64_t total = input.is_file() ? input.frames() : frame_at(o.seconds, rate);
  std::unique_ptr<Source> sidechain;
  if (!o.sidechain.empty()) {
    sidechain = std::make_unique<Source>(o.sidechain);
    // The sidechain is read frame for frame beside the input, so a different rate would let the
    // two drift apart.
    if (double(sidechain->rate()) != rate)
      fail(o.sidechain + " is at " + std::to_string(sidechain->rate()) + " Hz, the render at " + std::to_string(int(rate)) + " Hz");
  }

  Module m = load(args.module);
  Host host;
  make_host(host);
  AudioThread audio;
  host.audio_id = audio.id();
  const clap_plugin_t* p = create_first(m, &host.clap);
  const auto* latency = ext<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY);
  const auto* tail = ext<clap_plugin_tail_t>(p, CLAP_EXT_TAIL);
  const auto* render = ext<clap_plugin_render_t>(p, CLAP_EXT_RENDER);
  const auto* ports = ext<clap_plugin_audio_ports_t>(p, CLAP_EXT_AUDIO_PORTS);
  // Without the ports extension one input is assumed. The cap of 2 matches the buffers prepared
  // below, the main input and the sidechain.
  const uint32_t in_ports = ports ? std::min<uint32_t>(ports->count(p, true), 2) : 1;
  if (sidechain && in_ports < 2) usage_error("the plug-in has no sidechain input port for --sidechain");
  if (o.offline && render) render->set(p, CLAP_RENDER_OFFLINE);
  // The state goes in before the first block, so the --set events change the loaded values and are
  // not overwritten by them.
  if (!o.state_in.empty()) load_state_file(p, o.state_in);

  std::vector<Timed> timed;
  for (const SetOpt& s : o.sets) {
    Timed t{};
    t.kind = 0;
    t.id = param_id(p, s.name);
    t.value = s.value;
    // A --set without a time becomes an event at frame 0 of the first block.
    t.frame = s.at ? frame_at(*s.at, rate) : 0;
    timed.push_back(t);
  }
  for (const NoteOpt& n : o.notes) {
    Timed on{};
    on.kind = 1;
    on.key = n.key;
    on.value = n.velocity;
    on.frame = frame_at(n.at, rate);
    timed.push_back(on);
    if (n.duration) {
      // The copy carries the key and velocity over to the note-off. A note without a duration gets
      // no note-off and is held to the end.
      Timed off = on;
      off.kind = 2;
      off.frame = frame_at(n.at + *n.duration, rate);
      timed.push_back(off);
    }
  }
  for (const MidiOpt& mo : o.midis) {
    Timed t{};
    t.kind = 3;
    std::copy_n(mo.bytes, 3, t.midi);
    t.frame = frame_at(mo.at, rate);
    timed.push_back(t);
  }
  // Must be stable: events on the same frame keep the order they were added in, which is
  // parameters, then notes, then MIDI. With "60@0:1" followed by "60@1:1", the first note's off
  // stays ahead of the second note's on at 1 s.
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.frame < b.frame; });

  SF_INFO so{};
  so.samplerate = int(std::lround(rate));
  so.channels = 2;
  so.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out_file = sf_open(o.out.c_str(), SFM_WRITE, &so);
  if (!out_file) fail("cannot write " + o.out + ": " + sf_strerror(nullptr));
  std::ofstream midi_lines, meter_lines;
  if (!o.midi_out.empty()) midi_lines = open_lines(o.midi_out);
  std::optional<MeterReader> meters;
  if (!o.meters.empty()) {
    meter_lines = open_lines(o.meters);
    meters.emplace(p);
  }

  // The minimum is 1 because random sizes and the last block can be that short; no block exceeds
  // o.block, which also sizes the buffers below.
  if (!p->activate(p, rate, 1, o.block)) fail("activate answered false");
  int restarts = 0;
  audio.run([&] { p->start_processing(p); });

  // Seeded from the option, so the same seed repeats the same block sizes with the same standard
  // library.
  std::mt19937 rng(o.seed);
  std::vector<float> bl(o.block), br(o.block), sl(o.block), sr(o.block), ol(o.block), orr(o.block), inter(2 * size_t(o.block));
  OutCounts counts;
  // Up to 4096 events in a block fit without this vector growing while process() runs.
  counts.block_midi.reserve(4096);
  clap_output_events_t out_ev{&counts, out_push};
  EventList ev;
  double cpu = 0, peak = 0, sum = 0;
  uint64_t nonfinite = 0, subnormal = 0;
  // Next timed event and next reset. Both indices move forward only, which is why their lists were
  // sorted.
  size_t ti = 0, ri = 0;
  const bool playing = o.tempo > 0;
  const double tempo = o.tempo > 0 ? o.tempo : 120.0;
  const auto started = std::chrono::steady_clock::now();
  for (uint64_t pos = 0; pos < total;) {
    uint32_t n = o.random_blocks ? std::uniform_int_distribution<uint32_t>(1, o.block)(rng) : o.block;
    // Shortens the last block to what remains: 1000 frames in blocks of 512 run as 512 and 488.
    n = uint32_t(std::min<uint64_t>(n, total - pos));
    input.read(bl.data(), br.data(), n);
    if (sidechain) sidechain->read(sl.data(), sr.data(), n);
    else std::fill_n(sl.begin(), n, 0.0f), std::fill_n(sr.begin(), n, 0.0f);
    bool reset_now = false;
    // All resets due in this block merge into one, made before the whole block. At 48000 Hz with
    // blocks of 512, --reset 0.5 is frame 24000 and takes effect at frame 23552.
    for (; ri < o.resets.size() && frame_at(o.resets[ri], rate) < pos + n; ++ri) reset_now = true;
    if (reset_now) audio.run([&] { p->reset(p); });
    ev.clear();
    // Takes the events that fall before the end of this block. Since pos + n never passes total,
    // an event at or after the end of the render is not sent.
    for (; ti < timed.size() && timed[ti].frame < pos + n; ++ti) {
      const Timed& t = timed[ti];
      // Event times count from the block's start: frame 700 in the block at 512 becomes 188. The
      // test keeps the unsigned subtraction from wrapping.
      const uint32_t at = uint32_t(t.frame > pos ? t.frame - pos : 0);
      if (t.kind == 0) ev.add_param(at, t.id, t.value);
      else if (t.kind == 1 || t.kind == 2) ev.add_note(at, t.kind == 1, t.key, t.value);
      else ev.add_midi(at, t.midi);
    }
    clap_event_transport_t tr{};
    tr.header = {sizeof tr, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    tr.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
               CLAP_TRANSPORT_HAS_BEATS_TIMELINE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0);
    tr.tempo = tempo;
    // The position is that of the block's first frame, scaled to CLAP's fixed-point units: frame
    // 24000 at 48000 Hz is 0.5 s, which at tempo 120 is beat 1.
    const double secs = double(pos) / rate;
    tr.song_pos_seconds = clap_sectime(secs * double(CLAP_SECTIME_FACTOR));
    tr.song_pos_beats = clap_beattime(secs * tempo / 60.0 * double(CLAP_BEATTIME_FACTOR));
    tr.tsig_num = 4;
    tr.tsig_denom = 4;

    float* ins[2] = {bl.data(), br.data()};
    float* scs[2] = {sl.data(), sr.data()};
    float* outs[2] = {ol.data(), orr.data()};
    // Without a sidechain file nothing is routed to the port: its silent buffer is flagged constant,
    // as a host flags an input it leaves unconnected. With --flag-silence every channel of an input
    // block that is all zeros is flagged constant too, as hosts flag silent blocks one by one.
    auto silent_mask = [&](const float* a, const float* b) -> uint64_t {
      if (!o.flag_silence) return 0;
      auto zero = [n](const float* x) { return std::all_of(x, x + n, [](float v) { return v == 0.0f; }); };
      return (zero(a) ? 1u : 0u) | (zero(b) ? 2u : 0u);
    };
    // Bit 0 stands for the left channel and bit 1 for the right, so 3 flags both.
    const uint64_t sc_constant = sidechain ? silent_mask(sl.data(), sr.data()) : 3;
    clap_audio_buffer_t ib[2] = {{ins, nullptr, 2, 0, silent_mask(bl.data(), br.data())},
                                 {scs, nullptr, 2, 0, sc_constant}};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    clap_process_t pr{};
    pr.steady_time = int64_t(pos);
    pr.frames_count = n;
    pr.transport = &tr;
    pr.audio_inputs = in_ports ? ib : nullptr;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = in_ports;
    pr.audio_outputs_count = 1;
    pr.in_events = &ev.in;
    pr.out_events = &out_ev;
    // out_push reads these through its context pointer, so they must be set before process() runs.
    counts.block_start = pos;
    counts.last_time = 0;
    counts.block_midi.clear();
    clap_process_status st = CLAP_PROCESS_CONTINUE;
    // The code after this needs run() to return once the call is over, since st and the output
    // buffers are used at once. The clock is read inside the call, so the hand-over between
    // threads is not counted.
    audio.run([&] {
      const auto t0 = std::chrono::steady_clock::now();
      st = p->process(p, &pr);
      cpu += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    if (st == CLAP_PROCESS_ERROR) fail("process answered an error");
    for (uint32_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const float x = c ? orr[i] : ol[i];
        inter[2 * i + uint32_t(c)] = x;
        // A NaN or infinity would spoil the peak and the sum for good, so it is counted and left
        // out of both; it still goes into the output file unchanged.
        if (!std::isfinite(x)) {
          ++nonfinite;
          continue;
        }
        if (x != 0 && std::fpclassify(x) == FP_SUBNORMAL) ++subnormal;
        peak = std::max(peak, double(std::fabs(x)));
        sum += double(x) * double(x);
      }
    }
    if (sf_writef_float(out_file, inter.data(), n) != sf_count_t(n)) fail("cannot write " + o.out);
    if (midi_lines.is_open()) {
      // Time order within the block (a plug-in may send its events unsorted).
      std::stable_sort(counts.block_midi.begin(), counts.block_midi.end(),
                       [](const OutCounts::Midi& a, const OutCounts::Midi& b) { return a.frame < b.frame; });
      for (const auto& e : counts.block_midi)
        midi_lines << nlohmann::ordered_json({{"frame", e.frame}, {"bytes", {e.b[0], e.b[1], e.b[2]}}}).dump() << "\n";
    }
    // Advances before the meter line is written, so that line carries the frame at which the block
    // ended.
    pos += n;
    if (meters) meter_lines << meters->line(pos).dump() << "\n";
    // A live host's pace: the next block is due when the audio so far has played.
    if (o.realtime) std::this_thread::sleep_until(started + std::chrono::duration<double>(double(pos) / rate));
    // Main-thread work between blocks, as a DAW's event loop does.
    if (host.callback.exchange(false)) p->on_main_thread(p);
    // exchange clears the request before acting on it, so one raised during the restart is kept
    // for the next turn. The position and pending events carry on where they were.
    if (host.restart.exchange(false)) {
      audio.run([&] { p->stop_processing(p); });
      p->deactivate(p);
      if (!p->activate(p, rate, 1, o.block)) fail("activate after a restart answered false");
      audio.run([&] { p->start_processing(p); });
      ++restarts;
    }
  }
  audio.run([&] { p->stop_processing(p); });
  json cleaned = nullptr;  // what the module's plug-in layer had to clean, when it says
  if (const auto* c = ext<plugin::CleanedSamples>(p, plugin::kCleanedSamplesExt))
    cleaned = {{"input", c->input(p)}, {"output", c->output(p)}};
  // Latency and tail are read while the plug-in is still active, after its last block.
  const uint32_t lat = latency ? latency->get(p) : 0;
  const uint32_t tl = tail ? tail->get(p) : 0;
  p->deactivate(p);
  sf_close(out_file);
  // Flushing brings out write errors that the stream's buffer has held back, such as a full disk.
  if (midi_lines.is_open() && !midi_lines.flush()) fail("cannot write " + o.midi_out);
  if (meter_lines.is_open() && !meter_lines.flush()) fail("cannot write " + o.meters);

  if (!o.state_out.empty()) write_file(o.state_out, save_state(p));
  p->destroy(p);
  // Comes after destroy, as CLAP wants its instances gone before the entry is deinitialised.
  deinit_module(m.entry);

  json out;
  out["frames"] = total;
  out["peak"] = peak;
  // The sum covers both channels, hence 2 * total samples: a constant 0.5 on both gives 0.5. An
  // empty render reports 0 and avoids dividing zero by zero.
  out["rms"] = total ? std::sqrt(sum / double(2 * total)) : 0.0;
  out["nonfinite"] = nonfinite;
  out["subnormal"] = subnormal;
  out["cleaned"] = cleaned;
  out["latency"] = lat;
  out["tail"] = tl;
  // Time spent in process() per second of audio: 0.5 s for a 10 s render gives 0.05.
  out["cpu_ratio"] = total ? cpu / (double(total) / rate) : 0.0;
  out["restarts"] = restarts;
  out["latency_changed"] = host.latency_changed;
  out["dirty"] = host.dirty;
  out["thread_violations"] = host.violations.load();
  out["out_events"] = {{"param_value", counts.values}, {"gesture_begin", counts.begins}, {"gesture_end", counts.ends},
                       {"midi", counts.midi}, {"notes", counts.notes}, {"unsorted", counts.unsorted}};
  out["midi_out"] = counts.midi_list;
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace kst_host
