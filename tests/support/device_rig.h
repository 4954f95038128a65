#pragma once
// The one device test rig: a device made by id with its defaults plus overrides, and stereo
// signals run through a device in blocks as a host would, with an optional sidechain key. Every
// device test and the device benchmarks use it. Header only, with no test framework, so that the
// benchmarks can include it.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"

namespace testing_support {

// ---- signals and maps ----

struct Stereo {
  std::vector<float> l, r;
  size_t size() const { return l.size(); }
};

inline Stereo both(const std::vector<float>& x) { return {x, x}; }

inline Stereo concat(const Stereo& a, const Stereo& b) {
  Stereo out = a;
  out.l.insert(out.l.end(), b.l.begin(), b.l.end());
  out.r.insert(out.r.end(), b.r.begin(), b.r.end());
  return out;
}

inline Stereo scaled(Stereo s, float k) {
  for (auto& v : s.l) v *= k;
  for (auto& v : s.r) v *= k;
  return s;
}

inline dsp::ParamMap params(std::initializer_list<std::pair<const char*, double>> list) {
  dsp::ParamMap m;
  for (const auto& [k, v] : list) m[k] = v;
  return m;
}

// The built-in device's defaults with `overrides` written over them.
inline dsp::ParamMap defaults_with(std::string_view id, const dsp::ParamMap& overrides = {}) {
  dsp::ParamMap m = dsp::defaults_of(dsp::builtin_info(id)->params);
  for (const auto& [k, v] : overrides) m[k] = v;
  return m;
}

// ---- running ----

// The one block loop: `frames` frames of `l` and `r` in place, `block` at a time, each call with
// `ctx`. With `key_l`/`key_r`, the matching slices (`key_short` frames shorter) are the
// sidechain pair.
inline void process_blocks(dsp::Processor& p, float* l, float* r, size_t frames, size_t block,
                           dsp::ProcessCtx ctx = {}, const float* key_l = nullptr, const float* key_r = nullptr,
                           size_t key_short = 0) {
  for (size_t at = 0; at < frames; at += block) {
    const uint32_t n = uint32_t(std::min(block, frames - at));
    if (key_l && key_r) {
      const size_t len = n > key_short ? n - key_short : 0;
      ctx.sidechain = dsp::Sidechain{{key_l + at, len}, {key_r + at, len}};
    }
    p.process(l + at, r + at, n, ctx);
  }
}

// Processes `in` through `p` in blocks of `block` frames; `key`, when given, is handed to every
// block as its sidechain pair (cut to the block, or `key_short` frames shorter).
inline Stereo run(dsp::Processor& p, Stereo in, uint32_t block, const Stereo* key = nullptr,
                  uint32_t key_short = 0) {
  process_blocks(p, in.l.data(), in.r.data(), in.size(), block, {}, key ? key->l.data() : nullptr,
                 key ? key->r.data() : nullptr, key_short);
  return in;
}

// Processes `l` and `r` in place in blocks of `block` frames. When `key_l`/`key_r` are given the
// matching slices go in as the sidechain pair.
inline void run_blocks(dsp::Processor& p, std::vector<float>& l, std::vector<float>& r, uint32_t block = 256,
                       const std::vector<float>* key_l = nullptr, const std::vector<float>* key_r = nullptr) {
  process_blocks(p, l.data(), r.data(), l.size(), block, {}, key_l && key_r ? key_l->data() : nullptr,
                 key_l && key_r ? key_r->data() : nullptr);
}

// A mono signal through both channels; answers the left output.
inline std::vector<float> run_mono(dsp::Processor& p, std::vector<float> x, uint32_t block = 256) {
  std::vector<float> r = x;
  run_blocks(p, x, r, block);
  return x;
}

// An instrument played for `frames` frames in blocks of `block`, `events` at absolute frames and
// sorted; the buffers start at +1 and -1, so a device that does not write every frame shows.
inline Stereo play(dsp::Processor& p, const std::vector<dsp::MidiEvent>& events, size_t frames,
                   uint32_t block = 256) {
  Stereo out{std::vector<float>(frames, 1.0f), std::vector<float>(frames, -1.0f)};
  size_t next = 0;
  std::vector<dsp::MidiEvent> here;
  here.reserve(events.size());
  for (size_t at = 0; at < frames; at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, frames - at));
    here.clear();
    while (next < events.size() && events[next].frame < at + n) {
      dsp::MidiEvent e = events[next++];
      e.frame -= uint32_t(at);
      here.push_back(e);
    }
    dsp::ProcessCtx ctx;
    ctx.events = here;
    p.process(out.l.data() + at, out.r.data() + at, n, ctx);
  }
  return out;
}

// Every value pushed into ring `ring` of `tap` so far (the newest ones when it wrapped).
inline std::vector<float> ring_values(const dsp::tap::FxTap& tap, size_t ring) {
  const auto* r = tap.ring(ring);
  if (!r) return {};
  std::vector<float> out(size_t(std::min<uint64_t>(r->written(), r->capacity())));
  r->read_newest(out);
  return out;
}

// ---- a device by type or by id ----

// A device of type `T` prepared for blocks of up to `max_block` frames at `rate` and given
// exactly `m`; `prepared_value` is the same device by value.
template <class T>
std::unique_ptr<T> prepared(const dsp::ParamMap& m, float rate = 48000.0f, uint32_t max_block = 512) {
  auto d = std::make_unique<T>();
  d->prepare(max_block, rate);
  d->set_params(m);
  return d;
}
template <class T>
T prepared_value(const dsp::ParamMap& m, float rate, uint32_t max_block) {
  T d;
  d.prepare(max_block, rate);
  d.set_params(m);
  return d;
}


// A built-in device made by id, prepared for 1024-frame blocks and given its defaults plus
// overrides, run over stereo buffers in blocks.
struct Rig {
  std::unique_ptr<dsp::Processor> dev;
  dsp::ParamMap params;
  dsp::ProcessCtx ctx;

  Rig(std::string_view id, const dsp::ParamMap& overrides = {}, float rate = 48000.0f)
      : dev(dsp::create(id)), params(defaults_with(id, overrides)) {
    ctx.sample_rate = rate;
    dev->prepare(1024, rate);
    dev->set_params(params);
  }

  void run(std::vector<float>& l, std::vector<float>& r, size_t block = 512) {
    process_blocks(*dev, l.data(), r.data(), l.size(), block, ctx);
  }
  // Mono input on both channels; answers the left output.
  std::vector<float> run(std::vector<float> x, size_t block = 512) {
    std::vector<float> r = x;
    run(x, r, block);
    return x;
  }
  float meter(int word) const { return dev->tap()->load(word); }
};

}  // namespace testing_support
