// The voice pool over instruments built in memory: layer choice and velocity crossfades, round
// robins, keeping slots free and stealing, start positions, levels, pitch, glides, loops,
// delay, release and fades, and what it costs.
#include "engine/dsp/sampled/voice/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/pitch.h"
#include "tests/support/signals.h"

namespace {

namespace load = dsp::sampled::load;
namespace voice = dsp::sampled::voice;
using dsp::tamblo::pcm::Pcm;

constexpr float kRate = 48000.0f;

load::PcmPtr constant(float value, size_t frames) {
  return Pcm::encode(std::vector<std::vector<float>>{std::vector<float>(frames, value)}, kRate);
}

load::PcmPtr sine(double hz, size_t frames, double amplitude = 0.5) {
  return Pcm::encode(std::vector<std::vector<float>>{testing_support::sine(hz, kRate, frames, amplitude)}, kRate);
}

// A Pcm whose every value is not a number: any read of it shows in the output.
load::PcmPtr poisoned(size_t frames) {
  auto p = std::make_shared<Pcm>(*constant(0.25f, frames));
  for (float& s : p->scales) s = std::numeric_limits<float>::quiet_NaN();
  return p;
}

load::Smp smp(load::PcmPtr first, load::PcmPtr second = nullptr) {
  load::Smp s;
  s.end = double(first->frames);
  s.pcm = {std::move(first), std::move(second)};
  return s;
}

load::Layer layer(uint8_t lo, uint8_t hi, std::vector<load::Smp> smps, uint16_t id = 0) {
  load::Layer l;
  l.vel_lo = lo;
  l.vel_hi = hi;
  l.smps = std::move(smps);
  l.id = id;
  return l;
}

load::Inst one_zone(std::vector<load::Layer> layers, uint8_t root = 60, load::ArtKind kind = load::ArtKind::Sustain) {
  load::Inst inst;
  inst.arts.resize(1);
  inst.arts[0].kind = kind;
  load::Zone z;
  z.root = z.lo = z.hi = root;
  z.layers = std::move(layers);
  inst.arts[0].zones.push_back(std::move(z));
  return inst;
}

voice::VoiceStart at(float vel, uint8_t note = 60) {
  voice::VoiceStart r;
  r.vel = vel;
  r.note = note;
  return r;
}

std::unique_ptr<voice::Voices> pool() { return std::make_unique<voice::Voices>(); }

// Renders voice `v` for `n` frames into fresh buffers.
struct Out {
  std::vector<float> l, r;
};
Out render(voice::Voices& p, size_t v, const load::Inst& inst, size_t n, std::array<float, 2> w = {1.0f, 0.0f}) {
  Out o{std::vector<float>(n), std::vector<float>(n)};
  p.render(v, inst, w, o.l.data(), o.r.data(), n);
  return o;
}

TEST(VoiceStart, VelocityLayersAndCrossfades) {
  const load::Inst inst =
      one_zone({layer(1, 64, {smp(constant(0.5f, 480))}, 0), layer(65, 127, {smp(constant(0.5f, 480))}, 1)});
  struct Case {
    float vel;
    uint16_t layer_a;
    uint8_t layers;
    uint16_t layer_b;
    float gain_a, gain_b;
  };
  const Case cases[] = {
      {64.5f, 1, 2, 0, 0.70711f, 0.70711f}, {58.0f, 0, 1, 0, 1.0f, 0.0f},   {59.0f, 0, 2, 1, 0.97895f, 0.20412f},
      {71.0f, 1, 1, 0, 1.0f, 0.0f},         {0.5f, 0, 1, 0, 1.0f, 0.0f},    {200.0f, 1, 1, 0, 1.0f, 0.0f},
      {70.0f, 1, 2, 0, 0.97895f, 0.20412f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vel);
    auto p = pool();
    const auto v = p->start(inst, at(c.vel));
    ASSERT_EQ(v, 0u);
    const voice::Voice& x = p->voices[0];
    EXPECT_EQ(x.layer_a, c.layer_a);
    EXPECT_EQ(x.layers, c.layers);
    if (c.layers == 2) {
      EXPECT_EQ(x.layer_b, c.layer_b);
    }
    EXPECT_NEAR(x.gain_a, c.gain_a, 1e-4);
    EXPECT_NEAR(x.gain_b, c.gain_b, 1e-4);
  }
  auto p = pool();
  EXPECT_EQ(p->start(inst, voice::VoiceStart{.art = 1}), std::nullopt);
  EXPECT_EQ(p->start(inst, voice::VoiceStart{.zone = 1}), std::nullopt);
  EXPECT_EQ(p->serial, 0u);
}

TEST(VoiceStart, RoundRobinsPerLayerCounter) {
  const auto s = smp(constant(0.5f, 480));
  load::Inst inst;
  inst.arts.resize(1);
  load::Zone z;
  z.root = z.lo = z.hi = 60;
  z.layers = {layer(1, 127, {s}, 5)};
  inst.arts[0].zones.push_back(z);                          // zone 0: one sample
  z.layers = {layer(1, 127, {s, s, s}, 6)};
  inst.arts[0].zones.push_back(z);                          // zone 1: three
  z.layers = {layer(1, 127, {s, s}, 7)};
  inst.arts[0].zones.push_back(z);                          // zone 2: two, its own counter
  z.layers = {layer(1, 127, {s, s, s}, 6 + 4096)};
  inst.arts[0].zones.push_back(z);                          // zone 3: shares zone 1's counter

  auto p = pool();
  auto rr = [&](size_t zone) {
    voice::VoiceStart r = at(100);
    r.zone = zone;
    const auto v = p->start(inst, r);
    const uint16_t out = p->voices[*v].rr_a;
    p->voices[*v].active = false;
    return out;
  };
  EXPECT_EQ(rr(0), 0);
  EXPECT_EQ(rr(0), 0);
  EXPECT_EQ(p->rr[5], 0);  // never moved
  EXPECT_EQ(rr(1), 0);
  EXPECT_EQ(rr(2), 0);
  EXPECT_EQ(rr(1), 1);
  EXPECT_EQ(rr(2), 1);
  EXPECT_EQ(rr(1), 2);
  EXPECT_EQ(rr(2), 0);
  EXPECT_EQ(rr(1), 0);
  EXPECT_EQ(rr(3), 1);  // the shared counter
  EXPECT_EQ(rr(1), 2);
}

// Fills the pool with `count` active voices of levels 0.5 + i / 1000 (index i), none released.
void fill(voice::Voices& p, const load::Inst& inst, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const auto v = p.start(inst, at(100));
    ASSERT_EQ(v, i);
    p.voices[i].level = 0.5f + float(i) / 1000.0f;
  }
  p.block_serial = p.serial;
}

