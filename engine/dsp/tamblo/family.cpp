#include "engine/dsp/tamblo/family.h"

#include "engine/commands/tamblo/handler.h"

#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace dsp::tamblo {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"drum-machine", "sampler", "drum", "stereo"};

// A new drum machine plays the kit its rule chooses, or asks for the starter kit's pack.
std::optional<std::string> default_state() { return tamblo::default_state(); }

const BuiltinInfo kTamblo{
    .id = "tamblo",
    .name = "Tamblo",
    .description = "Drum machine playing multi-sampled, multi-mic kits: velocity layers, round robins, a "
                   "per-pad EQ, compressor, transient shaper and drive, and a kit bus with EQ, parallel and "
                   "glue compression, room and drive.",
    .params = KIT_PARAMS,
    .instrument = true,
    .create = &make_processor<sampler::Tamblo>,
    .plugin = PluginRow{"Tmbl", PluginKind::Instrument, kFeatures, "Instrument|Drum"},
    .editor = {1100.0f, 740.0f},
    .command = &commands::tamblo::plugin_command,
    .default_state = &default_state,
    .library_generation = &library::generation,
    .editor_hooks = {.audition_command = "tamblo_audition"},
};

}  // namespace

const BuiltinInfo& tamblo_device() { return kTamblo; }

}  // namespace dsp::tamblo
