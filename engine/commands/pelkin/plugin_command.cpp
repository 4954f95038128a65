#include "engine/commands/pelkin/handler.h"

namespace commands::pelkin {

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  if (model.device_id != "pelkin") return Outcome::not_mine();
  if (name != "pelkin" && name != "pelkin_slice") return Outcome::not_mine();
  // Each command edits a copy, so that a refused one leaves the model as it was.
  model::Plugin edited = model;
  Outcome out = name == "pelkin" ? cut(args, edited) : edit_slices(args, edited);
  if (out.is_value()) model = std::move(edited);
  return out;
}

}  // namespace commands::pelkin
