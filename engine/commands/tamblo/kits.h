#pragma once
// "tamblo_kits": the kit browser's listing. Arguments (all optional): "online" (boolean: fetch
// a fresh pack index), "query" (search words) and "category". The reply holds "folder" (the
// kits folder), "installed" (the installed kits that pass the search filter), "downloadable"
// (the packs not installed that pass it), "installing" (the installs not done), "in_memory" (the
// kit loader's report) and, only when a fresh index could not be fetched, "note".
//
// With "online" true the call blocks on the network (up to 10 s to connect and 600 s to read):
// panels must send that form as a request, which runs on a panel worker thread, never as a
// synchronous command on the host's main thread.
#include <span>

#include "engine/commands/outcome.h"
#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/library/kit_info.h"

namespace commands::tamblo {

// Never fails.
Json kits(const Json& args);

// One installed kit: "id", "name", "category", "about", "license", "credit", "source", "tags",
// "mics", "pads", "user", "path", "disk_mb", and "memory_mb" when a report line has exactly the
// kit's name.
Json kit_json(const dsp::tamblo::library::KitInfo& kit, std::span<const dsp::tamblo::kit::ReportRow> report);

}  // namespace commands::tamblo
