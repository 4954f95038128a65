#pragma once
// Small NAM capture documents written from the format's description: a JSON object with
// "architecture", "config", "weights" (one flat array of numbers in the builder's reading
// order), "sample_rate" and optional "metadata". Tests and benchmarks make them in code.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/json/writer.h"
#include "engine/kavori/nam/capture.h"
#include "engine/util/base64.h"

namespace kst::nam_fixture {

// `n` weights in [-1, 1), the same for a seed on every platform.
inline std::vector<float> random_weights(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> w(n);
  for (auto& x : w) x = static_cast<float>(rng() >> 8) * (2.0f / 16777216.0f) - 1.0f;
  return w;
}

// Floats packed as a model or capture stores them: little-endian 32-bit values in unpadded
// standard Base64 (this machine's byte order is little-endian).
inline std::string packed(const std::vector<float>& v) {
  std::vector<uint8_t> bytes(v.size() * 4);
  if (!bytes.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
  return base64::encode(bytes);
}

// A Linear capture of one tap at `rate`: a pure gain of `tap`.
inline kavori::nam::Capture one_tap(double rate, float tap) {
  auto c = kavori::nam::Capture::parse(
      std::string(R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[)") + json::number_text(tap) +
          "]}",
      "/caps/tap.nam");
  c->sample_rate = rate;
  return *c;
}

// The document text: config and metadata as given (metadata left out when null).
inline std::string document(const std::string& architecture, const nlohmann::json& config,
                            const std::vector<float>& weights, double sample_rate = 48000.0,
                            const nlohmann::json& metadata = nullptr) {
  std::string text = "{\"architecture\":" + nlohmann::json(architecture).dump() + ",\"config\":" + config.dump() +
                     ",\"weights\":[";
  for (size_t i = 0; i < weights.size(); ++i) {
    if (i) text += ',';
    text += json::number_text(weights[i]);
  }
  text += "],\"sample_rate\":" + json::number_text(sample_rate);
  if (!metadata.is_null()) text += ",\"metadata\":" + metadata.dump();
  return text + "}";
}

inline std::string linear() {
  return R"({"architecture":"Linear","config":{"receptive_field":2,"bias":false},"weights":[1,0.5],"sample_rate":48000})";
}

inline nlohmann::json lstm_config() { return {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 1}}; }
// W (4 x 2), bias (4), initial hidden, initial cell, head weight, head bias.
inline std::string lstm(uint32_t seed = 3) { return document("LSTM", lstm_config(), random_weights(16, seed)); }

inline nlohmann::json wavenet_layer(int input, int head, int channels, int kernel, int dilation_count, bool head_bias) {
  nlohmann::json dil = nlohmann::json::array();
  for (int i = 0; i < dilation_count; ++i) dil.push_back(1 << i);
  return {{"input_size", input}, {"condition_size", 1}, {"head_size", head},   {"channels", channels},
          {"kernel_size", kernel}, {"dilations", dil},  {"activation", "Tanh"}, {"gated", false},
          {"head_bias", head_bias}};
}

// One layer array of one channel: rechannel, conv, conv bias, mix-in, 1x1, 1x1 bias, head
// rechannel, head scale.
inline std::string tiny_wavenet(uint32_t seed = 5) {
  nlohmann::json config = {{"layers", {wavenet_layer(1, 1, 1, 1, 1, false)}}, {"head", nullptr}, {"head_scale", 0.5}};
  return document("WaveNet", config, random_weights(8, seed));
}

// The standard size: arrays of 16 and 8 channels, kernel 3, dilations 1, 2, 4 ... 512 in each.
inline nlohmann::json standard_wavenet_config(int channels = 16) {
  return {{"layers", {wavenet_layer(1, 8, channels, 3, 10, false), wavenet_layer(channels, 1, 8, 3, 10, true)}},
          {"head", nullptr},
          {"head_scale", 0.02}};
}
constexpr size_t kStandardWavenetWeights = 13802;

// How many weights a WaveNet configuration of well-formed layer arrays reads.
inline size_t wavenet_weights(const nlohmann::json& config) {
  size_t n = 1;  // head scale
  for (const auto& a : config["layers"]) {
    const size_t c = a["channels"], in = a["input_size"], head = a["head_size"], k = a["kernel_size"];
    const size_t cw = a.value("gated", false) ? 2 * c : c;
    n += c * in + head * c + (a.value("head_bias", false) ? head : 0);
    n += a["dilations"].size() * (cw * c * k + 2 * cw + c * c + c);
  }
  return n;
}
inline std::string standard_wavenet(uint32_t seed = 11) {
  return document("WaveNet", standard_wavenet_config(), random_weights(kStandardWavenetWeights, seed));
}

}  // namespace kst::nam_fixture
