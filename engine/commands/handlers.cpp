// The order in which device modules are asked for a command. Each module puts its handler into
// its own slot when it lands; the drum machine's handler takes a track text as well, so its slot
// holds a wrapper that passes the empty text.
#include <array>

#include "engine/commands/dispatcher.h"
#include "engine/commands/eq_band_add.h"
#include "engine/sounds/commands.h"

namespace commands {
namespace {

// "eq_band_add" edits the model's parameter map; the EQ's command answers in its own record.
Outcome eq_band_slot(std::string_view name, const Json& args, model::Plugin& model) {
  if (name != "eq_band_add") return Outcome::not_mine();
  EqAnswer answer = eq_band_add(model.params, args);
  if (answer.error) return Outcome::fail(std::move(*answer.error));
  return Outcome::ok(std::move(answer.value));
}

}  // namespace

std::span<const Handler> handlers() {
  static constexpr std::array<Handler, 9> order = {
      nullptr,                  // drum machine: commands::tamblo::plugin_command(name, args, model, "")
      nullptr,                  // amp capture: commands::kavori::plugin_command
      nullptr,                  // slicer: pelkin_cmd::plugin_command
      nullptr,                  // wavetable synth: commands::ondril::plugin_command
      nullptr,                  // analog synth: commands::zorvik::plugin_command
      nullptr,                  // chord device: commands::lumare::plugin_command
      &eq_band_slot,            // "eq_band_add"
      nullptr,                  // multi-sample device: commands::sampled::plugin_command
      &sounds::plugin_command,  // sound browser
  };
  return order;
}

}  // namespace commands
