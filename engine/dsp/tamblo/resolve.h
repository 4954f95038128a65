#pragma once
// Kit resolution of a drum state: the folder it plays, the status of a kit that is not
// installed, the state of a new device, and the load request for the kit loader.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/tamblo/kit/load_spec.h"
#include "engine/dsp/tamblo/state/state.h"

namespace dsp::tamblo {

// The pack a new device asks for when no kit is installed.
inline constexpr std::string_view kDefaultKitId = "boom-room";

// A state's kit that is not installed, as the panel's download card shows it.
struct Missing {
  std::string id;
  std::string name;
  std::string stage;  // "waiting", "unavailable" or the install's stage
  std::optional<std::string> error;
  uint64_t bytes = 0;
  uint64_t total = 0;
  bool default_kit = false;  // the id is exactly "boom-room"
  bool operator==(const Missing&) const = default;
};

// The kit folder the state plays: its "kit" path when that holds a regular kit.json, else the
// installed kit found under the library root by "kit_id" (or by the path's last component when
// it is a normal, valid UTF-8 name); none otherwise.
std::optional<std::filesystem::path> resolve_dir(const state::State& state);

// None when the kit resolves; else the id's install status, or "waiting" without one.
std::optional<Missing> missing_kit(const state::State& state);
// The same for a state whose kit is known not to resolve, without looking in the library (a
// copy of the install record, for callers that ask every frame); none when the state names no
// kit id.
std::optional<Missing> missing_status(const state::State& state);

// The state text of a new drum device: the first installed library kit of category "acoustic",
// else the first library kit, else the first kit. With none installed, the "boom-room" pack is
// asked for in the background and the state names it by id.
std::string default_state();

// The load request of the state at `rate`: the resolved folder, the state's assignments and the
// kit mics the state and its mix leave muted. None when the kit does not resolve or its manifest
// does not read.
std::optional<kit::LoadSpec> spec_for(const state::State& state, double rate);

// Asks the library for the pack of a state whose kit is not installed: by its "kit_id", else by
// its kit path's last component when that is a normal, valid UTF-8 name; nothing otherwise.
void ask_download(const state::State& state);

// How `default_state` and `ask_download` ask the library for a pack download: by default
// `library::ensure_download`. Tests put a recorder here; none puts the default back.
using DownloadFn = void (*)(std::string_view id);
void set_download_for_tests(DownloadFn fn);

}  // namespace dsp::tamblo
