#include "engine/dsp/tamblo/family.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/commands/tamblo/handler.h"

#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace dsp::tamblo {

namespace {

using F = const char* const;
constexpr F kFeatures[] = {"drum-machine", "sampler", "drum", "stereo"};

// The editor's audition: the pad's note (else "note", else 60) for 0.6 s, and a "hit" of 1..8
// as the cue that plays that round robin of the layer (at most its last) once, leaving the pad's
// own cycling where it was.
Audition audition(const model::Plugin&, const nlohmann::json& args, const std::shared_ptr<tap::FxTap>&) {
  Audition out;
  const auto integer = [&](const char* key, int64_t lo, int64_t hi) -> std::optional<int64_t> {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end() || !it->is_number_integer()) return std::nullopt;
    const int64_t v = it->is_number_unsigned() ? int64_t(std::min<uint64_t>(it->get<uint64_t>(), 1u << 20)) : it->get<int64_t>();
    return v >= lo && v <= hi ? std::optional(v) : std::nullopt;
  };
  if (args.is_object() && args.contains("hit")) {
    const std::optional<int64_t> hit = integer("hit", 1, 8);
    if (!hit) {
      out.error = "hit wants a whole number from 1 to 8";
      return out;
    }
    out.cue = uint8_t(*hit);
  }
  // The note as every audition reads it: a whole number, negative ones ignored, above 127 held at 127.
  const auto key = [&](const char* name) -> std::optional<int64_t> {
    const std::optional<int64_t> v = integer(name, 0, int64_t(1) << 20);
    return v ? std::optional(std::min<int64_t>(*v, 127)) : std::nullopt;
  };
  std::optional<int64_t> note = key("pad");
  if (!note) note = key("note");
  out.note = uint8_t(note.value_or(60));
  return out;
}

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
    .editor_hooks = {.audition_command = "tamblo_audition", .audition = &audition},
};

}  // namespace

const BuiltinInfo& tamblo_device() { return kTamblo; }

}  // namespace dsp::tamblo
