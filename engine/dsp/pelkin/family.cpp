/*
 * Two constant records describe the slicer to the device registry, and one accessor hands out
 * each. Both records name the same processor factory, row table and editor hooks, so a change to
 * one of these reaches both devices. They differ in what surrounds the processor: only the first
 * carries a plug-in row, an editor size and a command. The audition hook turns a model and a
 * command's arguments into a note and a length by asking the command module.
 */
#include "engine/dsp/pelkin/family.h"

#include <nlohmann/json.hpp>

#include "engine/dsp/pelkin/pelkin.h"
#include "engine/dsp/pelkin/rows.h"
#include "engine/commands/pelkin/handler.h"

namespace dsp::pelkin {

namespace {

using F = const char* const;
// Static storage keeps the array's address constant, which the constexpr record below needs in
// order to refer to it.
constexpr F kFeatures[] = {"sampler", "stereo"};

// The editor's audition: the note and length the slicer answers from its own model; nothing
// plays when it does not answer.
Audition audition(const model::Plugin& model, const nlohmann::json& args, const std::shared_ptr<tap::FxTap>&) {
  // Note and length are copied together or not at all, so an empty answer leaves both at the
  // defaults of Audition.
  const std::optional<commands::pelkin::Audition> a = commands::pelkin::audition_note(model, args);
  Audition out;
  if (a) {
    out.note = a->note;
    out.seconds = a->seconds;
  }
  return out;
}
// One hook value serves both records, so the audition command carries the same name for either
// device.
constexpr EditorHooks kEditorHooks{.audition_command = "pelkin_audition", .audition = &audition};

// The text promises pads from C2; that is note 36 in Pelkin::route, so the two must change
// together.
constexpr BuiltinInfo kPelkin{
    .id = "pelkin",
    .name = "Pelkin",
    .description =
        "Signature vocal pelkin instrument: a vocal (or any recording) cut into slices by sung note, transient or "
        "grid, played from the keyboard. keymap split (default): pads from C2 pick and play a cut, keys from C4 play "
        "that cut as a melody, so one hand swaps cuts while the other plays; slices: every key its own slice; keys: "
        "one cut across the keyboard. Classic repitch with pitch_lock (the key you press is the note you hear). Gate, "
        "one-shot or loop playback, tempo-synced stutter, glide and mono legato, filter with synced wobble, drive, "
        "crush, multiband squash, compressor, delay, reverb. Make one with the pelkin command (from a track, a time "
        "range or a file); edit cuts with pelkin_slice; read it with pelkin_describe.",
    .params = engine::kRows,
    .instrument = true,
    .create = &make_processor<engine::Pelkin>,
    .plugin = PluginRow{"Plkn", PluginKind::Instrument, kFeatures, "Instrument|Sampler"},
    .editor = {1000.0f, 660.0f},
    .command = &commands::pelkin::plugin_command,
    .editor_hooks = kEditorHooks,
};

// The crate-digging sampler plays through the same processor and rows. It has no plug-in row;
// were it to get one, it would be "Halv", an instrument, "Instrument|Sampler", features
// "sampler stereo", with an editor of 1000 x 660.
constexpr BuiltinInfo kHalvo{
    .id = "halvo",
    .name = "Halvo",
    .description =
        "Signature crate-digging sampler: a crate of short original 60s-80s style records (soul, funk, gospel, Italo "
        "disco, quiet storm, bossa, psych and film cues ...), each with its key, tempo, beats and bars. Dig one up "
        "with the halvo command and it is cut on its own beats (or bars, half-beats, hits, sung notes) onto pads "
        "from C2, tuned to the song's key. Same engine and parameters as Pelkin: keymap slices (default: every key "
        "its own cut, the classic pelkin), split or keys (one cut played as a melody), gate/one-shot/loop playback, "
        "stutter, glide, filter, drive, crush, squash, compressor, delay, reverb. halvo_crate lists the records; "
        "pelkin_slice edits cuts.",
    .params = engine::kRows,
    .instrument = true,
    .create = &make_processor<engine::Pelkin>,
    .editor_hooks = kEditorHooks,
};

}  // namespace

// The record has static storage, so the reference stays valid for the whole run and callers need
// no copy.
const BuiltinInfo& pelkin_device() { return kPelkin; }
const BuiltinInfo& halvo_device() { return kHalvo; }

}  // namespace dsp::pelkin
