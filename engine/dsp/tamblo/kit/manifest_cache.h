#pragma once
// The process-wide cache of parsed kit manifests, for the callers that need a kit's manifest
// but not its samples: folder -> (kit.json's modification time, manifest). A hit needs both
// times present and equal to the nanosecond, so a saved kit.json is read again; a kit.json whose
// time cannot be read is read on every call. Holds at most 65 folders: it is emptied whole when
// it holds more than 64 at an insert.
#include <filesystem>
#include <memory>

#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/util/result.h"

namespace dsp::tamblo::kit {

// The manifest of the kit in `folder` (as `Manifest::read` gives it, whose error text passes
// through and is not cached). Thread-safe; the file is read with no lock held.
util::Result<std::shared_ptr<const Manifest>> manifest(const std::filesystem::path& folder);

// Test seam: empties the cache.
void clear_manifest_cache_for_tests();

}  // namespace dsp::tamblo::kit
