#pragma once
// Devices the tests drive through the real plug-in layer, published in the community slot:
//   "kst:test-gain"  an effect: gain_db, latency (samples), mode; state {"gain": x} scales it
//   "kst:test-synth" an instrument: a sine per held note
//   "kst:test-notes" a note effect: every note also sounds a fifth higher
//   "kst:test-key"   an effect with a sidechain port: outputs the key when the switch is on
//   "kst:test-stub"  a native KstApi module registered through kestrune_clap_register_community
#include <string_view>

#include "clap-plugins/community/kst_api.h"

namespace testdev {

// Publishes the named test device; false for other ids or when the slot is taken.
bool publish(std::string_view clap_id);

// The native KstApi stub: a gain with params "gain" (0..2) and "tone"; assets "panel.json",
// "knob.png".
const KstApi* stub_api();

// How many test gain processors exist now (builds freed on the main thread count down).
int live_gains();

}  // namespace testdev