TEST(VoiceStart, KeepsFourSlotsFreeAndSteals) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(constant(0.5f, 48000))})});
  {
    auto p = pool();
    fill(*p, inst, 61);
    p->voices[30].level = 0.1f;  // the quietest
    p->voices[40].released = true;  // released beats quieter
    const auto v = p->start(inst, at(100));
    EXPECT_EQ(v, 61u);
    EXPECT_NEAR(p->voices[40].fade_rate, 1.0f / 240.0f, 1e-9);
    EXPECT_FALSE(p->voices[40].held);
    EXPECT_EQ(p->voices[30].fade_rate, 0.0f);
    // The next start fades the quietest of the rest (not the new voice, which has no level yet).
    p->start(inst, at(100));
    EXPECT_GT(p->voices[30].fade_rate, 0.0f);
    // The fade ends the voice after 240 frames.
    size_t sounding = 0;
    while (p->voices[40].active && sounding < 1000) {
      render(*p, 40, inst, 1);
      ++sounding;
    }
    EXPECT_NEAR(double(sounding), 240.0, 1.0);
  }
  {
    auto p = pool();
    fill(*p, inst, 60);
    p->start(inst, at(100));  // 61 active: four were free, none fades
    for (size_t i = 0; i < 61; ++i) EXPECT_EQ(p->voices[i].fade_rate, 0.0f) << i;
  }
  {
    auto p = pool();
    fill(*p, inst, 64);
    for (size_t i : {20, 50}) p->voices[i].level = 0.01f;
    for (auto& x : p->voices) x.fade_rate = 1e-9f;  // no early fade to look at
    const auto v = p->start(inst, at(100, 72));
    EXPECT_EQ(v, 20u);  // the quietest, the lower index on equal levels
    EXPECT_EQ(p->voices[20].note, 72);
    EXPECT_EQ(p->voices[20].serial, 65u);
    EXPECT_EQ(p->voices[20].fade_rate, 0.0f);  // overwritten at once
  }
}

