#pragma once
// The engine's command entry: offers a panel command to the device handlers in a fixed order.
#include <span>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands {

// A device module's command handler. It answers Outcome::not_mine() for commands it does not
// own. Edits it makes to `model` stay there, on success and on error; callers work on a copy and
// apply it only on success. Handlers run on the editor thread and on panel workers at once, so
// process-wide state they touch must be guarded.
using Handler = Outcome (*)(std::string_view name, const Json& args, model::Plugin& model);

// The handlers in the order they are asked: the device records' commands in the device list's
// order, then the sound browser. A null handler counts as not-mine.
std::span<const Handler> handlers();

// Asks each handler in order; the first answer that is not the not-mine mark decides. A command
// nobody takes is answered with the error "That lives in Kestrune".
Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

// The same walk over a given handler list (the tests drive it with their own handlers).
Outcome dispatch(std::span<const Handler> order, std::string_view name, const Json& args,
                 model::Plugin& model);

}  // namespace commands
