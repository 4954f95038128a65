#pragma once
// Pack installation: one pack downloaded from the pack server, checked against its index entry
// (its size and SHA-256 where the index gives them), unpacked entry by entry into a hidden
// staging folder of the kit library, read as a kit whose sample paths stay inside the pack
// (none absolute, none climbing out with ".."), moved into place and announced through
// GENERATION. Installs run on background threads (engine/util/background.h), which a module
// unload stops; callers watch the install records (install_status.h) and the counter.
//
//   install_async(kits_root(), packs_url(), "boom-room");   // returns at once
//   status_of("boom-room")->stage;                          // "downloading" ... "done"
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace dsp::tamblo::library {

// True when a pack id may name a kit folder: one plain name of ASCII letters, digits, ".", "_"
// and "-", not beginning with "." (the library's own hidden folders) and not "user" in any letter
// case (the folder of the user's kits).
bool pack_id_is_folder_name(std::string_view id);

// Starts an install of `id` (a pack id, or a pack's display name in any letter case) from the
// pack server `base` into the kit library `root` on a detached thread, unless an install of `id`
// runs already, which is then left alone. The record of `id` says "downloading" on return.
void install_async(std::filesystem::path root, std::string base, std::string id);

// The blocking install the worker runs: `install_inner`, then the outcome recorded on `id`
// ("done" with the kit folder, or "failed" with the text) and, on success, the kit announced by
// its folder name and, when that differs, by `id` as well.
util::Result<std::filesystem::path> install(const std::filesystem::path& root, const std::string& base,
                                            const std::string& id);

// The steps of an install without the final record of `id`: the pack found in the index (the
// caches first, online when they do not list `id` exactly), downloaded, checked, unpacked into
// root/.installing-<pack id>, read as a kit and renamed to root/<pack id>. Answers the kit folder
// or the failure text. The archive is written to root/.installing-<pack id>.zip as it arrives and
// read from there (removed whatever the outcome). The kit folder gets a file ".installed-pack"
// naming the pack: a root/<pack id> without it (a kit the user made, a link, a file) is never
// replaced, and the install fails, before downloading and again before the move, with "{folder}
// holds a kit that was not installed from pack '{id}'; move or rename it to install the pack".
// A stop request of the module's background work ends the unpacking at the next entry or written
// MiB with "the install was stopped", leaving nothing of the pack. A record of the pack's own id, when it differs from `id`, goes through
// every stage.
util::Result<std::filesystem::path> install_inner(const std::filesystem::path& root, const std::string& base,
                                                  const std::string& id);

// Starts an install of `id` from `kits_root()` and `packs_url()` unless the kit is installed or
// an install of the same (library, server, id) was already started in this process.
void ensure_download(std::string_view id);

}  // namespace dsp::tamblo::library
