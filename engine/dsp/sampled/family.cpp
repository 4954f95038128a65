/*
 * Builds the constant record that describes the multi-sample instrument to the registry and hands
 * out a reference to it. The record ties together the parameter table, the processor factory, the
 * plugin data, the editor size, the command and the starting state, so a host reaches the
 * instrument through that one object.
 */
#include "engine/dsp/sampled/family.h"

#include "engine/commands/sampled/sampled.h"

#include "engine/dsp/sampled/player/player.h"
#include "engine/dsp/sampled/resolve.h"
#include "engine/dsp/sampled/rows.h"

namespace dsp::sampled {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"sampler", "stereo"};

// A new player plays the first instrument of the library, or nothing when it is empty.
std::optional<std::string> default_state() { return sampled::default_state(); }

// Designated initialisers must follow the member order of `BuiltinInfo`. `&default_state` names
// the wrapper above, which hides the enclosing namespace's function here; the wrapper qualifies
// its call because an unqualified one would call itself.
constexpr BuiltinInfo kSampled{
    .id = "sampled",
    .name = "Pendra",
    .description = "Pendra: a multi-sampled instrument from the instrument library (pianos, guitars, basses, "
                   "strings...) with velocity layers, round robins, keyswitched articulations and, on fretted "
                   "instruments, string choice, legato hammer-ons, pull-offs and slides, fret and release noises. "
                   "Controls: level_db, tone (tilt EQ), release_ms, legato, slide_ms, release_noise, fret_noise, "
                   "humanize, vel_curve, string_lock, chan_strings, blend (two-output instruments).",
    .params = kSampledParams,
    .instrument = true,
    .create = &make_processor<player::Sampler>,
    .plugin = PluginRow{"Pndr", PluginKind::Instrument, kFeatures, "Instrument|Sampler"},
    .editor = {1000.0f, 700.0f},
    .command = &commands::sampled::plugin_command,
    .default_state = &default_state,
    .editor_hooks = {.audition_command = "sampled_audition"},
};

}  // namespace

const BuiltinInfo& sampled_device() { return kSampled; }

}  // namespace dsp::sampled
