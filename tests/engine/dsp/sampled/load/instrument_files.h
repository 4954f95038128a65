#pragma once
// Instrument folders for the loader tests: sine WAV files at a given rate and a manifest made
// from records in code.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>

#include "engine/dsp/sampled/format/manifest.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/signals.h"

namespace load_files {

namespace fmt_ = dsp::sampled::format;

// A 32-bit float WAV of `channels` equal sines (the second at half level, so that it is stored).
inline void write_sine(const std::filesystem::path& path, double hz, int rate, size_t frames, int channels = 1) {
  std::filesystem::create_directories(path.parent_path());
  fixtures::Channels ch;
  for (int c = 0; c < channels; ++c) ch.push_back(testing_support::sine(hz, rate, frames, c == 0 ? 0.5 : 0.25));
  ASSERT_FALSE(fixtures::write_sndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ch, rate).has_value());
}

inline fmt_::Sample sample(const std::string& file, const std::string& output = "main") {
  fmt_::Sample s;
  s.files = {{output, file}};
  return s;
}

inline fmt_::Layer layer(uint8_t lo, uint8_t hi, std::vector<fmt_::Sample> rr) {
  fmt_::Layer l;
  l.vel = {lo, hi};
  l.rr = std::move(rr);
  return l;
}

inline fmt_::Zone zone(uint8_t root, std::vector<fmt_::Layer> layers) {
  fmt_::Zone z;
  z.root = root;
  z.layers = std::move(layers);
  return z;
}

inline fmt_::Articulation articulation(const std::string& id, const std::string& kind, std::vector<fmt_::Zone> zones) {
  fmt_::Articulation a;
  a.id = id;
  a.kind = kind;
  a.zones = std::move(zones);
  return a;
}

// A manifest of one sustain articulation with one zone at `root` playing `file`.
inline fmt_::Manifest one_sample(const std::string& file, uint8_t root = 60) {
  fmt_::Manifest m;
  m.id = "one";
  m.name = "One";
  m.articulations = {articulation("sus", "sustain", {zone(root, {layer(1, 127, {sample(file)})})})};
  return m;
}

}  // namespace load_files
