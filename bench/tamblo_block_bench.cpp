// The drum processor's block routine over 1024-frame stereo blocks at 48 kHz, as a fraction of
// real time (mean, p99, largest block). Through `process`: the heaviest setting (80 voices, 8
// stereo mics, every hit crossfading two layers, every pad chain stage on, the kit bus at full)
// and a light one (default kit values, no chain stage). The kit bus alone (`run_bus`): at its
// heaviest (every EQ band moving, parallel, glue, room and drive at full), the default bus (the
// level ramp only) and the room's 6 s tail on silence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
namespace row = tb::sampler::kit_row;
using tb::sampler::Tamblo;

std::shared_ptr<const tb::pcm::Pcm> noise_pcm(uint32_t seed, bool two) {
  std::vector<std::vector<float>> ch(two ? 2 : 1, std::vector<float>(48000 * 4));
  for (auto& c : ch) bench::fill_noise(seed, c.data(), c.size());
  return tb::pcm::Pcm::encode(ch, 48000.0f);
}

// 32 pads (notes 36..67), two velocity layers of two round robins on `mics` mics.
std::shared_ptr<const kit::Kit> kit_of(size_t mics, bool stereo) {
  auto k = std::make_shared<kit::Kit>();
  std::vector<std::shared_ptr<const tb::pcm::Pcm>> pcms;
  for (size_t m = 0; m < mics; ++m) pcms.push_back(noise_pcm(uint32_t(m + 1), stereo));
  const kit::Rr rr{pcms, {}, 4.0, 0.5f, 1.0f};
  for (uint8_t n = 36; n < 68; ++n) {
    kit::Pad pad;
    pad.note = n;
    pad.layers.push_back(kit::Layer{{rr, rr}, 1, 63});
    pad.layers.push_back(kit::Layer{{rr, rr}, 64, 127});
    k->note_map[n] = uint16_t(k->pads.size());
    k->pads.push_back(pad);
  }
  for (size_t m = 0; m < mics; ++m) k->mic_ids.push_back(m);
  k->key = 1;
  return k;
}

struct Timing {
  std::vector<double> times;
  void report(benchmark::State& state) {
    std::sort(times.begin(), times.end());
    double mean = 0.0;
    for (double x : times) mean += x;
    state.counters["rt_mean"] = mean / double(times.size());
    state.counters["rt_p99"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["rt_max"] = times.back();
  }
};

void full_bus(Tamblo& t) {
  t.params["glue"] = 1;
  t.params["room"] = 1;
  t.params["room_size"] = 1;
  t.params["room_decay_s"] = 4;
  t.params["parallel"] = 1;
  t.params["bus_drive"] = 1;
  t.apply_params();
}

void run_process(benchmark::State& state, bool heavy) {
  auto t = std::make_unique<Tamblo>();
  t->prepare(1024, 48000.0f);
  t->slot->kit.publish(kit_of(heavy ? 8 : 3, heavy));
  if (heavy) {
    for (uint8_t n = 36; n < 68; ++n) {
      tb::PadValues v;
      v[21] = 4; v[23] = -3; v[30] = -24; v[31] = 4; v[35] = 4; v[36] = -2;
      v[tb::pad_row::drive] = 0.4;
      v[tb::pad_row::sat_type] = 2;
      t->pad_rt[n] = tb::sampler::PadRt::from(v);
      t->chains[n].configure(t->pad_rt[n]);
    }
    t->params["layer_xfade"] = 32;
    t->params["bus_low_db"] = 3;
    t->params["bus_air_db"] = 2;
    full_bus(*t);
    t->bus.kit_values[row::polyphony] = 80;  // every slot in use
  }
  std::vector<float> l(1024), r(1024);
  std::vector<dsp::MidiEvent> events(8);
  Timing timing;
  uint32_t pad = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < events.size(); ++i) {
      events[i] = {uint32_t(i * 128), 0x90, uint8_t(36 + pad), 64, 3};  // velocity 64: two layers
      pad = (pad + 1) % 32;
    }
    dsp::ProcessCtx ctx;
    ctx.events = events;
    const double t0 = bench::thread_seconds();
    t->process(l.data(), r.data(), 1024, ctx);
    timing.times.push_back((bench::thread_seconds() - t0) / (1024.0 / 48000.0));
    benchmark::DoNotOptimize(l.data());
  }
  timing.report(state);
}

enum class Bus { Heaviest, Default, RoomTail };

void run_bus(benchmark::State& state, Bus kind) {
  auto t = std::make_unique<Tamblo>();
  t->prepare(1024, 48000.0f);
  if (kind != Bus::Default) full_bus(*t);
  std::vector<float> l(1024), r(1024);
  dsp::ProcessCtx ctx;
  if (kind == Bus::RoomTail) {
    t->run_bus(l.data(), r.data(), 1024, ctx);
    t->params = dsp::defaults_of(tb::KIT_PARAMS);
    t->apply_params();
  }
  Timing timing;
  size_t block = 0;
  uint32_t seed = 1;
  for (auto _ : state) {
    if (kind == Bus::Heaviest) {
      // Every band keeps moving: the targets swap sides every block.
      const float g = (block++ % 2) ? 12.0f : -12.0f;
      for (size_t b = 0; b < 4; ++b) t->bus.kit_values[row::bus_low_db + b] = g;
    }
    if (kind == Bus::RoomTail && t->room_tail == 0) t->room_tail = 288000;
    if (kind == Bus::RoomTail) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
    } else {
      bench::fill_noise(seed, l.data(), l.size());
      bench::fill_noise(seed, r.data(), r.size());
    }
    std::fill(t->room_bus[0].begin(), t->room_bus[0].begin() + 1024, 0.0f);
    std::fill(t->room_bus[1].begin(), t->room_bus[1].begin() + 1024, 0.0f);
    if (kind == Bus::Heaviest) {
      std::copy(l.begin(), l.end(), t->room_bus[0].begin());
      std::copy(r.begin(), r.end(), t->room_bus[1].begin());
    }
    const double t0 = bench::thread_seconds();
    t->run_bus(l.data(), r.data(), 1024, ctx);
    timing.times.push_back((bench::thread_seconds() - t0) / (1024.0 / 48000.0));
    benchmark::DoNotOptimize(l.data());
  }
  timing.report(state);
}

void BM_TambloBlockHeaviest(benchmark::State& state) { run_process(state, true); }
BENCHMARK(BM_TambloBlockHeaviest);
void BM_TambloBlockLight(benchmark::State& state) { run_process(state, false); }
BENCHMARK(BM_TambloBlockLight);
void BM_TambloBusHeaviest(benchmark::State& state) { run_bus(state, Bus::Heaviest); }
BENCHMARK(BM_TambloBusHeaviest);
void BM_TambloBusDefault(benchmark::State& state) { run_bus(state, Bus::Default); }
BENCHMARK(BM_TambloBusDefault);
void BM_TambloBusRoomTail(benchmark::State& state) { run_bus(state, Bus::RoomTail); }
BENCHMARK(BM_TambloBusRoomTail);

}  // namespace
