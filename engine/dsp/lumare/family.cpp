#include "engine/dsp/lumare/family.h"

#include "engine/commands/lumare/handler.h"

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
};

}  // namespace

const BuiltinInfo& lumare_device() { return kLumare; }

}  // namespace dsp::lumare_family
