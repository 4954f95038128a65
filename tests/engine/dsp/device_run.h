#pragma once
// Running a device over test signals: stereo buffers in blocks, with an optional sidechain key.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dyn_test {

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

// Processes `in` through `p` in blocks of `block` frames; `key`, when given, is handed to every
// block as its sidechain pair (cut to the block, or `key_short` frames shorter).
inline Stereo run(dsp::Processor& p, Stereo in, uint32_t block, const Stereo* key = nullptr,
                  uint32_t key_short = 0) {
  dsp::ProcessCtx ctx;
  for (size_t at = 0; at < in.size(); at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, in.size() - at));
    if (key) {
      const size_t len = n > key_short ? n - key_short : 0;
      ctx.sidechain = dsp::Sidechain{{key->l.data() + at, len}, {key->r.data() + at, len}};
    }
    p.process(in.l.data() + at, in.r.data() + at, n, ctx);
  }
  return in;
}

// Every value pushed into ring `ring` of `tap` so far (the newest ones when it wrapped).
inline std::vector<float> ring_values(const dsp::tap::FxTap& tap, size_t ring) {
  const auto* r = tap.ring(ring);
  if (!r) return {};
  std::vector<float> out(size_t(std::min<uint64_t>(r->written(), r->capacity())));
  r->read_newest(out);
  return out;
}

}  // namespace dyn_test
