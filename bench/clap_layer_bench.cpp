// The plug-in layer's own cost: a 512-frame stereo block at 48 kHz with 64 parameter events
// through the whole CLAP path (events, sub-blocks, output flush) to a gain device, next to the
// same gain device called directly. The difference is the layer's overhead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/entry.h"
#include "engine/dsp/registry.h"
#include "tools/testdev/devices.h"

namespace {

// Times a gain device behind the CLAP interface and the same device driven directly, both over
// 512-frame blocks. The first benchmark publishes and selects the device, initialises the entry,
// then creates, initialises and activates a plug-in under a minimal host before timing process()
// with a prepared event list. The second creates the processor from the registry and sets its
// parameter itself between 16-frame pieces. Both report through set_rt(), so their counters
// compare directly.
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000.0;

struct Events {
  std::vector<clap_event_param_value_t> list;
  // ctx holds this object's own address, so an Events must stay where it was built: a copy would
  // still read the first one's list.
  clap_input_events_t in{this, [](const clap_input_events_t* l) { return uint32_t(static_cast<Events*>(l->ctx)->list.size()); },
                         [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                           return &static_cast<Events*>(l->ctx)->list[i].header;
                         }};
};

void set_rt(benchmark::State& state) {
  // One block lasts 512 / 48000 s = 10.67 ms, and kInvert makes the counter time spent over time
  // played, so 0.1067 ms per block reads as 0.01.
  state.counters["rt_fraction"] = benchmark::Counter(double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}

void BM_LayerGain64Events(benchmark::State& state) {
  testdev::publish("kst:test-gain");
  if (!kestrune_clap_select("kst:test-gain") || !kestrune_clap_init("")) {
    state.SkipWithError("another row is selected");
    return;
  }
  clap_host_t host{};
  host.clap_version = CLAP_VERSION;
  host.name = host.vendor = host.url = host.version = "bench";
  host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
  host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
  const auto* f = static_cast<const clap_plugin_factory_t*>(kestrune_clap_get_factory(CLAP_PLUGIN_FACTORY_ID));
  const clap_plugin_t* p = f->create_plugin(f, &host, "kst:test-gain");
  p->init(p);
  p->activate(p, kRate, 1, kFrames);
  const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  clap_param_info_t info{};
  params->get_info(p, 0, &info);
  Events ev;
  for (uint32_t i = 0; i < 64; ++i) {
    clap_event_param_value_t e{};
    // Times run from 0 to 504 in steps of 8, in the ascending order CLAP requires and inside the
    // 512-frame block.
    e.header = {sizeof e, i * 8, 0, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = info.id;
    e.note_id = -1;
    // -1 is CLAP's wildcard, so the event addresses the parameter as a whole and not a single
    // note, port, channel or key.
    e.port_index = e.channel = e.key = -1;
    // The values cycle through 0, -1 and so on to -11, so that neighbouring events always differ.
    e.value = -double(i % 12);
    ev.list.push_back(e);
  }
  std::vector<float> il(kFrames, 0.25f), ir(kFrames, -0.25f), ol(kFrames), orr(kFrames);
  float* ins[2] = {il.data(), ir.data()};
  float* outs[2] = {ol.data(), orr.data()};
  clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0}, ob{outs, nullptr, 2, 0, 0};
  // Returning true tells the plug-in its event was accepted; the event is then dropped.
  static const clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
  clap_process_t pr{};
  pr.frames_count = kFrames;
  pr.audio_inputs = &ib;
  pr.audio_outputs = &ob;
  pr.audio_inputs_count = pr.audio_outputs_count = 1;
  pr.in_events = &ev.in;
  pr.out_events = &sink;
  for (auto _ : state) {
    p->process(p, &pr);
    benchmark::DoNotOptimize(ol.data());
  }
  set_rt(state);
  // CLAP requires deactivation before destruction, and both must happen while the host struct the
  // plug-in was given still exists.
  p->deactivate(p);
  p->destroy(p);
}
BENCHMARK(BM_LayerGain64Events);

void BM_BareGainSameChanges(benchmark::State& state) {
  // Published here as well, so that this benchmark does not depend on the other one having run
  // first.
  testdev::publish("kst:test-gain");
  auto proc = dsp::create("kst:test-gain");
  if (!proc) {
    state.SkipWithError("the test gain is not the community device here");
    return;
  }
  proc->prepare(1024, float(kRate));
  std::vector<float> l(kFrames, 0.25f), r(kFrames, -0.25f);
  dsp::ProcessCtx ctx;
  for (auto _ : state) {
    // 64 changes, one every 8 frames, split on 16-frame boundaries as the layer does.
    for (uint32_t pos = 0; pos < kFrames; pos += 16) {
      proc->set_param_real(0, -double((pos / 8) % 12));
      proc->process(l.data() + pos, r.data() + pos, 16, ctx);
    }
    benchmark::DoNotOptimize(l.data());
  }
  set_rt(state);
}
BENCHMARK(BM_BareGainSameChanges);

}  // namespace
