#include "engine/dsp/echo/family.h"

#include <cmath>

#include "engine/dsp/echo/echo.h"

namespace dsp::echo {

namespace {

using F = const char* const;
constexpr F kDelayFeatures[] = {"delay", "stereo"};

// The repeats' ring-out: the repeat period (a synced time read at 40 BPM, slower than the songs
// it is played in; the space echo's farthest head three times the time, swing half a period more)
// fed back at `feedback` until 80 dB down.
double echo_tail(const ParamMap& m) {
  const double sync = param_or(m, "sync", 0.0);
  double period = sync > 0.0 ? sync * 1.5 : param_or(m, "time_ms", 350.0) / 1000.0;
  if (std::lround(param_or(m, "style", 0.0)) == 3) period *= 3.0;
  period *= 1.5;
  return repeats_80db(period, param_or(m, "feedback", 0.35));
}

constexpr BuiltinInfo kDelay{
    .id = "delay",
    .name = "Delay",
    .description =
        "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, repeats that darken), 2 "
        "analog (dark, a little lo-fi), 3 space echo (three playback heads, pick them with heads), 4 ping-pong. sync > "
        "0 locks time to tempo in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted 1/4, 1/3 = "
        "1/8 triplet). feel swings the repeats, low_cut/high_cut and saturation sit inside the feedback loop, wobble "
        "adds wow and flutter, duck turns the repeats down while the dry signal plays (the classic vocal throw), width "
        "spreads them.",
    .params = kEchoParams,
    .create = &make_processor<Echo>,
    .plugin = PluginRow{"Dlay", PluginKind::AudioEffect, kDelayFeatures, "Fx|Delay"},
    .tail = &echo_tail,
};

}  // namespace

const BuiltinInfo& delay_device() { return kDelay; }

}  // namespace dsp::echo