TEST(VoiceStart, AChordIntoAFullPoolKeepsItsOwnNotes) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(constant(0.5f, 48000))})});
  auto p = pool();
  fill(*p, inst, 60);
  for (size_t i = 0; i < 8; ++i) p->start(inst, at(100, uint8_t(60 + i)));
  size_t new_notes = 0;
  for (const voice::Voice& x : p->voices) {
    if (x.serial <= p->block_serial) continue;
    ++new_notes;
    EXPECT_TRUE(x.active);
    EXPECT_TRUE(x.held);
    EXPECT_EQ(x.fade_rate, 0.0f);
  }
  EXPECT_EQ(new_notes, 8u);
  // Four older voices were stolen (the first three while fading), and three more fade out.
  size_t fading = 0;
  for (const voice::Voice& x : p->voices) fading += x.fade_rate > 0.0f;
  EXPECT_EQ(fading, 3u);
  // Every new note in a block of its own: the newest may go when nothing older is there.
  auto q = pool();
  for (size_t i = 0; i < 64; ++i) q->start(inst, at(100));
  q->block_serial = 0;
  EXPECT_TRUE(q->start(inst, at(100)).has_value());
}

TEST(VoiceStart, OffsetsAndAttack) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(constant(0.5f, 48000))})});
  auto p = pool();
  voice::VoiceStart r = at(100);
  r.offset_ms = 600.0f;
  p->start(inst, r);
  EXPECT_EQ(p->voices[0].pos, 24000.0);
  r.offset_ms = 100.0f;
  p->start(inst, r);
  EXPECT_EQ(p->voices[1].pos, 4800.0);
  r.offset_ms = -50.0f;
  p->start(inst, r);
  EXPECT_EQ(p->voices[2].pos, 0.0);

  // Constant 0.5, gain 1, one output: 0.5 on both channels from the first frame.
  auto q = pool();
  q->start(inst, at(100));
  const Out flat = render(*q, 0, inst, 256);
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_FLOAT_EQ(flat.l[i], 0.5f) << i;
    ASSERT_FLOAT_EQ(flat.r[i], 0.5f) << i;
  }
  r = at(100);
  r.attack_ms = 10.0f;
  q->start(inst, r);
  EXPECT_NEAR(q->voices[1].attack_inc, 1.0f / 480.0f, 1e-9);
  const Out ramp = render(*q, 1, inst, 600);
  EXPECT_NEAR(ramp.l[0], 0.5f / 480.0f, 1e-6);
  EXPECT_NEAR(ramp.l[239], 0.25f, 1e-4);
  EXPECT_LT(ramp.l[477], 0.5f);
  EXPECT_NEAR(ramp.l[479], 0.5f, 1e-5);
  EXPECT_EQ(ramp.l[480], 0.5f);
  EXPECT_FLOAT_EQ(ramp.l[599], 0.5f);
}

