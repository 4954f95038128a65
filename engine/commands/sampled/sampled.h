#pragma once
// The multi-sample device's commands:
//   "sampled_load"          an instrument of the library by folder, id or name (and optionally
//                           an articulation) into the state; the parameters from the
//                           instrument unless "keep_params": {id, loaded}
//   "sampled_articulation"  the articulation of the loaded instrument: {articulation}
//   "sampled_instruments"   the installed instruments, filtered by words and family:
//                           {folder, installed}
//   "sampled_import_sfz"    SFZ files into the library (import_sfz.h): {failed, folder, imported}
// The first two answer only for the device "sampled"; every other name is not ours. Every
// check comes before the first change, so a failing command leaves the model as it was.
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/library/info.h"
#include "engine/dsp/sampled/load/cache.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::sampled {

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

// The reply of "sampled_instruments".
Json instruments(const Json& args);

// The playable articulation (kind sustain or oneshot) `query` names: an exact id or else name
// match key first, else the only partial match; else "{} has no articulation '{}'.
// Articulations: {}". Answers its index in the manifest.
util::Result<size_t> find_articulation(const dsp::sampled::format::Manifest& m, std::string_view query);

// The instrument object of the replies; "memory_mb" from the report row of the same folder.
Json info_json(const dsp::sampled::library::Info& info, const std::vector<dsp::sampled::load::ReportRow>& report);

// Sharp note names with the octave n div 12 - 1: 0 "C-1", 60 "C4", 127 "G9".
std::string note_name(int note);

}  // namespace commands::sampled
