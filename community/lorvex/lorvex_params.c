/*
 * Holds the parameter table as constant data: lx_init starts each value from its row's default,
 * and lx_set_param clamps to the row's range.
 */
#include "community/lorvex/lorvex_params.h"

/* Rows are matched to the LX_ enum by position alone. center_hz goes into log2f and decay_ms into
   a divisor, so both minimums must stay above zero. */
const LxParamRow lx_params[LX_PARAM_COUNT] = {
    {"zap", "", "How hard each detected transient fires the sweep upward", 0.0f, 1.0f, 0.6f},
    {"threshold_db", "dB",
     "How far a hit must jump above the running level to count as a transient; lower fires on softer hits",
     2.0f, 24.0f, 6.0f},
    {"center_hz", "Hz", "Where the notches rest between hits; the sweep climbs up to four octaves above it", 80.0f,
     5000.0f, 700.0f},
    {"decay_ms", "ms", "How long the sweep takes to fall back after a hit", 20.0f, 2000.0f, 350.0f},
    {"feedback", "", "Resonance around the all-pass chain; negative values move the peaks between the notches",
     -0.9f, 0.9f, 0.45f},
    {"depth", "", "How deep the notches cut", 0.0f, 1.0f, 1.0f},
    {"spread_oct", "octaves", "Distance between the left and right notch positions", 0.0f, 2.0f, 0.5f},
    {"mix", "", "Balance between the dry signal and the phased one", 0.0f, 1.0f, 0.5f},
    {"output_db", "dB", "Level after the mix", -24.0f, 12.0f, 0.0f},
};