TEST(VoiceRender, PitchBendAndGlide) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(sine(440.0, 96000))})}, 69);
  struct Case {
    double bend;
    double hz;
  };
  for (const Case c : {Case{1.0, 523.251}, Case{1.122446, 587.330}}) {
    auto p = pool();
    p->bend = c.bend;
    p->start(inst, at(100, 72));
    const Out o = render(*p, 0, inst, 48000);
    EXPECT_NEAR(testing_support::peak_hz(o.l, 0, 48000, c.hz - 5, c.hz + 5, kRate), c.hz, 0.1) << c.bend;
  }

  auto p = pool();
  p->start(inst, at(100, 69));
  voice::Voice& v = p->voices[0];
  v.target_step = 2.0 * v.step;
  v.glide = std::exp2(1.0 / 4800.0);
  render(*p, 0, inst, 4790);
  EXPECT_LT(v.step, v.target_step);
  EXPECT_NE(v.glide, 1.0);
  render(*p, 0, inst, 20);
  EXPECT_EQ(v.step, v.target_step);
  EXPECT_EQ(v.glide, 1.0);
  EXPECT_NEAR(v.step, 2.0, 1e-12);
}

TEST(VoiceRender, LoopsCrossfadeAndOnlySustainingVoicesLoop) {
  EXPECT_EQ(voice::loop_crossfade(4000.0), 512.0);
  EXPECT_EQ(voice::loop_crossfade(1000.0), 250.0);

  // A 100 Hz sine looped over exactly 480 frames plays on past its end without a click.
  load::Smp s = smp(sine(100.0, 4800));
  s.loop_span = std::pair<double, double>(2400.0, 2880.0);
  const load::Inst inst = one_zone({layer(1, 127, {s})});
  auto p = pool();
  p->start(inst, at(100));
  const Out o = render(*p, 0, inst, 48000);
  EXPECT_TRUE(p->voices[0].active);
  const double largest_step = 0.5 * 2.0 * std::sin(std::numbers::pi * 100.0 / kRate);
  float worst = 0.0f;
  for (size_t i = 1; i < o.l.size(); ++i) worst = std::max(worst, std::abs(o.l[i] - o.l[i - 1]));
  EXPECT_LT(worst, largest_step * 1.01);
  float tail_peak = 0.0f;
  for (size_t i = 40000; i < 48000; ++i) tail_peak = std::max(tail_peak, std::abs(o.l[i]));
  EXPECT_NEAR(tail_peak, 0.5f, 0.01f);

  for (load::ArtKind kind : {load::ArtKind::Oneshot, load::ArtKind::Release, load::ArtKind::Noise}) {
    const load::Inst once = one_zone({layer(1, 127, {s})}, 60, kind);
    auto q = pool();
    q->start(once, at(100));
    q->voices[0].held = false;
    const Out plays = render(*q, 0, once, 6000);
    EXPECT_FALSE(q->voices[0].active) << int(kind);
    EXPECT_NE(plays.l[4700], 0.0f) << int(kind);  // past the loop: through to the end
    EXPECT_EQ(plays.l[4800], 0.0f) << int(kind);
  }
}

TEST(VoiceRender, DelayReleaseAndSilenceAfter) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(constant(0.5f, 96000))})});
  auto p = pool();
  voice::VoiceStart r = at(100);
  r.delay = 300;
  p->start(inst, r);
  const Out first = render(*p, 0, inst, 256);
  for (float x : first.l) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(p->voices[0].level, 0.0f);
  EXPECT_EQ(p->voices[0].delay, 44u);
  const Out second = render(*p, 0, inst, 256);
  EXPECT_EQ(second.l[43], 0.0f);
  EXPECT_FLOAT_EQ(second.l[44], 0.5f);
  EXPECT_GT(p->voices[0].level, 0.0f);

  // Released: 60 dB down over 0.12 s, then ends below 0.0001 and leaves exact zeros.
  voice::Voice& v = p->voices[0];
  v.released = true;
  v.held = false;
  v.release_mul = float(std::exp(std::log(0.001) / (0.12 * 48000.0)));
  const Out fall = render(*p, 0, inst, 20000);
  EXPECT_NEAR(20.0 * std::log10(fall.l[5759] / 0.5), -60.0, 0.1);
  EXPECT_FALSE(v.active);
  size_t last = 0;
  for (size_t i = 0; i < fall.l.size(); ++i)
    if (fall.l[i] != 0.0f) last = i;
  EXPECT_NEAR(double(last), 5760.0 * 4.0 / 3.0, 2.0);  // 80 dB down
  const Out after = render(*p, 0, inst, 512);
  for (float x : after.l) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(v.level, 0.0f);
}

