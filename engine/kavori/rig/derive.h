#pragma once
// The channel settings a rig plays with under the device's ten knobs (in row order: gain, bass,
// mid, treble, presence, tight, cab_blend, level_db, input_db, ab). One derivation for the live
// processor and for offline rendering.
#include <array>

#include "engine/kavori/rig.h"
#include "engine/kavori/rig/chan_params.h"

namespace kavori::rig {

ChanParams derive(const Rig& rig, const std::array<float, 10>& knobs);

}  // namespace kavori::rig
