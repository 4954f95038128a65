#pragma once
// "sampled_import_sfz": imports one SFZ file, or every SFZ file of a folder, into the instrument
// library. Arguments: "path" (required), "id", "name", "license", "credit" (texts) and "copy"
// (true copies the samples as 48 kHz 24-bit FLAC). Reply {failed: [{sfz, error}], folder,
// imported: [instrument object + report + problems]}; when nothing imports, the failures'
// errors joined by "; ".
#include "engine/commands/outcome.h"
#include "engine/util/result.h"

namespace commands::sampled {

util::Result<Json> import_sfz(const Json& args);

}  // namespace commands::sampled