TEST(VoiceRender, OutputsOfWeightZeroAreNotReadAndNothingAllocates) {
  // The second output is poisoned: a single read would show as a NaN.
  const load::Inst inst = one_zone({layer(1, 64, {smp(constant(0.5f, 4800), poisoned(4800))}),
                                    layer(65, 127, {smp(constant(0.25f, 4800), poisoned(4800))})});
  auto p = pool();
  std::vector<float> l(4800), r(4800);
  testing_support::AllocCounter count;
  for (int i = 0; i < 64; ++i) p->start(inst, at(64.5f, uint8_t(40 + i % 40)));
  for (size_t v = 0; v < 64; ++v) p->render(v, inst, {1.0f, 0.0f}, l.data(), r.data(), 256);
  EXPECT_EQ(count.allocations(), 0u);
  for (size_t i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
  // Weighted in, the second output is read.
  auto q = pool();
  q->start(inst, at(100));
  std::fill(l.begin(), l.end(), 0.0f);
  q->render(0, inst, {1.0f, 1.0f}, l.data(), r.data(), 16);
  EXPECT_TRUE(std::isnan(l[0]));
}

TEST(VoiceRender, TheLevelFollowsTheLouderChannel) {
  // Silent on the left, loud on the right.
  const auto right_only = Pcm::encode(
      std::vector<std::vector<float>>{std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.8f)}, kRate);
  const load::Inst inst = one_zone({layer(1, 127, {smp(right_only)})});
  auto p = pool();
  p->start(inst, at(100));
  const Out o = render(*p, 0, inst, 256);
  EXPECT_EQ(o.l[100], 0.0f);
  EXPECT_FLOAT_EQ(o.r[100], 0.8f);
  EXPECT_NEAR(p->voices[0].level, 0.3f * 0.8f, 1e-6);
}

TEST(VoiceRender, AVoiceWhoseSampleIsGoneIsSwitchedOff) {
  const load::Inst inst = one_zone({layer(1, 127, {smp(constant(0.5f, 4800))})});
  auto p = pool();
  p->start(inst, at(100));
  const load::Inst empty;
  const Out o = render(*p, 0, empty, 64);
  EXPECT_FALSE(p->voices[0].active);
  for (float x : o.l) ASSERT_EQ(x, 0.0f);
}

}  // namespace

namespace {

// The voice loop as it was evaluated, frame by frame with two reads per position, for one read of
// a looped sample with no envelope, fade or glide moving, through the loop's crossfade and wrap.
std::vector<float> old_render(const Pcm& pcm, double pos, double step, double bend, float w, float g, double loop_start,
                              double loop_end, size_t n, int channel) {
  const double length = loop_end - loop_start, xfade = voice::loop_crossfade(length), xfade_from = loop_end - xfade;
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    float l = 0.0f;
    if (pos > xfade_from) {
      const double t = (pos - xfade_from) / xfade;
      l += w * (float(1.0 - t) * pcm.read(size_t(channel), pos) + float(t) * pcm.read(size_t(channel), pos - length));
    } else {
      l += w * pcm.read(size_t(channel), pos);
    }
    out[i] = l * g;
    pos += bend * step;
    if (pos >= loop_end) pos -= length;
  }
  return out;
}

