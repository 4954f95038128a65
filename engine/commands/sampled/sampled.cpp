/*
 * Answers the commands of the sampled instrument: loading an instrument, choosing an articulation,
 * listing the library and importing SFZ files. plugin_command picks the handler by name; the first
 * two work on the model and need the right device, the other two ignore the model. Loading stores
 * the instrument's folder, id and articulation in the state text, and the articulation command
 * later finds the folder again from that text. The manifest is read from disk for each of these
 * commands. info_json builds the instrument object used by both the listing and the import reply.
 */
#include "engine/commands/sampled/sampled.h"

#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "engine/commands/args.h"
#include "engine/commands/sampled/import_sfz.h"
#include "engine/dsp/sampled/format/instruments_root.h"
#include "engine/dsp/sampled/library/listing.h"
#include "engine/dsp/sampled/resolve.h"
#include "engine/dsp/sampled/rows.h"
#include "engine/dsp/sampled/state.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"
#include "engine/util/pitch_classes.h"

namespace commands::sampled {

namespace {

namespace ds = dsp::sampled;
using ds::format::Manifest;
using ds::state::State;

constexpr std::string_view kDevice = "sampled";

// round(x * 10) / 10, halves away from zero; null when not finite.
Json one_decimal(double x) {
  const double r = std::round(x * 10.0) / 10.0;
  return std::isfinite(r) ? Json(r) : Json(nullptr);
}

// The instrument, its manifest and the articulation are all checked before the model is changed,
// so a failed load leaves the present sound in place.
Outcome load(const Json& args, model::Plugin& model) {
  const std::filesystem::path root = ds::format::instruments_root();
  const auto text = s(args, "instrument");
  if (!text) return Outcome::fail(text.error());
  const auto found = ds::library::find(root, *text);
  if (!found) {
    // A folder holding an instrument.json that does not read: its reader's message says why.
    std::error_code ec;
    // The text is tried as a folder path only after the library search has failed, and only to get
    // a better error: a readable manifest there still ends in the "no instrument" answer.
    const std::filesystem::path folder(*text);
    if (std::filesystem::is_regular_file(folder / "instrument.json", ec))
      if (const auto m = Manifest::read(folder); !m) return Outcome::fail(m.error());
    return Outcome::fail(fmt::format("no instrument '{}' in {}", *text, util::lossy_utf8(root)));
  }
  const auto m = Manifest::read(found->path);
  if (!m) return Outcome::fail(m.error());
  std::optional<std::string> art;
  if (const auto query = os(args, "articulation")) {
    const auto a = find_articulation(*m, *query);
    if (!a) return Outcome::fail(a.error());
    // The id is stored rather than the query, so the state does not depend on how the caller
    // spelled it.
    art = m->articulations[*a].id;
  }
  // Every check has passed: the changes.
  const State st{util::lossy_utf8(found->path), m->id, art};
  model.state = State::encode(st);
  // Parameters are replaced by those derived from the manifest unless "keep_params" is true; a
  // missing flag counts as false.
  if (ob(args, "keep_params") != std::optional<bool>(true)) model.params = ds::params_for(*m);
  return Outcome::ok(Json{{"id", m->id}, {"loaded", m->name}});
}

// Changes the articulation in the state and leaves the parameters alone. The loaded instrument is
// checked before the argument, so a device without one reports that even if "articulation" is
// missing too.
Outcome articulation(const Json& args, model::Plugin& model) {
  State st = State::parse(model.state ? std::optional<std::string_view>(*model.state) : std::nullopt);
  const auto dir = ds::resolve_dir(st);
  if (!dir) return Outcome::fail("this Pendra has no instrument loaded");
  const auto m = Manifest::read(*dir);
  if (!m) return Outcome::fail(m.error());
  const auto query = s(args, "articulation");
  if (!query) return Outcome::fail(query.error());
  const auto a = find_articulation(*m, *query);
  if (!a) return Outcome::fail(a.error());
  st.articulation = m->articulations[*a].id;
  model.state = State::encode(st);
  return Outcome::ok(Json{{"articulation", *st.articulation}});
}

// The query's words, lower-cased.
std::vector<std::string> terms_of(const std::optional<std::string>& query) {
  std::vector<std::string> out;
  if (!query) return out;
  std::istringstream in(utf8::lower(*query));
  // Reading with >> splits at any run of whitespace, so extra spaces give no empty terms. An empty
  // result later keeps every instrument.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string note_name(int note) {
  // The clamp keeps the table index from going negative. Note 60 is name 0 in octave 4, and note 0
  // is in octave -1.
  const int n = std::clamp(note, 0, 255);
  return fmt::format("{}{}", util::pitch::kSharpNames[n % 12], n / 12 - 1);
}

// Looks for an exact match first and for a partial one only if there is none. With keys "long" and
// "longsoft", the query key "long" returns the first at once, while the partial search alone would
// find two and fail. The answer is an index into the manifest's full articulation list.
util::Result<size_t> find_articulation(const Manifest& m, std::string_view query) {
  std::vector<size_t> candidates;
  // Articulations of other kinds cannot be chosen, and they are left out of the error's list as
  // well.
  for (size_t i = 0; i < m.articulations.size(); ++i)
    if (m.articulations[i].kind == "sustain" || m.articulations[i].kind == "oneshot") candidates.push_back(i);
  const std::string key = ds::library::match_key(query);
  for (size_t i : candidates) {
    const auto& a = m.articulations[i];
    if (ds::library::match_key(a.id) == key || ds::library::match_key(a.name) == key) return i;
  }
  // Partial matches need a key: an empty key is contained in every text, and would match all.
  if (!key.empty()) {
    std::optional<size_t> only;
    size_t count = 0;
    for (size_t i : candidates) {
      const auto& a = m.articulations[i];
      const std::string id = ds::library::match_key(a.id), name = ds::library::match_key(a.name);
      // The last test works the other way round: it accepts a query that is longer than the id and
      // contains it. The name has no such reverse test.
      if (id.find(key) != std::string::npos || name.find(key) != std::string::npos ||
          key.find(id) != std::string::npos) {
        only = i;
        ++count;
      }
    }
    // `only` holds the latest match, so it is used just when it was the single one. Several
    // matches are treated like none, and the error lists the ids to choose from.
    if (count == 1) return *only;
  }
  std::vector<std::string> ids;
  for (size_t i : candidates) ids.push_back(m.articulations[i].id);
  return util::err(fmt::format("{} has no articulation '{}'. Articulations: {}", m.name, query, joined(ids, ", ")));
}

Json info_json(const ds::library::Info& info, const std::vector<ds::load::ReportRow>& report) {
  Json o{
      {"id", info.id},
      {"name", info.name},
      {"family", info.family},
      {"profile", info.profile},
      {"about", info.about},
      {"tags", info.tags},
      {"license", info.license},
      {"credit", info.credit},
      {"outputs", info.outputs},
      {"range", Json::array({note_name(info.range[0]), note_name(info.range[1])})},
      {"articulations", info.articulations},
      {"strings", info.strings},
      {"samples", info.samples},
      {"disk_mb", one_decimal(double(info.disk_bytes) / 1048576.0)},
      {"path", util::lossy_utf8(info.path)},
  };
  // Optional keys are left out rather than sent as zero or null: "problems" when there are none,
  // "thumb" without a picture, and "memory_mb" when no report row belongs to this instrument.
  if (info.problems > 0) o["problems"] = info.problems;
  if (info.thumb) o["thumb"] = util::lossy_utf8(*info.thumb);
  // The row of this instrument's own folder: two instruments may share a name.
  for (const auto& [text, bytes, holders, dir] : report) {
    if (dir != info.path || text != info.name) continue;
    o["memory_mb"] = one_decimal(double(bytes) / 1048576.0);
    break;
  }
  return o;
}

Json instruments(const Json& args) {
  const std::filesystem::path root = ds::format::instruments_root();
  const std::vector<std::string> terms = terms_of(os(args, "query"));
  const auto family_arg = os(args, "family");
  const std::optional<std::string> family = family_arg ? std::optional(utf8::lower(*family_arg)) : std::nullopt;
  // Fetched once, so all entries in the answer draw on the same memory report.
  const auto report = ds::load::report();
  Json installed = Json::array();
  for (const ds::library::Info& info : ds::library::installed(root)) {
    // The family must match as a whole, ignoring case, unlike the query terms, which may match
    // part of a word.
    if (family && utf8::lower(info.family) != *family) continue;
    const std::string hay =
        utf8::lower(fmt::format("{} {} {} {} {} {}", info.id, info.name, info.family, info.profile,
                                joined(info.tags, " "), info.about));
    bool keep = true;
    // Every term has to occur somewhere in the joined text, in any order and across different
    // fields, so one word may match the name and another a tag.
    for (const std::string& t : terms) keep = keep && hay.find(t) != std::string::npos;
    if (keep) installed.push_back(info_json(info, report));
  }
  return Json{{"folder", util::lossy_utf8(root)}, {"installed", installed}};
}

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  // On another device the answer is "not mine" rather than an error, so the dispatcher can go on
  // to the next handler.
  if (name == "sampled_load") return model.device_id == kDevice ? load(args, model) : Outcome::not_mine();
  if (name == "sampled_articulation")
    return model.device_id == kDevice ? articulation(args, model) : Outcome::not_mine();
  // The library commands answer whatever device the model is, since they neither read nor change
  // it.
  if (name == "sampled_instruments") return Outcome::ok(instruments(args));
  if (name == "sampled_import_sfz") {
    auto reply = import_sfz(args);
    return reply ? Outcome::ok(std::move(*reply)) : Outcome::fail(reply.error());
  }
  return Outcome::not_mine();
}

}  // namespace commands::sampled
