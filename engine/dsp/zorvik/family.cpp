#include "engine/dsp/zorvik/family.h"

#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"

namespace dsp::zorvik {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"synthesizer", "stereo"};
constexpr std::string_view kLegacy[] = {"quarrow"};

constexpr BuiltinInfo kZorvik{
    .id = "zorvik",
    .name = "Zorvik",
    .description = "Analog-style mono/duo synth: three oscillators with sub and noise, ladder filter, two "
                   "envelopes, two LFOs, six modulation rows, arpeggiator, 16-step sequencer, tape delay and "
                   "spring.",
    .params = PARAMS,
    .instrument = true,
    .create = &make_processor<synth::Zorvik>,
    .plugin = PluginRow{"Zorv", PluginKind::Instrument, kFeatures, "Instrument|Synth"},
    .editor = {1100.0f, 640.0f},
    .legacy_ids = kLegacy,
};

}  // namespace

const BuiltinInfo& zorvik_device() { return kZorvik; }

}  // namespace dsp::zorvik
