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

// One channel through one converter pass at `ratio` (out rate / in rate).
std::vector<float> convert(const std::vector<float>& in, double ratio) {
  const size_t want = size_t(std::llround(double(in.size()) * ratio));
  std::vector<float> out;
  if (want == 0) return out;
  int err = 0;
  std::unique_ptr<SRC_STATE, StateFreer> st(src_new(SRC_SINC_BEST_QUALITY, 1, &err));
  if (!st) return std::vector<float>(want, 0.0f);  // only when memory runs out
  out.resize(want + 64);
  constexpr size_t kChunk = 1 << 16;
  size_t read = 0, written = 0;
  static const float kSilence[1] = {0.0f};
  // After the input ends, the converter still holds the tail of its filter; ask until it has given
  // everything or the output is full.
  for (int idle = 0; written < want && idle < 4;) {
    SRC_DATA d{};
    const size_t n = std::min(kChunk, in.size() - read);
    d.data_in = n ? in.data() + read : kSilence;
    d.input_frames = long(n);
    d.data_out = out.data() + written;
    d.output_frames = long(std::min(kChunk, out.size() - written));
    d.end_of_input = read + n >= in.size() ? 1 : 0;
    d.src_ratio = ratio;
    if (src_process(st.get(), &d) != 0) break;
    read += size_t(d.input_frames_used);
    written += size_t(d.output_frames_gen);
    idle = (d.output_frames_gen == 0 && d.input_frames_used == 0) ? idle + 1 : 0;
  }
  out.resize(want, 0.0f);
  if (written < want) std::fill(out.begin() + long(written), out.end(), 0.0f);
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
  std::vector<std::vector<float>> out;
  out.reserve(channels.size());
  for (const auto& ch : channels) {
    std::vector<float> x = convert(ch, stages == 1 ? ratio : step);
    for (int s = 1; s < stages; ++s) x = convert(x, step);
    // Stages each round their length; the final length is the one a single pass would give.
    x.resize(size_t(std::llround(double(ch.size()) * ratio)), 0.0f);
    out.push_back(std::move(x));
  }
  return out;
}

std::vector<std::vector<float>> resample(const Decoded& decoded, double to_rate) {
  return resample(decoded.channels, decoded.sample_rate, to_rate);
}

}  // namespace assets
