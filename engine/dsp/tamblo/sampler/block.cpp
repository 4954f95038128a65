// The drum machine's block routine: the kit hand-over at the block start, the block cut into
// chunks of the scratch buffers' size, the events of each chunk with the voices rendered between
// them, the kit bus after each chunk (EQ, parallel compression, glue, room, drive, output
// level) and the meters at the end.
#include <algorithm>
#include <cmath>

#include "engine/dsp/common/cascade.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::tamblo::sampler {

void Tamblo::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  bus.started = true;
  std::fill_n(left, frames, 0.0f);
  std::fill_n(right, frames, 0.0f);
  if (!rate_supported) {
    publish_meters();
    return;
  }
  hand_over();

  const auto events = ctx.events;
  size_t next = 0;
  for (uint32_t start = 0; start < frames; start += kChunk) {
    const uint32_t n = std::min(kChunk, frames - start);
    const bool last = frames - start <= kChunk;
    std::fill_n(room_bus[0].data(), n, 0.0f);
    std::fill_n(room_bus[1].data(), n, 0.0f);
    float* l = left + start;
    float* r = right + start;
    next = common::split_at_events(
        events, next, start, start + n, last,
        [&](uint32_t from, uint32_t to) { render(l + from - start, r + from - start, to - from, from - start, ctx); },
        [&](const MidiEvent& e, uint32_t) { handle(e); });
    run_bus(l, r, n, ctx);
  }
  publish_meters();
}

void Tamblo::hand_over() {
  kit::Held k;
  if (!slot->kit.take(k)) return;
  if (k.get() == live_kit.get()) {
    retire_kit(k);
    return;
  }
  if (prev_kit) {
    // A second change cuts what the first left fading.
    for (Voice& v : voices)
      if (v.old_kit) v.active = false;
    retire_kit(prev_kit);
  }
  for (Voice& v : voices)
    if (v.active) {
      v.old_kit = true;
      fade_within(v, 0.008f);
    }
  prev_kit = std::move(live_kit);
  live_kit = std::move(k);
  resolve_mics();
}