// A held looped voice (a stereo sample, a pitch off the root, a bend) rendered in blocks of every
// size: the same floats as the earlier per-frame evaluation.
TEST(VoiceRender, SteadyFramesGiveTheSameFloatsAsTheEarlierEvaluation) {
  const auto stereo = Pcm::encode(std::vector<std::vector<float>>{testing_support::sine(220.0, kRate, 6000, 0.6),
                                                                  testing_support::noise(6000, 4, 0.3)},
                                  kRate);
  load::Smp s = smp(stereo);
  s.loop_span = std::pair<double, double>(1000.0, 5000.0);
  const load::Inst inst = one_zone({layer(1, 127, {s})});
  auto p = pool();
  p->bend = 1.01;
  voice::VoiceStart r = at(100, 63);
  r.gain = 0.7f;
  p->start(inst, r);
  const voice::Voice start = p->voices[0];
  std::vector<float> l(40000), rr(40000);
  const size_t blocks[] = {1, 64, 1000, 333, 4096};
  size_t at_frame = 0;
  for (size_t k = 0; at_frame < l.size(); ++k) {
    const size_t n = std::min(blocks[k % std::size(blocks)], l.size() - at_frame);
    p->render(0, inst, {0.8f, 0.0f}, l.data() + at_frame, rr.data() + at_frame, n);
    at_frame += n;
  }
  const float g = start.fade * start.gain * start.env;
  const auto want_l = old_render(*stereo, start.pos, start.step, 1.01, 0.8f, g, 1000.0, 5000.0, l.size(), 0);
  const auto want_r = old_render(*stereo, start.pos, start.step, 1.01, 0.8f, g, 1000.0, 5000.0, l.size(), 1);
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(l[i], want_l[i]) << i;
    ASSERT_EQ(rr[i], want_r[i]) << i;
  }
}

}  // namespace

