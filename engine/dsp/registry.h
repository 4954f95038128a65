#pragma once
// The device table: one record per device (its name, description, parameter rows, creation,
// rules, plug-in row, editor size and command), collected by the one list in devices.cpp, and
// the one lookup by id.
//
// A device's record lives in its family folder and is listed once in devices.cpp. The table
// never changes, except for the one community device slot, which registration fills once before
// any instance exists.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/dsp/processor.h"

namespace commands {
struct Outcome;
}
namespace model {
struct Plugin;
}

namespace dsp {

namespace tap {
struct FxTap;
}

// What a host is told a plug-in row is.
enum class PluginKind : uint8_t { Instrument = 0, AudioEffect = 1, NoteEffect = 2 };

// The plug-in row of a device: what a host is told about it beside its name and description.
struct PluginRow {
  char code[5] = {};                      // four characters and a terminator
  PluginKind kind = PluginKind::AudioEffect;
  std::span<const char* const> features;  // CLAP features after the kind feature
  std::string_view vst3_subcategory;
  bool sidechain = false;         // a second stereo input is the key
  bool sidechain_always = false;  // the key is always taken (no "sc_external" switch)
  std::string_view sidechain_port = "Sidechain";  // the name of that input
};

// The default size of a device's editor in points, without the footer; zero for the size every
// effect panel opens at. A fixed size includes the footer, is the smallest the editor can be
// made and is not replaced by the panel's own size.
struct EditorSize {
  float w = 0.0f, h = 0.0f;
  bool fixed = false;
};

// A device's command handler (engine/commands/dispatcher.h): answers Outcome::not_mine() for
// commands it does not own.
using CommandFn = commands::Outcome (*)(std::string_view name, const nlohmann::json& args, model::Plugin& model);

// What an audition from a device's editor plays: a note the editor host plays on the instance
// for `seconds`, or nothing; an error text for the editor's status line; and whether the host is
// asked to process because the device plays the audition itself.
// The status of an editor's audition cue, an event that is no MIDI message (the plug-in takes
// channel messages only from its host): it comes just before the audition's note-on, with d1 that
// note and d2 the device's own cue for it (1..255), and devices that know no cue ignore it.
inline constexpr uint8_t kAuditionCue = 0xF4;

struct Audition {
  std::optional<uint8_t> note;
  double seconds = 0.6;
  std::string error;
  bool process = false;
  // Handed to the device with the note-on as its audition cue (registry.h), 0 for none.
  uint8_t cue = 0;
};

// What a device's editor needs of the editor host besides commands. Empty fields mean none.
struct EditorHooks {
  // The command its panel sends for an audition, answered by the editor host itself (with the
  // note velocity of the arguments' "velocity", 110 without one, 0 counting as 1).
  std::string_view audition_command;
  // What that audition plays, from the device model, the command's arguments and the running
  // processor's tap (null without one); null for the arguments' "pad", else "note", else 60,
  // for 0.6 s.
  Audition (*audition)(const model::Plugin& model, const nlohmann::json& args,
                       const std::shared_ptr<tap::FxTap>& tap) = nullptr;
  // The answer to a host hook its panel asks by name; none for a name it does not know.
  std::optional<nlohmann::json> (*hook)(std::string_view name, const nlohmann::json& args) = nullptr;
};

// One device: everything the layers above its signal processing read about it. Generic code reads
// these fields and compares no device ids. Null hooks mean the generic behaviour.
struct BuiltinInfo {
  std::string_view id;
  std::string_view name;  // display name
  std::string_view description;
  std::span<const ParamSpec> params;  // table order
  bool instrument = false;
  std::unique_ptr<Processor> (*create)() = nullptr;
  // Merges edits into the map; answers an error text, or none on success.
  std::optional<std::string> (*merge)(std::string_view id, ParamMap& map, const ParamMap& edits) = nullptr;
  // The device's own snapping of a value already sanitised for its row (after the row's own rule).
  double (*snap)(std::string_view id, std::string_view name, double value) = nullptr;
  // Data computed on the main thread for the audio thread; null when the device uses none.
  PrebuiltPtr (*prebuild)(std::string_view id, const ParamMap& map, std::optional<std::string_view> state) = nullptr;
  // Its plug-in row; none when the device is reached only inside the engine.
  std::optional<PluginRow> plugin = std::nullopt;
  EditorSize editor = {};
  CommandFn command = nullptr;
  // The map keeps the project key rows "_pkey" and "_pscale" from the start, so that in-place
  // updates on the audio thread never add keys.
  bool project_key = false;
  // Main-thread work before the audio thread takes a full map: the factory tables the live map
  // selects are built and kept in the instance's list, so the audio thread finds them alive.
  void (*keep_tables)(const ParamMap& live, std::vector<std::shared_ptr<const void>>& kept) = nullptr;
  // Rows whose change the main thread prepares before the audio thread takes the whole map.
  bool (*control_rate)(uint32_t row) = nullptr;
  // The value names of a choice row that its table row does not carry (lists built at run
  // time); empty for every other row.
  std::vector<std::string_view> (*choice_names)(uint32_t row) = nullptr;
  // The state text a new instance starts from, read once when the instance initialises; null,
  // or an answer of none, for the device's plain default (no state text).
  std::optional<std::string> (*default_state)() = nullptr;
  // The generation of the on-disk library the device plays from (it rises when something is
  // installed into it); null for none. The plug-in layer reads it at the start of every audio
  // block and, when it moved, rebuilds the processor without crossfade, so a state that named
  // something missing is resolved again.
  uint64_t (*library_generation)() = nullptr;
  // Earlier ids of the device: the lookup by id answers this record for them too.
  std::span<const std::string_view> legacy_ids = {};
  EditorHooks editor_hooks = {};
  // How long the device's output goes on after its input falls silent, beyond its latency, at the
  // settings of `map` (the longest ring-out of its state: a reverb's or delay's decay, a
  // compressor's release, a filter's settling), in seconds; kEndlessTail where the output can go
  // on forever (a frozen reverb). Every built-in effect states it; null for an instrument or a
  // note effect (whose output ends with its notes) and for a device that cannot say (the plug-in
  // layer then reports an effect's tail as endless).
  double (*tail)(const ParamMap& map) = nullptr;
};

inline constexpr double kEndlessTail = 1e300;

// The time an exponential decay of time constant `tau_s` seconds takes to fall 80 dB.
constexpr double decay_80db(double tau_s) { return tau_s * 9.2103403719761836; }
// The time a repeat of `period_s` seconds fed back at `feedback` (magnitude below 1) takes to
// fall 80 dB; endless at a magnitude of 1 or more.
double repeats_80db(double period_s, double feedback);
// decay_80db of the release in the row "release_ms" of `m` (fallback_ms where it has none).
inline double release_80db(const ParamMap& m, double fallback_ms) {
  return decay_80db(param_or(m, "release_ms", fallback_ms) / 1000.0);
}

// A creation function for a processor type, for the `create` field of a record.
template <class P>
std::unique_ptr<Processor> make_processor() {
  return std::make_unique<P>();
}

// Every built-in device, in creation-chain order (the list in devices.cpp).
std::span<const BuiltinInfo* const> devices();

// The record of `id` among `list` (by id, then by legacy id) or, after them, the community
// device, matched ignoring ASCII letter case; null when none has it. The one lookup by id.
const BuiltinInfo* find_device(std::span<const BuiltinInfo* const> list, std::string_view id);

// The record of a device (built-in or community), matched ignoring ASCII letter case, or null.
const BuiltinInfo* builtin_info(std::string_view id);

// A new processor for the device, or null when no record or the community slot knows the id.
std::unique_ptr<Processor> create(std::string_view id);

// Every built-in record (not the community one), in list order.
std::vector<const BuiltinInfo*> all_builtins();

// The community device a bundle carries: owned strings and rows, and its factory.
struct CommunityDevice {
  struct Row {
    std::string name, unit, help;
    double min = 0.0, max = 1.0, def = 0.0;
  };
  std::string id;
  std::string name;
  std::string description;
  std::vector<Row> row_texts;  // owns the texts the rows point into; never resized after make()
  std::vector<ParamSpec> rows;
  BuiltinInfo info;  // the record as the table shows it, pointing into this one
  std::function<std::unique_ptr<Processor>()> factory;

  static std::shared_ptr<const CommunityDevice> make(std::string id, std::string name,
                                                     std::string description, std::vector<Row> rows,
                                                     std::function<std::unique_ptr<Processor>()> factory);
  // The rows of the texts, each decided by the engine's row rules (engine/dsp/params.h).
  static std::vector<ParamSpec> rows_of(const std::vector<Row>& texts);
};

// Publishes the community device once per process. Answers true when it is published now or the
// same id was published before; false when another id holds the slot.
bool register_community(std::shared_ptr<const CommunityDevice> device);
const CommunityDevice* community_device();

}  // namespace dsp
