#pragma once
// The chord panel's frame steps that need no host: the activity of the running processor with
// the held slot and the slot glow, the next-chord suggestions, the current set and the step
// buttons' targets.
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/lumare/state.h"

namespace lumare {

// Each frame's glow factor for a slot that is no longer lit.
inline constexpr float kGlowFade = 0.82f;

// Steps 2 to 5: the tap's activity (none without a tap; a non-zero last-slot word sets
// `last_slot`), the held slot flagged, each glow 1 when flagged else times 0.82. Answers whether
// the view must be repainted: a level strictly between 0.01 and 0.99, or a note sounding.
bool take_activity(LumareUi& st, const dsp::tap::FxTap* tap);

// Step 6: when the fingerprint or `last_slot` differs from `suggest_key`, `next` is made anew
// for the chord of `last_slot` in the model's layout (nothing when it is unset or beyond the
// layout). Answers whether it was made anew.
bool refresh_next(LumareUi& st, const model::Plugin& model);

// The index in library::sets() of the set whose slug is the derived slug, or none.
std::optional<size_t> current_set(const Derived& d);

// The set a step button sends: index 0 steps back, 1 forward, around the n sets; without a
// current set, the first.
size_t step_target(std::optional<size_t> current, size_t n, size_t button);

}  // namespace lumare
