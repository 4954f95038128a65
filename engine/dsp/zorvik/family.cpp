#include "engine/dsp/zorvik/family.h"

#include "engine/dsp/zorvik/command.h"
#include "engine/dsp/zorvik/merge.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"

namespace dsp::zorvik {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"synthesizer", "stereo"};
constexpr std::string_view kLegacy[] = {"quarrow"};

// The engine's parameter merge hands the Zorvik's maps to its own checked merge, which knows the
// choice names, aliases and the rows' rounding.
std::optional<std::string> merge_hook(std::string_view, ParamMap& map, const ParamMap& edits) {
  return merge(map, edits);
}

constexpr BuiltinInfo kZorvik{
    .id = "zorvik",
    .name = "Zorvik",
    .description = "Analog-style mono/duo synth: three oscillators with sub and noise, ladder filter, two "
                   "envelopes, two LFOs, six modulation rows, arpeggiator, 16-step sequencer, tape delay and "
                   "spring.",
    .params = PARAMS,
    .instrument = true,
    .create = &make_processor<synth::Zorvik>,
    .merge = &merge_hook,
    .plugin = PluginRow{"Zorv", PluginKind::Instrument, kFeatures, "Instrument|Synth"},
    .editor = {1100.0f, 640.0f},
    .command = &command,
    .legacy_ids = kLegacy,
    .editor_hooks = {.audition_command = "zorvik_audition"},
};

}  // namespace

const BuiltinInfo& zorvik_device() { return kZorvik; }

}  // namespace dsp::zorvik
