/*
 * Ties the amp's parameter table, texts, factory and tail into one constant record, handed out by
 * reference; the table can also be fetched alone, as a span over the same static rows.
 */
#include "engine/dsp/more/amp_family.h"

#include "engine/dsp/more/amp.h"

namespace dsp::more {

namespace {

// Amp::set_params looks these rows up by name, so a row renamed only here leaves it on its own
// fallback. The gain_db default of 24 becomes a drive factor of 10^(24 / 20), about 15.8.
constexpr ParamSpec kRows[] = {
    {"model", "enum", "0 clean, 1 crunch, 2 high gain", 0, 2, 1},
    {"gain_db", "dB", "preamp gain", 0, 48, 24},
    {"bass", "dB", "tone stack bass", -12, 12, 0},
    {"mid", "dB", "tone stack mid", -12, 12, 0},
    {"treble", "dB", "tone stack treble", -12, 12, 0},
    {"presence", "dB", "presence (4 kHz)", -12, 12, 0},
    {"cab", "bool", "speaker cabinet on/off", 0, 1, 1},
    {"level_db", "dB", "output level", -36, 12, -10},
};

constexpr std::string_view kDescription =
    "Guitar/bass amp simulator with cabinet. model 0 clean, 1 crunch, 2 high gain. Put it first on a DI guitar or "
    "bass; also useful subtly on vocals or keys for grit.";

constexpr const char* const kFeatures[] = {"distortion", "stereo"};

constexpr BuiltinInfo kAmp{
    .id = "amp",
    .name = "Amp",
    .description = kDescription,
    .params = kRows,
    .create = &make_processor<Amp>,
    .plugin = PluginRow{"Ampl", PluginKind::AudioEffect, kFeatures, "Fx|Distortion"},
    .tail = [](const ParamMap&) -> double { return 0.2; },
};

}  // namespace

std::span<const ParamSpec> amp_rows() { return kRows; }

const BuiltinInfo& amp_device() { return kAmp; }

}  // namespace dsp::more
