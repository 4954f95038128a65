// Every tilt and shelf control on both of its bands, with its sign: a quiet sine low and high in
// the band, the level with the control away from neutral against the level at neutral. The
// control's own band moves the way its sign says, by at least a few dB, and the other band moves
// at most half as far (a tilt moves both, in opposite directions). A low shelf that boosts where
// it should cut, or a tilt turned round, fails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "tests/support/device_rig.h"

namespace {

namespace ts = testing_support;

constexpr float kRate = 48000.0f;

enum Move { down = -1, still = 0, up = 1 };

struct ToneCase {
  const char* name;
  const char* id;
  dsp::ParamMap base;  // the control at neutral
  const char* control;
  double value;
  double low_hz, high_hz;
  Move low, high;
  double amplitude = 0.02;
};

double level_db(const ToneCase& c, double control, double hz) {
  dsp::ParamMap m = c.base;
  m[c.control] = control;
  ts::Rig rig(c.id, m, kRate);
  rig.dev->reset();
  const size_t frames = 19200;
  std::vector<float> l(frames), r(frames);
  for (size_t i = 0; i < frames; ++i) l[i] = r[i] = float(c.amplitude * std::sin(2 * M_PI * hz * double(i) / kRate));
  rig.run(l, r, 256);
  // A whole number of cycles of the measured tone at the end.
  const size_t cycles = size_t(std::floor(9600.0 * hz / kRate));
  const size_t n = std::max<size_t>(size_t(std::lround(double(cycles) * kRate / hz)), 2400);
  double s = 0;
  for (size_t i = frames - n; i < frames; ++i) s += double(l[i]) * l[i];
  return 10 * std::log10(s / double(n) + 1e-30);
}

dsp::ParamMap eq_tilt(double gain_db) {
  namespace f = dsp::eq::field;
  dsp::ParamMap m;
  m[std::string(dsp::eq::band_name(0, f::on))] = 1;
  m[std::string(dsp::eq::band_name(0, f::type))] = dsp::eq::BandType(dsp::eq::BandType::tilt).index();
  m[std::string(dsp::eq::band_name(0, f::freq))] = 1000;
  m[std::string(dsp::eq::band_name(0, f::q))] = 0.5;
  m[std::string(dsp::eq::band_name(0, f::gain))] = gain_db;
  return m;
}

std::vector<ToneCase> cases() {
  using ts::params;
  const dsp::ParamMap sat = params({{"drive_db", 0}, {"auto_gain", 0}, {"tilt_db", 0}});
  const dsp::ParamMap tube = params({{"low_freq", 2}, {"low_boost_db", 0}, {"low_atten_db", 0}, {"high_freq", 4},
                                     {"high_boost_db", 0}, {"high_atten_freq", 1}, {"high_atten_db", 0}, {"drive", 0}});
  const dsp::ParamMap amp = params({{"model", 0}, {"gain_db", 0}, {"bass", 0}, {"mid", 0}, {"treble", 0}, {"cab", 0}});
  const dsp::ParamMap rig = params({{"bass", 0}, {"mid", 0}, {"treble", 0}, {"gain", -24}, {"cab_blend", 0}});
  static const std::string eq_gain(dsp::eq::band_name(0, dsp::eq::field::gain));
  return {
      {"saturator tilt brighter", "saturator", sat, "tilt_db", 6, 100, 8000, down, up},
      {"saturator tilt darker", "saturator", sat, "tilt_db", -6, 100, 8000, up, down},
      {"tube EQ low boost", "tubeeq", tube, "low_boost_db", 10, 40, 8000, up, still},
      {"tube EQ low cut", "tubeeq", tube, "low_atten_db", 10, 40, 8000, down, still},
      {"tube EQ high boost", "tubeeq", tube, "high_boost_db", 10, 100, 10000, still, up},
      {"tube EQ high cut", "tubeeq", tube, "high_atten_db", 10, 100, 16000, still, down},
      {"bass enhancer band down", "bassenh", params({{"harmonics", 0}, {"bass_db", 0}}), "bass_db", -12, 40, 2000,
       down, still},
      {"bass enhancer band up", "bassenh", params({{"harmonics", 0}, {"bass_db", 0}}), "bass_db", 6, 40, 2000, up,
       still},
      {"amp bass up", "amp", amp, "bass", 10, 60, 5000, up, still},
      {"amp bass down", "amp", amp, "bass", -10, 60, 5000, down, still},
      {"amp treble up", "amp", amp, "treble", 10, 60, 5000, still, up},
      {"amp treble down", "amp", amp, "treble", -10, 60, 5000, still, down},
      {"amp capture bass up", "kavori", rig, "bass", 10, 60, 5000, up, still, 0.002},
      {"amp capture bass down", "kavori", rig, "bass", -10, 60, 5000, down, still, 0.002},
      {"amp capture treble up", "kavori", rig, "treble", 10, 60, 5000, still, up, 0.002},
      {"amp capture treble down", "kavori", rig, "treble", -10, 60, 5000, still, down, 0.002},
      {"EQ tilt brighter", "eq", eq_tilt(0), eq_gain.c_str(), 12, 60, 12000, down, up},
      {"EQ tilt darker", "eq", eq_tilt(0), eq_gain.c_str(), -12, 60, 12000, up, down},
  };
}

TEST(ToneControls, EachBandMovesWithTheControlsSign) {
  for (const ToneCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const double neutral = c.base.at(c.control);
    const double low = level_db(c, c.value, c.low_hz) - level_db(c, neutral, c.low_hz);
    const double high = level_db(c, c.value, c.high_hz) - level_db(c, neutral, c.high_hz);
    const double own = c.low != still ? std::fabs(low) : std::fabs(high);
    auto check = [&](Move m, double moved, const char* band) {
      if (m == still) {
        EXPECT_LT(std::fabs(moved), 0.5 * own) << band << " moved " << moved << " dB";
      } else {
        EXPECT_GT(moved * double(m), 2.5) << band << " moved " << moved << " dB";
      }
    };
    check(c.low, low, "low band");
    check(c.high, high, "high band");
  }
}

}  // namespace
