#pragma once
// What the drum commands share: the "pad" argument, a pad's settings as JSON, and opening the
// kit of the model's drum state.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/commands/outcome.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/state/state.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::tamblo {

// The argument "pad" as text: a text as it is, a non-negative integer written without fraction
// or exponent as its digits; none for anything else or when args has no "pad".
std::optional<std::string> pad_arg(const Json& args);

// The 39 pad rows by name, two decimals (null when not finite); with `only_changed`, rows within
// 1e-9 of their default are left out.
Json pad_values_json(const dsp::tamblo::PadValues& values, bool only_changed);

// The kit of a drum state: the state read from the model, the kit folder and its shared
// manifest.
struct Opened {
  dsp::tamblo::state::State state;
  std::filesystem::path dir;
  std::shared_ptr<const dsp::tamblo::kit::Manifest> kit;
};

// Fails with "this Tamblo has no kit loaded (tamblo_kit_load)" when the state resolves to no
// kit folder, or with the manifest's error text.
util::Result<Opened> open_kit(const model::Plugin& model);

inline constexpr const char* kNoKitLoaded = "this Tamblo has no kit loaded (tamblo_kit_load)";

}  // namespace commands::tamblo
