#include "engine/dsp/eq/family.h"

#include "engine/commands/eq_band_add.h"
#include "engine/commands/outcome.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/eq/layout.h"
#include "engine/model/plugin.h"

namespace dsp::eq {

namespace {

constexpr std::string_view kDescription =
    "Parametric EQ with up to 24 bands (b1…b24). Each band: on, type (bell, low/high shelf, low/high cut, notch, "
    "band-pass, tilt), freq, gain, Q, slope for cuts, stereo placement (stereo/left/right/mid/side) and an optional "
    "dynamic range that compresses or expands just that band. Setting any property of a band turns it on; "
    "eq_band_add picks a free band for you. Zero latency, minimum phase.";

constexpr const char* const kFeatures[] = {"equalizer", "stereo"};

// The engine's parameter merge hands the EQ's map here: it takes 24-band, global and older names
// and turns on every band it touches, all or nothing.
std::optional<std::string> merge_hook(std::string_view, ParamMap& map, const ParamMap& edits) {
  return merge(map, edits);
}

// "eq_band_add" edits the model's parameter map; the EQ's command answers in its own record.
commands::Outcome command(std::string_view name, const commands::Json& args, model::Plugin& model) {
  if (name != "eq_band_add") return commands::Outcome::not_mine();
  commands::EqAnswer answer = commands::eq_band_add(model.params, args);
  if (answer.error) return commands::Outcome::fail(std::move(*answer.error));
  return commands::Outcome::ok(std::move(answer.value));
}

}  // namespace

const BuiltinInfo& eq_device() {
  static const BuiltinInfo info{
      .id = "eq",
      .name = "EQ",
      .description = kDescription,
      .params = rows(),
      .create = &make_processor<Eq>,
      .merge = &merge_hook,
      .plugin = PluginRow{"Eq24", PluginKind::AudioEffect, kFeatures, "Fx|EQ"},
      .command = &command,
      // The bands settle within a second: a 20 Hz bell at the sharpest Q rings about that long.
      .tail = [](const ParamMap&) -> double { return 1.0; },
  };
  return info;
}

}  // namespace dsp::eq
