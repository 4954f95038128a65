/*
 * Checks a stored model and decodes its weights text into floats, which net and cab then slice.
 * unpack tests the sizes first, so network_values is called there with small numbers only and the
 * byte count can be compared exactly; the first failed check gives none.
 */
#include "engine/kavori/neural/model.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "engine/util/base64.h"

namespace kavori::neural {

uint64_t network_values(const net::Arch& a) {
  // A gru with 1 input and width 16 has 16 x (3 x 17 + 5) + 1 = 897 values.
  const uint64_t w = a.width, i = a.inputs;
  const uint64_t u = a.kind == net::Kind::Tcn ? i + uint64_t(a.dilations.size()) * (w * a.kernel + 2) + 1
                                              : 3 * (i + w) + 5;
  return w * u + 1;
}

namespace {

// Input gains are a trained model's scaling of its features, near 1; one beyond +120 dB only
// drives the network's sums out of the float range, and every output sample is lost.
constexpr float kMaxInGain = 1e6f;

}  // namespace

std::optional<Model> Model::unpack(const Learned& learned) {
  const net::Arch& a = learned.arch;
  if (a.width < 1 || a.width > 64) return std::nullopt;
  if (a.inputs < 1 || a.inputs > 8) return std::nullopt;
  if (a.kind == net::Kind::Tcn) {
    if (a.kernel < 1 || a.kernel > 8 || a.dilations.empty() || a.dilations.size() > 16) return std::nullopt;
    for (uint32_t d : a.dilations)
      if (d < 1 || d > 4096) return std::nullopt;
  }
  if (learned.in_gain.size() != a.inputs) return std::nullopt;
  for (const float g : learned.in_gain)
    if (!(std::fabs(g) <= kMaxInGain)) return std::nullopt;  // NaN fails too
  if (learned.cab_taps < 16 || learned.cab_taps > 8192) return std::nullopt;

  // Padding is dropped first, so padded and unpadded texts decode alike.
  std::string_view text = learned.weights;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  const auto bytes = base64::decode(text);
  if (!bytes) return std::nullopt;
  const uint64_t n = network_values(a);
  if (bytes->size() != 4 * (n + learned.cab_taps)) return std::nullopt;

  Model m;
  m.values.resize(bytes->size() / 4);
  for (size_t k = 0; k < m.values.size(); ++k) {
    uint32_t v = 0;
    // Lowest byte first, whatever the host's byte order: 00 00 80 3F gives 0x3F800000, which is
    // 1.0.
    for (int b = 0; b < 4; ++b) v |= uint32_t((*bytes)[4 * k + size_t(b)]) << (8 * b);
    m.values[k] = std::bit_cast<float>(v);
    if (!std::isfinite(m.values[k])) return std::nullopt;
  }
  m.arch = a;
  m.in_gain = learned.in_gain;
  m.cab_taps = learned.cab_taps;
  m.solo = learned.solo;
  return m;
}

std::span<const float> Model::net() const {
  // Needs at least cab_taps entries in values, which the size check in unpack ensures.
  return std::span<const float>(values).first(values.size() - cab_taps);
}

std::span<const float> Model::cab() const { return std::span<const float>(values).last(cab_taps); }

}  // namespace kavori::neural
