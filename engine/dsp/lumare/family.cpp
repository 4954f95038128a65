#include "engine/dsp/lumare/family.h"

#include <nlohmann/json.hpp>

#include "engine/commands/lumare/handler.h"
#include "engine/lumare/proc/link.h"

#include "engine/lumare/params.h"
#include "engine/lumare/proc/built.h"
#include "engine/lumare/proc/lumare.h"
#include "engine/lumare/state.h"

namespace dsp::lumare_family {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"chords", "utility"};

// The slot chords, styles and player settings, built on the main thread from the live map and
// the state text.
PrebuiltPtr prebuild(std::string_view, const ParamMap& map, std::optional<std::string_view> state) {
  return std::make_unique<::lumare::proc::Built>(::lumare::proc::build(map, ::lumare::proc::state_of(state)));
}

std::optional<std::string> default_state() { return ::lumare::default_state(); }

// The editor's audition: the cues go to the running processor through the audition link it
// published with its tap, and play even while the transport stands (so the host is asked to
// process); without a running processor (no tap, or a build that offers no link) nothing plays.
Audition audition(const model::Plugin& model, const nlohmann::json& args, const std::shared_ptr<tap::FxTap>& tap) {
  const std::shared_ptr<::lumare::proc::Link> link = tap ? ::lumare::proc::link_for(tap) : nullptr;
  Audition out;
  if (!link) {
    out.error = "Lumare is not running yet";
    return out;
  }
  const commands::Outcome o = commands::lumare::audition(*link, model, args);
  if (o.is_error()) out.error = o.error;
  out.process = true;
  return out;
}

constexpr BuiltinInfo kLumare{
    .id = "lumare",
    .name = ::lumare::DEVICE_NAME,
    .description = ::lumare::DEVICE_DESCRIPTION,
    .params = ::lumare::PARAMS,
    .create = &make_processor<::lumare::proc::Lumare>,
    .prebuild = &prebuild,
    .plugin = PluginRow{"Lmre", PluginKind::NoteEffect, kFeatures, "Fx|Tools"},
    .editor = {1100.0f, 720.0f},
    .command = &commands::lumare::plugin_command,
    .default_state = &default_state,
    .editor_hooks = {.audition_command = "lumare_audition", .audition = &audition},
};

}  // namespace

const BuiltinInfo& lumare_device() { return kLumare; }

}  // namespace dsp::lumare_family
