#pragma once
// The lists the drum commands put into their replies, as generic JSON (keys in byte order), so
// that every command answers with the same shapes: the kit's mics, a pad's layers, the running
// pack installs, the kits in memory, the kit's produced mixes and the kit bus settings.
#include <cstdint>
#include <span>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/state/state.h"

namespace commands::tamblo {

// One {"level_db", "mic", "mute", "pan"} per kit mic in kit order: the mic's `Base` values with
// the user's overrides, level and pan to two decimals, muted above 0.5.
Json mic_list(const dsp::tamblo::kit::Manifest& kit, const dsp::tamblo::Base& base,
              const dsp::tamblo::state::State& state);

// One {"round_robins", "vel": [low, high]} per layer of the pad on `note` in the (effective)
// kit, in layer order; null when the kit has no pad there.
Json layer_list(const dsp::tamblo::kit::Manifest& kit, uint8_t note);

// Every install status except those in stage "done", in the given (pack id) order, each in its
// JSON form. The overload without a list reads the library's statuses.
Json installing_list(std::span<const dsp::tamblo::library::InstallStatus> statuses);
Json installing_list();

// One {"kit", "mb", "users"} per report line, in report order, megabytes to one decimal. The
// overload without a list reads the kit loader's report.
Json in_memory_list(std::span<const dsp::tamblo::kit::ReportRow> rows);
Json in_memory_list();

// One {"about", "name"} per produced mix of the kit, in kit order.
Json mix_list(const dsp::tamblo::kit::Manifest& kit);

// The 16 kit rows by name, each `Base::param` of the device's parameters to two decimals: the
// values the kit bus plays with.
Json kit_settings(const dsp::tamblo::Base& base, const dsp::ParamMap& params);

}  // namespace commands::tamblo
