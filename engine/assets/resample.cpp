#include "engine/assets/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace assets {
namespace {

// libsamplerate takes ratios from 1/256 to 256 in one pass; wider conversions run in stages that
// each stay inside that range, so that setting up the converter cannot fail for any pair of rates.
constexpr double kMaxRatio = 256.0;

struct StateFreer {
  void operator()(SRC_STATE* s) const { src_delete(s); }
};

// All channels through one converter pass at `ratio` (out rate / in rate). The channels run
// interleaved through one converter, which works out each output position's filter once for all
// of them.
std::vector<std::vector<float>> convert(const std::vector<std::vector<float>>& in, double ratio) {
  const size_t nch = in.size();
  const size_t frames = in[0].size();
  const size_t want = size_t(std::llround(double(frames) * ratio));
  std::vector<std::vector<float>> out(nch, std::vector<float>(want, 0.0f));
  if (want == 0) return out;
  int err = 0;
  std::unique_ptr<SRC_STATE, StateFreer> st(src_new(SRC_SINC_BEST_QUALITY, int(nch), &err));
  if (!st) return out;  // only when memory runs out
  constexpr size_t kChunk = 1 << 14;
  std::vector<float> ibuf(kChunk * nch), obuf(kChunk * nch);
  size_t read = 0, written = 0, buffered = 0, offset = 0;
  // After the input ends, the converter still holds the tail of its filter; ask until it has given
  // everything or the output is full.
  for (int idle = 0; written < want && idle < 4;) {
    if (buffered == 0 && read < frames) {  // refill the interleaved input
      buffered = std::min(kChunk, frames - read);
      for (size_t i = 0; i < buffered; ++i)
        for (size_t c = 0; c < nch; ++c) ibuf[i * nch + c] = in[c][read + i];
      offset = 0;
    }
    SRC_DATA d{};
    d.data_in = ibuf.data() + offset * nch;
    d.input_frames = long(buffered);
    d.data_out = obuf.data();
    d.output_frames = long(std::min(kChunk, want - written));
    d.end_of_input = read + buffered >= frames ? 1 : 0;
    d.src_ratio = ratio;
    if (src_process(st.get(), &d) != 0) break;
    const size_t used = size_t(d.input_frames_used), gen = size_t(d.output_frames_gen);
    offset += used;
    buffered -= used;
    read += used;
    for (size_t i = 0; i < gen; ++i)
      for (size_t c = 0; c < nch; ++c) out[c][written + i] = obuf[i * nch + c];
    written += gen;
    idle = (gen == 0 && used == 0) ? idle + 1 : 0;
  }
  return out;
}

}  // namespace

std::vector<std::vector<float>> resample(const std::vector<std::vector<float>>& channels, double from_rate,
                                         double to_rate) {
  if (!std::isfinite(from_rate) || !std::isfinite(to_rate) || from_rate <= 0.0 || to_rate <= 0.0 ||
      std::abs(from_rate - to_rate) < 0.5)
    return channels;
  // Split the whole ratio into equal stages of at most 256 each.
  const double ratio = to_rate / from_rate;
  const int stages = std::max(1, int(std::ceil(std::abs(std::log(ratio)) / std::log(kMaxRatio) - 1e-12)));
  const double step = std::pow(ratio, 1.0 / stages);
  if (channels.empty()) return channels;
  // Channels of unequal length are converted one by one; the usual equal ones all at once.
  const bool equal = std::all_of(channels.begin(), channels.end(),
                                 [&](const auto& c) { return c.size() == channels[0].size(); });
  auto run = [&](const std::vector<std::vector<float>>& group) {
    std::vector<std::vector<float>> x = convert(group, stages == 1 ? ratio : step);
    for (int s = 1; s < stages; ++s) x = convert(x, step);
    // Stages each round their length; the final length is the one a single pass would give.
    for (auto& c : x) c.resize(size_t(std::llround(double(group[0].size()) * ratio)), 0.0f);
    return x;
  };
  if (equal) return run(channels);
  std::vector<std::vector<float>> out;
  for (const auto& c : channels) out.push_back(std::move(run({c})[0]));
  return out;
}

std::vector<std::vector<float>> resample(const Decoded& decoded, double to_rate) {
  return resample(decoded.channels, decoded.sample_rate, to_rate);
}

}  // namespace assets
