/*
 * Turns a drum state into a kit folder and a load request, or into the status and download of a
 * pack that is not installed. Resolving tries the state's path first and then looks its id up in
 * the library. That same id rule also picks the pack to report on or ask for, so all of them mean
 * the same kit. The one piece of shared state is the download function pointer.
 */
#include "engine/dsp/tamblo/resolve.h"

#include <atomic>
#include <system_error>

#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/find.h"
#include "engine/dsp/tamblo/library/install.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/library/kit_info.h"
#include "engine/dsp/tamblo/library/names.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo {

namespace fs = std::filesystem;

namespace {

// Each use loads the pointer once into a local, so the null check and the call see the same
// function even if another thread swaps it.
std::atomic<DownloadFn> g_download{&library::ensure_download};

// The id a state asks for: its "kit_id", else its kit path's last component when that is a
// normal component and valid UTF-8.
std::optional<std::string> wanted_id(const state::State& s) {
  if (s.kit_id) return *s.kit_id;
  if (!s.kit) return std::nullopt;
  fs::path last;
  for (const fs::path& part : fs::path(*s.kit)) {
    // A trailing slash yields an empty last part; skipping it makes "/kits/boom-room/" give
    // "boom-room".
    if (part.empty() || part == "/" || part == ".") continue;
    last = part;
  }
  // The loop keeps "..", so "kits/.." gives no id here instead of wrongly naming "kits".
  if (last.empty() || last == ".." || !utf8::valid_utf8(last.native())) return std::nullopt;
  return last.native();
}

}  // namespace

std::optional<fs::path> resolve_dir(const state::State& state) {
  if (state.kit) {
    std::error_code ec;
    // With the error code, an unreadable path does not throw but falls through to the lookup by
    // id.
    if (fs::is_regular_file(fs::path(*state.kit) / "kit.json", ec)) return fs::path(*state.kit);
  }
  std::optional<std::string> id = wanted_id(state);
  if (!id) return std::nullopt;
  std::optional<library::KitInfo> found = library::find_installed(library::kits_root(), *id);
  if (!found) return std::nullopt;
  return found->path;
}

std::optional<Missing> missing_kit(const state::State& state) {
  if (resolve_dir(state)) return std::nullopt;
  return missing_status(state);
}

std::optional<Missing> missing_status(const state::State& state) {
  std::optional<std::string> id = wanted_id(state);
  if (!id) return std::nullopt;
  Missing m;
  m.id = *id;
  m.default_kit = *id == kDefaultKitId;
  std::optional<library::InstallStatus> st = library::status_of(*id);
  // Without a record the name is derived from the id, and both byte counts stay 0.
  if (!st) {
    m.name = library::name_from_id(*id);
    m.stage = "waiting";
  } else if (st->missing) {
    m.name = st->name;
    m.stage = "unavailable";
    m.error = st->error;
  } else {
    m.name = st->name;
    m.stage = st->stage;
    m.error = st->error;
    m.bytes = st->bytes;
    m.total = st->total;
  }
  return m;
}

std::string default_state() {
  const std::vector<library::KitInfo> kits = library::installed(library::kits_root());
  const library::KitInfo* chosen = nullptr;
  for (const auto& k : kits)
    if (!k.user && k.category == "acoustic") {
      chosen = &k;
      break;
    }
  if (!chosen)
    for (const auto& k : kits)
      if (!k.user) {
        chosen = &k;
        break;
      }
  // Reached with kits present only when all are user kits. `chosen` points into `kits`, which must
  // stay unchanged until the state is filled.
  if (!chosen && !kits.empty()) chosen = &kits.front();

  state::State s;
  if (chosen) {
    s.kit = util::lossy_utf8(chosen->path);
    s.kit_id = chosen->id;
  } else {
    if (DownloadFn fn = g_download.load()) fn(kDefaultKitId);
    s.kit_id = std::string(kDefaultKitId);
  }
  return *s.encode();
}

std::optional<kit::LoadSpec> spec_for(const state::State& state, double rate) {
  std::optional<fs::path> dir = resolve_dir(state);
  if (!dir) return std::nullopt;
  auto m = kit::manifest(*dir);
  if (!m) return std::nullopt;
  const Base b = base(state, **m);
  kit::LoadSpec spec{*dir, state.samples, {}, rate};
  for (const std::string& mic : (*m)->mics)
    if (state.mic_over(mic, b.mic(mic)).muted()) spec.muted_mics.push_back(mic);
  return spec;
}

void ask_download(const state::State& state) {
  std::optional<std::string> id = wanted_id(state);
  if (!id) return;
  if (DownloadFn fn = g_download.load()) fn(*id);
}

// Null is replaced before the store, so the pointer never becomes null.
void set_download_for_tests(DownloadFn fn) { g_download.store(fn ? fn : &library::ensure_download); }

}  // namespace dsp::tamblo
