/*
 * Reads the synth's sleeping word, with a null tap counting as asleep.
 */
#include "panels/zorvik/state.h"

#include "engine/dsp/zorvik/synth.h"

namespace zorvik {

bool live(const dsp::tap::FxTap* tap) { return tap && tap->load(dsp::zorvik::synth::kWordSleeping) < 0.5f; }

}  // namespace zorvik
