/*
 * Offers one command to a list of handlers and returns the first answer that claims it, errors
 * included; handlers further down are then not called.
 */
#include "engine/commands/dispatcher.h"

namespace commands {

Outcome dispatch(std::span<const Handler> order, std::string_view name, const Json& args,
                 model::Plugin& model) {
  for (Handler h : order) {
    if (h == nullptr) continue;
    Outcome out = h(name, args, model);
    if (!out.is_not_mine()) return out;
  }
  return Outcome::fail("That lives in Kestrune");
}

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  return dispatch(handlers(), name, args, model);
}

}  // namespace commands
