#pragma once
// Recordings and states for the slicer processor tests: WAV files written into a temporary
// folder, slicer state texts over them, and waiting for the loader.
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/pelkin/state.h"
#include "tests/engine/assets/fixtures.h"

namespace pelkin_test {

// A 24-bit WAV of the channels at `rate`; answers its path.
inline std::string wav(const fixtures::TempDir& dir, const std::string& name, const fixtures::Channels& ch, int rate) {
  const std::string path = (dir / name).string();
  fixtures::write_sndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ch, rate);
  return path;
}

// A sine of `hz` at `amp` for `frames` frames at `rate`.
inline std::vector<float> sine(double hz, size_t frames, int rate, float amp = 0.5f) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) x[i] = amp * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
  return x;
}

// The state text of `source` (none: no source) with the given slices.
inline std::string state_text(std::optional<std::string> source, const std::vector<dsp::pelkin::Slice>& slices) {
  dsp::pelkin::State st;
  st.source = std::move(source);
  st.how = "grid";
  st.slices = slices;
  return *dsp::pelkin::State::encode(st);
}

inline dsp::pelkin::Slice slice(double s, double e, float gain_db = 0.0f) {
  dsp::pelkin::Slice c;
  c.s = s;
  c.e = e;
  c.gain_db = gain_db;
  return c;
}

inline bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 4000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

}  // namespace pelkin_test