namespace {

// The voice as it was evaluated, frame by frame: every read of every frame through `read_pair`,
// the envelope, fade, glide and loop stepped once per frame. Renders voice `index` of `p` over n
// frames as `Voices::render` does, writing its state back.
void frame_by_frame(voice::Voices& p, size_t index, const load::Inst& inst, std::array<float, 2> weights, float* left,
                    float* right, size_t n) {
  voice::Voice& v = p.voices[index];
  if (!v.active) return;
  const load::Smp* smps[2] = {nullptr, nullptr};
  if (v.art < inst.arts.size() && v.zone < inst.arts[v.art].zones.size() && v.layers > 0) {
    const load::Zone& z = inst.arts[v.art].zones[v.zone];
    const uint16_t ls[2] = {v.layer_a, v.layer_b}, rs[2] = {v.rr_a, v.rr_b};
    for (size_t s = 0; s < v.layers && s < 2; ++s)
      if (ls[s] < z.layers.size() && rs[s] < z.layers[ls[s]].smps.size()) smps[s] = &z.layers[ls[s]].smps[rs[s]];
  }
  if (!smps[0]) {
    v.active = false;
    v.level = 0.0f;
    return;
  }
  struct Rd {
    const Pcm* pcm;
    float w;
  };
  std::vector<Rd> reads;
  const float gains[2] = {v.gain_a, v.gain_b};
  for (size_t s = 0; s < 2; ++s) {
    if (!smps[s]) continue;
    for (size_t o = 0; o < 2; ++o) {
      const float w = gains[s] * smps[s]->gain * weights[o];
      if (smps[s]->pcm[o] && w != 0.0f) reads.push_back({smps[s]->pcm[o].get(), w});
    }
  }
  const load::Smp* first = smps[0];
  const bool looping = v.sustaining() && first->loop_span.has_value();
  const double loop_end = looping ? first->loop_span->second : 0.0;
  const double length = loop_end - (looping ? first->loop_span->first : 0.0);
  const double xfade = looping ? voice::loop_crossfade(length) : 0.0;
  const double xfade_from = loop_end - xfade, last = first->end - 1.0;
  size_t i = 0;
  if (v.delay > 0) {
    const size_t wait = std::min<size_t>(v.delay, n);
    v.delay -= uint32_t(wait);
    i = wait;
  }
  float peak = 0.0f;
  bool active = true;
  for (; i < n; ++i) {
    if (!looping && v.pos >= last) {
      active = false;
      break;
    }
    float l = 0.0f, r = 0.0f;
    if (looping && v.pos > xfade_from) {
      const double t = (v.pos - xfade_from) / xfade;
      const float keep = float(1.0 - t), mix = float(t);
      for (const Rd& rd : reads) {
        float l0, r0, l1, r1;
        rd.pcm->read_pair(v.pos, l0, r0);
        rd.pcm->read_pair(v.pos - length, l1, r1);
        l += rd.w * (keep * l0 + mix * l1);
        r += rd.w * (keep * r0 + mix * r1);
      }
    } else {
      for (const Rd& rd : reads) {
        float l0, r0;
        rd.pcm->read_pair(v.pos, l0, r0);
        l += rd.w * l0;
        r += rd.w * r0;
      }
    }
    if (v.attack_inc > 0.0f) {
      v.env += v.attack_inc;
      if (v.env >= 1.0f) {
        v.env = 1.0f;
        v.attack_inc = 0.0f;
      }
    }
    if (v.released) v.env *= v.release_mul;
    if (v.fade_rate > 0.0f) {
      v.fade -= v.fade_rate;
      if (v.fade <= 0.0f) {
        active = false;
        break;
      }
    }
    const float g = v.fade * v.gain * v.env;
    const float out_l = l * g, out_r = r * g;
    left[i] += out_l;
    right[i] += out_r;
    v.pos += p.bend * v.step;
    if (looping && v.pos >= loop_end) v.pos -= length;
    if (v.glide != 1.0) {
      v.step *= v.glide;
      if ((v.glide > 1.0 && v.step >= v.target_step) || (v.glide < 1.0 && v.step <= v.target_step)) {
        v.step = v.target_step;
        v.glide = 1.0;
      }
    }
    peak = std::max(peak, std::max(std::abs(out_l), std::abs(out_r)));
    if (v.released && v.env < 0.0001f) {
      active = false;
      break;
    }
  }
  if (!active) v.active = false;
  v.level = v.active ? 0.7f * v.level + 0.3f * peak : 0.0f;
}

// Voices in every state the render knows (two velocity layers of two outputs, one read, attack,
// glide up and down, a bend, a release that ends, a fade that ends, a delay, a sample that ends,
// a loop short enough to wrap several times in a run, one-shots past a loop), rendered in blocks
// of many sizes with moves between blocks (release, fade, glide, bend): the same floats and the
// same voice state as the frame-by-frame evaluation.
TEST(VoiceRender, EveryPathGivesTheFloatsOfTheFrameByFrameEvaluation) {
  const auto stereo = [](uint32_t seed, size_t frames) {
    return Pcm::encode(std::vector<std::vector<float>>{testing_support::noise(frames, seed, 0.6),
                                                       testing_support::noise(frames, seed + 1, 0.3)},
                       kRate);
  };
  load::Smp a = smp(stereo(1, 9000), stereo(3, 9000));
  a.loop_span = std::pair<double, double>(2000.0, 8000.0);
  load::Smp b = smp(stereo(5, 9000), stereo(7, 9000));
  b.loop_span = std::pair<double, double>(2000.0, 8000.0);
  load::Smp short_loop = smp(sine(300.0, 3000));
  short_loop.loop_span = std::pair<double, double>(1000.0, 1070.0);
  load::Smp plain = smp(stereo(9, 5000));
  const load::Inst layered = one_zone({layer(1, 64, {a}), layer(65, 127, {b})});
  const load::Inst shorty = one_zone({layer(1, 127, {short_loop})});
  const load::Inst ends = one_zone({layer(1, 127, {plain})});
  const load::Inst once = one_zone({layer(1, 127, {a})}, 60, load::ArtKind::Oneshot);

  struct Case {
    const load::Inst* inst;
    float vel;
    uint8_t note;
    float attack_ms;
    uint32_t delay;
    float offset_ms;
    std::array<float, 2> weights;
  };
  const Case cases[] = {
      {&layered, 64.5f, 67, 0.0f, 0, 100.0f, {0.6f, 0.4f}}, {&layered, 100.0f, 55, 30.0f, 0, 0.0f, {1.0f, 0.0f}},
      {&layered, 30.0f, 72, 0.0f, 500, 50.0f, {0.0f, 1.0f}}, {&shorty, 100.0f, 61, 5.0f, 0, 20.0f, {1.0f, 0.0f}},
      {&ends, 90.0f, 58, 0.0f, 70, 60.0f, {1.0f, 0.0f}},     {&once, 80.0f, 64, 0.0f, 0, 100.0f, {1.0f, 0.5f}},
  };
  const size_t sizes[] = {1, 7, 64, 65, 127, 333, 1024, 40};
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Case& cs = cases[c];
    auto fast = pool(), slow = pool();
    for (auto* p : {fast.get(), slow.get()}) {
      voice::VoiceStart r = at(cs.vel, cs.note);
      r.attack_ms = cs.attack_ms;
      r.delay = cs.delay;
      r.offset_ms = cs.offset_ms;
      p->start(*cs.inst, r);
    }
    std::vector<float> fl(1024), fr(1024), sl(1024), sr(1024);
    for (size_t b = 0; b < 60; ++b) {
      // Moves between blocks, on both pools alike.
      for (auto* p : {fast.get(), slow.get()}) {
        voice::Voice& v = p->voices[0];
        if (b == 6) p->bend = 1.037;
        if (b == 10) {
          v.target_step = v.step * 1.5;
          v.glide = std::exp2(1.0 / 3000.0);
        }
        if (b == 22) {
          v.target_step = v.step * 0.7;
          v.glide = std::exp2(-1.0 / 2000.0);
        }
        if (b == 35 && c % 2 == 0) {
          v.released = true;
          v.release_mul = float(std::exp(std::log(0.001) / (0.05 * 48000.0)));
        }
        if (b == 35 && c % 2 == 1) v.fade_rate = 1.0f / 3000.0f;
      }
      const size_t n = sizes[(b + c) % std::size(sizes)];
      std::fill(fl.begin(), fl.end(), 0.25f);
      std::fill(fr.begin(), fr.end(), -0.25f);
      sl = fl, sr = fr;
      fast->render(0, *cs.inst, cs.weights, fl.data(), fr.data(), n);
      frame_by_frame(*slow, 0, *cs.inst, cs.weights, sl.data(), sr.data(), n);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(fl[i], sl[i]) << c << " block " << b << " frame " << i;
        ASSERT_EQ(fr[i], sr[i]) << c << " block " << b << " frame " << i;
      }
      const voice::Voice &x = fast->voices[0], &y = slow->voices[0];
      ASSERT_EQ(x.active, y.active) << c << " " << b;
      ASSERT_EQ(x.pos, y.pos) << c << " " << b;
      ASSERT_EQ(x.step, y.step) << c << " " << b;
      ASSERT_EQ(x.glide, y.glide) << c << " " << b;
      ASSERT_EQ(x.env, y.env) << c << " " << b;
      ASSERT_EQ(x.fade, y.fade) << c << " " << b;
      ASSERT_EQ(x.attack_inc, y.attack_inc) << c << " " << b;
      ASSERT_EQ(x.delay, y.delay) << c << " " << b;
      ASSERT_EQ(x.level, y.level) << c << " " << b;
    }
    EXPECT_FALSE(fast->voices[0].active) << c;  // every case ends by release, fade or the sample's end
  }
}

}  // namespace
