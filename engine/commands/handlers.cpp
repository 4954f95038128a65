// The order in which command handlers are asked: each device record's own command, in the device
// list's order, then the sound browser.
#include <vector>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/registry.h"
#include "engine/sounds/commands.h"

namespace commands {

std::span<const Handler> handlers() {
  static const std::vector<Handler> order = [] {
    std::vector<Handler> out;
    for (const dsp::BuiltinInfo* d : dsp::devices())
      if (d->command) out.push_back(d->command);
    out.push_back(&sounds::plugin_command);
    return out;
  }();
  return order;
}

}  // namespace commands