void Tamblo::run_bus(float* left, float* right, uint32_t n, const ProcessCtx& ctx) {
  if (n == 0) return;
  const auto& kv = bus.kit_values;
  const float rate = sample_rate;

  // EQ: four bands per channel, their gains smoothed once per chunk.
  {
    static constexpr FilterKind kKind[4] = {FilterKind::LowShelf, FilterKind::Peaking, FilterKind::Peaking,
                                            FilterKind::HighShelf};
    static constexpr float kHz[4] = {90.0f, 450.0f, 3500.0f, 10000.0f};
    static constexpr float kQ[4] = {0.7f, 0.9f, 0.8f, 0.7f};
    std::array<float, 4> target{};
    bool on = false;
    for (size_t b = 0; b < 4; ++b) {
      target[b] = raw ? 0.0f : kv[kit_row::bus_low_db + b];
      on = on || std::fabs(target[b]) > 0.005f || std::fabs(bus_eq_db[b]) > 0.005f;
    }
    if (on) {
      bool moved = false;
      for (size_t b = 0; b < 4; ++b) {
        const float g = bus_eq_db[b];
        const float next = std::fabs(target[b] - g) > 0.01f ? g + 0.35f * (target[b] - g) : target[b];
        moved = moved || next != g;
        bus_eq_db[b] = next;
      }
      if (moved)
        for (size_t b = 0; b < 4; ++b)
          for (size_t c = 0; c < 2; ++c) {
            Biquad& q = bus_eq[c * 4 + b];
            if (std::fabs(bus_eq_db[b]) < 0.005f)
              q = Biquad{};
            else
              q.set(kKind[b], rate, kHz[b], kQ[b], bus_eq_db[b]);
          }
      // The four bands of both channels in one pass: the floats of ticking them in turn.
      common::cascade_run2(&bus_eq[0], &bus_eq[4], 4, left, right, n);
      for (Biquad& q : bus_eq)
        if (std::fabs(q.s1) < 1e-20f && std::fabs(q.s2) < 1e-20f) q.s1 = q.s2 = 0.0f;
    }
  }

  // Parallel compression: half the amount of a heavily compressed copy under the kit.
  const float parallel = raw ? 0.0f : kv[kit_row::parallel];
  if (parallel > 0.0005f) {
    float* pl = parallel_buf[0].data();
    float* pr = parallel_buf[1].data();
    std::copy_n(left, n, pl);
    std::copy_n(right, n, pr);
    bus.parallel.process(pl, pr, n, ctx);
    const float mix = 0.5f * parallel;
    for (uint32_t i = 0; i < n; ++i) {
      left[i] += mix * pl[i];
      right[i] += mix * pr[i];
    }
  }

  // Glue: the bus compressor; its reduction is the change of the chunk's peak without make-up.
  float glue_reduction = 0.0f;
  const float glue = kv[kit_row::glue];
  if (!raw && glue > 0.001f) {
    auto peak = [&] {
      float p = 0.0f;
      for (uint32_t i = 0; i < n; ++i) p = std::max(p, std::max(std::fabs(left[i]), std::fabs(right[i])));
      return p;
    };
    const float in = peak();
    bus.glue.process(left, right, n, ctx);
    const float out = peak();
    if (in > 0.0001f) {
      const float makeup = std::pow(10.0f, 5.0f * glue / 20.0f);
      glue_reduction =
          std::min(20.0f * std::log10(std::max(out / makeup, 1e-9f)) - 20.0f * std::log10(std::max(in, 1e-9f)), 0.0f);
    }
  }
  tap_->store(meter::kGlue, -glue_reduction);

  // Room: the reverb runs on the room sends while the room is up and 6 s after it.
  const float room = raw ? 0.0f : kv[kit_row::room];
  const bool room_on = room > 0.0005f;
  if (room_on)
    room_tail = uint32_t(rate * 6.0f);
  else
    room_tail = room_tail > n ? room_tail - n : 0;
  if (room_on || room_tail > 0) {
    float* rl = room_bus[0].data();
    float* rr = room_bus[1].data();
    bus.room.process(rl, rr, n, ctx);
    if (room_on) {
      const float mix = 0.8f * room;
      for (uint32_t i = 0; i < n; ++i) {
        left[i] += mix * rl[i];
        right[i] += mix * rr[i];
      }
    }
  }

  // Drive: tanh at four times the rate.
  const float drive = raw ? 0.0f : kv[kit_row::bus_drive];
  if (drive > 0.0005f) {
    if (!drive_ready) {
      for (color::Oversampler& os : drive_os) {
        os.set(4, rate);
        os.clear();
      }
      drive_ready = true;
    }
    const float k = 1.0f + 3.0f * drive;
    const float inv_k = 1.0f / k;
    // Runs of samples through each stage in turn, both channels' up and down chains side by
    // side, sub-sample 0 kept: the chains never see each other's values, so the floats are those
    // of taking the stages sample by sample.
    constexpr uint32_t kRun = 128;
    float sub[2][4 * kRun];
    for (uint32_t at = 0; at < n; at += kRun) {
      const uint32_t m = std::min(kRun, n - at);
      color::Oversampler::up_run2(drive_os[0], drive_os[1], left + at, right + at, m, sub[0], sub[1]);
      for (auto& v : sub)
        for (uint32_t j = 0; j < 4 * m; ++j) v[j] = std::tanh(k * v[j]) * inv_k;
      color::Oversampler::down_run2(drive_os[0], drive_os[1], sub[0], sub[1], m, left + at, right + at);
    }
  } else {
    drive_ready = false;
  }

  // The output level, ramped over the chunk from the last gain to the level's. The 1e-20
  // offsets of the filters above leave a residue near 1e-20 after the kit falls silent: outputs
  // below 1e-15 are written as exact zeros.
  const float level = std::pow(10.0f, kv[kit_row::level_db] / 20.0f);
  const float from = bus.level_gain;
  const float step = (level - from) / float(n);
  float peak_l = 0.0f, peak_r = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float g = from + float(i + 1) * step;
    left[i] = common::flush_output(left[i] * g);
    right[i] = common::flush_output(right[i] * g);
    peak_l = std::max(peak_l, std::fabs(left[i]));
    peak_r = std::max(peak_r, std::fabs(right[i]));
  }
  bus.level_gain = level;
  tap_->raise(meter::kPeakLeft, peak_l);
  tap_->raise(meter::kPeakRight, peak_r);
}

}  // namespace dsp::tamblo::sampler
