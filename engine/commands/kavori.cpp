/*
 * Answers the panel commands that list, save, load and adjust rigs. A rig lives in the model as
 * two parts, a serialised state and a map of knob values, and a load replaces both while a knob or
 * A/B edit touches only the map. Loading first resolves the arguments to a rig from a capture
 * file, the current capture, a user preset or a factory rig. New values are merged into a separate
 * map and the model is assigned only once that has succeeded, so a failed command leaves it as it
 * was.
 */
#include "engine/commands/kavori.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/commands/args.h"
#include "engine/dsp/merge.h"
#include "engine/fx_presets/store.h"
#include "engine/kavori/params.h"
#include "engine/kavori/rig/cost.h"
#include "engine/kavori/rig/learned_rt.h"
#include "engine/kavori/rig/target.h"
#include "engine/util/decimal.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace commands::kavori {
namespace {

using ::kavori::CabChoice;
using ::kavori::Instrument;
using ::kavori::Rig;
using ::kavori::kParams;

constexpr std::string_view kKind = "kavori";

// A state that does not parse, as in a device that has not loaded a rig yet, stands for the
// starter guitar rig, so callers have a rig to work with in either case.
Rig current_rig(const model::Plugin& model) {
  if (auto r = Rig::parse(model.state)) return std::move(*r);
  return Rig::starter(Instrument::Guitar, "crunch");
}

// A knob missing from the map has its default value, so the map need not be complete.
double current_knob(const model::Plugin& model, const dsp::ParamSpec& row) {
  auto it = model.params.find(row.name);
  return it == model.params.end() ? row.def : it->second;
}

// An unknown instrument word gives none, just like a missing one; callers cannot tell the two
// apart.
std::optional<Instrument> instrument_arg(const Json& args) {
  const auto text = os(args, "instrument");
  return text ? Instrument::parse(*text) : std::nullopt;
}

// The file's whole text, read only from a regular file and never past the size limit, so a
// device or a pipe cannot keep the command reading for ever.
util::Result<std::string> read_capture_file(const std::string& shown, const std::string& path) {
  // O_NONBLOCK lets the open return at once on a pipe that has no writer; without it the command
  // would hang here, before the file type is checked. O_CLOEXEC keeps the descriptor out of child
  // processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return util::err(fmt::format("can't read {}: {}", shown, std::strerror(errno)));
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so it concerns the very file that
  // is read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return util::err(fmt::format("can't read {}: not a regular file", shown));
  }
  std::string text;
  // The one extra byte lets the final read see the end of the file without growing the buffer: a
  // 100-byte file gets 101 bytes, the first read takes 100 and the next returns 0.
  text.resize(std::min<size_t>(size_t(st.st_size), kMaxCaptureBytes) + 1);
  size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      // The buffer never grows beyond the limit plus one byte. Filling that last byte proves the
      // file is too big, and the size check after the loop reports it.
      if (text.size() > kMaxCaptureBytes) break;
      text.resize(std::min(text.size() * 2, kMaxCaptureBytes + 1));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      const int e = errno;
      ::close(fd);
      return util::err(fmt::format("can't read {}: {}", shown, std::strerror(e)));
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);
  text.resize(got);
  if (got > kMaxCaptureBytes) return util::err("that file is far too big for a NAM capture");
  if (!utf8::valid_utf8(text)) return util::err(fmt::format("can't read {}: the file is not UTF-8 text", shown));
  return text;
}

// "~/" from HOME only (no shell, no other expansion); unchanged when HOME is unset or not UTF-8.
std::string expand_home(const std::string& text) {
  if (text.rfind("~/", 0) != 0) return text;
  const char* home = std::getenv("HOME");
  if (!home || !utf8::valid_utf8(home)) return text;
  return std::string(home) + "/" + text.substr(2);
}

// Only a recognised bass instrument selects bass; a missing or unknown one means guitar. The "cab"
// argument has three states: absent leaves the choice to Auto, true forces the cabinet on, false
// forces it off. The result carries no knob values, so the load puts every knob at its default.
util::Result<LoadResult> load_file(const std::string& file, const Json& args) {
  auto text = read_capture_file(file, expand_home(file));
  if (!text) return util::err(text.error());
  auto cap = ::kavori::nam::Capture::parse(*text, file);
  if (!cap) return util::err(cap.error());
  const auto inst = instrument_arg(args);
  const Instrument instrument = inst && inst->bass() ? Instrument::Bass : Instrument::Guitar;
  const auto cab = ob(args, "cab");
  const CabChoice choice = !cab ? CabChoice::Auto : *cab ? CabChoice::On : CabChoice::Off;
  ::kavori::Levelling how;
  Rig rig = Rig::from_nam(*cap, instrument, choice, &how);
  return LoadResult{std::move(rig), {}, ::kavori::levelling_note(how), how.share};
}

// An empty list gives an empty string, so the message in load_by_name then ends right after "User
// rigs: ".
std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Searches from the most specific match to the loosest: a user preset, a factory rig of the same
// name in any letter case, then a factory rig whose name contains the text or whose voicing equals
// it. A user preset therefore hides a factory rig of the same name, and a preset whose state does
// not parse is passed over. If nothing fits, the error lists the names that can be used.
util::Result<LoadResult> load_by_name(const Json& args) {
  const auto name = os(args, "rig");
  if (!name) return util::err("give rig (a rig name) or file (a .nam capture)");
  if (auto preset = fx_presets::find(kKind, *name))
    if (auto rig = Rig::parse(preset->state)) return LoadResult{std::move(*rig), preset->params, std::nullopt, std::nullopt};
  const std::string key = utf8::lower(utf8::trim(*name));
  const std::vector<Rig> factory = ::kavori::factory();
  for (const Rig& r : factory)
    if (utf8::lower(r.name) == key) return LoadResult{r, {}, std::nullopt, std::nullopt};
  // Voicing ids are compared with underscores in place of spaces, so "High Gain" is looked up as
  // "high_gain".
  std::string as_id = key;
  for (char& c : as_id)
    if (c == ' ') c = '_';
  // The first hit in factory order wins, so a short text that several names contain picks the
  // earliest of them.
  for (const Rig& r : factory)
    if (utf8::lower(r.name).find(key) != std::string::npos || r.voicing == as_id) return LoadResult{r, {}, std::nullopt, std::nullopt};
  std::vector<std::string> starting, user;
  for (const Rig& r : factory) starting.push_back(r.name);
  for (const fx_presets::UserPreset& p : fx_presets::list(kKind)) user.push_back(p.name);
  return util::err(fmt::format("no rig '{}'. Starting rigs: {}. User rigs: {}", *name, joined_names(starting),
                               joined_names(user)));
}

// A knob's text: trailing letters and spaces (a unit) dropped, leading "+" skipped; relative when
// it began with a sign. Values that are not finite are no numbers.
std::optional<double> knob_text(std::string_view text, double current) {
  std::u32string cps = utf8::code_points(utf8::trim(text));
  while (!cps.empty() && (utf8::is_alpha(cps.back()) || utf8::is_white_space(cps.back()))) cps.pop_back();
  std::string rest;
  for (char32_t c : cps) utf8::append(rest, c);
  // The sign is tested before the "+" is skipped. With a current value of 4, "+2" gives 6, "-1.5"
  // gives 2.5 and "3 dB" gives 3. A negative absolute value can thus be given only as a JSON
  // number, not as text.
  const bool relative = !rest.empty() && (rest[0] == '+' || rest[0] == '-');
  size_t skip = 0;
  while (skip < rest.size() && rest[skip] == '+') ++skip;
  const auto v = util::read_f64(std::string_view(rest).substr(skip));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return relative ? current + *v : *v;
}

// Collects the new values without applying them; the caller merges them. One bad knob fails the
// whole command, so no partial edit results. Keys that match no row of kParams are ignored.
util::Result<dsp::ParamMap> knob_edits(const Json& args, const model::Plugin& model) {
  const bool reset = ob(args, "reset").value_or(false);
  dsp::ParamMap edits;
  for (const dsp::ParamSpec& row : kParams) {
    // The A/B switch is set through ab_edit, which checks that there is a target; a knob edit or a
    // reset leaves it alone.
    if (row.name == "ab") continue;
    // Under a reset, relative texts count from the default: "+2" on a knob with default 5 gives 7
    // whatever it stood at before.
    const double current = reset || model.params.empty() ? row.def : current_knob(model, row);
    const std::string name(row.name);
    const Json* v = args.is_object() && args.contains(name) ? &args[name] : nullptr;
    if (v) {
      if (v->is_number()) {
        edits[name] = v->get<double>();
      } else if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        const auto value = knob_text(s, current);
        if (!value)
          return util::err(fmt::format("{}: '{}' is not a number (use 3, \"+2\" or \"-1.5\")", name, s));
        edits[name] = *value;
      } else {
        return util::err(fmt::format("{}: give a number", name));
      }
    } else if (reset) {
      edits[name] = row.def;
    }
  }
  if (edits.empty())
    return util::err("nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db");
  return edits;
}

// Switching to the target needs a rig with a registered section; switching back to the rig is not
// checked and works for any state.
util::Result<dsp::ParamMap> ab_edit(const Json& args, const model::Plugin& model) {
  const auto target = ob(args, "target");
  if (!target) return util::err("target: true or false");
  if (*target) {
    const Rig rig = current_rig(model);
    // A rig that names a section nobody registered would switch to nothing and report success.
    if (!rig.target || !::kavori::rig::target_get(*rig.target))
      return util::err("this rig has no target section to play (it was loaded, not captured in this project)");
  }
  return dsp::ParamMap{{"ab", *target ? 1.0 : 0.0}};
}

Json map_json(const dsp::ParamMap& map) {
  Json out = Json::object();
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

}  // namespace

// A missing or unknown instrument lists every instrument. User presets whose state does not parse
// are left out, since neither their instrument nor their voicing can be told.
Json rigs(const Json& args) {
  const auto filter = instrument_arg(args);
  Json starting = Json::array(), user = Json::array();
  for (const Rig& r : ::kavori::factory()) {
    if (filter && r.instrument != *filter) continue;
    starting.push_back({{"about", r.voicing_record().about},
                        {"instrument", r.instrument.word()},
                        {"name", r.name},
                        {"voicing", r.voicing}});
  }
  for (const fx_presets::UserPreset& p : fx_presets::list(kKind)) {
    const auto rig = Rig::parse(p.state);
    if (!rig || (filter && rig->instrument != *filter)) continue;
    Json score = nullptr;
    // The score stays null unless the report was scored and the value is finite, because JSON has
    // no way to write NaN or infinity.
    if (rig->report && rig->report->scored && std::isfinite(rig->report->score)) score = rig->report->score;
    user.push_back({{"captured", bool(rig->report)},
                    {"instrument", rig->instrument.word()},
                    {"nam", rig->nam ? Json(rig->nam->about()) : Json(nullptr)},
                    {"name", p.name},
                    {"score", score},
                    {"source", rig->report ? Json(rig->report->source) : Json(nullptr)},
                    {"voicing", rig->nam ? std::string("nam") : rig->voicing}});
  }
  return {{"folder", util::lossy_utf8(fx_presets::dir(kKind))}, {"starting_rigs", starting}, {"user_rigs", user}};
}

// Stores the current rig and knobs as a user preset; the model itself is not changed. The trimmed
// name is used both for the preset and inside the rig's state, so the two agree.
Outcome save(const Json& args, const model::Plugin& model) {
  auto name = s(args, "name");
  if (!name) return Outcome::fail(name.error());
  Rig rig = current_rig(model);
  rig.name = std::string(utf8::trim(*name));
  // ab_edit plays a target only while its section is registered, so the preset keeps no reference
  // to one. The "ab" value is removed below for the same reason: a saved 1 would ask for a target
  // the rig no longer has.
  rig.target.reset();
  rig.target_rms = 0;
  fx_presets::UserPreset p;
  p.name = rig.name;
  p.type = std::string(kKind);
  p.category = std::string(rig.instrument.word());
  if (rig.nam) {
    p.about = "NAM capture (" + rig.nam->about() + ")";
  } else {
    p.about = std::string(rig.voicing_record().label) + " voicing";
    if (rig.report) p.about += ", captured from " + rig.report->source;
  }
  p.tags = {std::string(rig.instrument.word()), rig.nam ? std::string("nam") : rig.voicing};
  p.params = model.params;
  p.params.erase("ab");
  p.state = rig.to_state();
  auto file = fx_presets::save(p);
  if (!file) return Outcome::fail(file.error());
  return Outcome::ok({{"file", util::lossy_utf8(*file)}, {"save", p.name}});
}

// A file that is not blank takes precedence over the other arguments. "cab" without "rig" rebuilds
// the current capture with the cabinet on or off. Otherwise the rig is looked up by name, and
// "cab" is then not read.
util::Result<LoadResult> resolve_load(const Json& args, const model::Plugin& model) {
  if (!args.is_object()) return load_by_name(args);
  if (const auto file = os(args, "file")) {
    const std::string trimmed(utf8::trim(*file));
    if (!trimmed.empty()) return load_file(trimmed, args);
  }
  if (const auto cab = ob(args, "cab"); cab && !args.contains("rig")) {
    const Rig rig = current_rig(model);
    if (!rig.nam) return util::err("cab alone switches the cabinet after a NAM capture; this Kavori plays no NAM capture");
    ::kavori::Levelling how;
    // The capture is levelled anew for the new cabinet choice; the rig keeps its name and the load
    // keeps the current knob values, so to the user only the cabinet changes.
    Rig next = Rig::from_nam(*rig.nam, rig.instrument, *cab ? CabChoice::On : CabChoice::Off, &how);
    next.name = rig.name;
    return LoadResult{std::move(next), model.params, ::kavori::levelling_note(how), how.share};
  }
  return load_by_name(args);
}

// Every name other than "kavori_ab" is treated as a knob edit, so the caller has to filter the
// command names first.
util::Result<dsp::ParamMap> set_params(std::string_view name, const Json& args, const model::Plugin& model) {
  return name == "kavori_ab" ? ab_edit(args, model) : knob_edits(args, model);
}

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  if (name == "kavori_rigs") return Outcome::ok(rigs(args));
  if (name == "kavori_save") return save(args, model);
  if (name == "kavori_load") {
    auto loaded = resolve_load(args, model);
    if (!loaded) return Outcome::fail(loaded.error());
    dsp::ParamMap map;
    // Starting from the defaults, not from the current map, ensures that no knob setting of the
    // previous rig survives the load.
    for (const dsp::ParamSpec& row : kParams) map[std::string(row.name)] = row.def;
    if (auto e = dsp::merge_params(kKind, map, loaded->params)) return Outcome::fail(*e);
    // From here on the load can no longer fail, so the parameters and the state change together.
    model.params = std::move(map);
    model.state = loaded->rig.to_state();
    Json answer = {{"rig", loaded->rig.name}};
    // A capture or learned model loads whatever it costs; the answer says when this machine
    // cannot keep up with it live (it then plays in offline renders only) and when it was
    // levelled from part of the phrase.
    std::vector<std::string> notes;
    std::optional<double> share = loaded->share;
    // A cost share that came with the load is reused; otherwise the rig is built at 48 kHz to
    // obtain one. When build gives nothing there is no share, and so no cost note.
    if (!share)
      if (auto rt = ::kavori::rig::LearnedRt::build(loaded->rig, 48000.0f)) share = ::kavori::rig::network_share(*rt);
    if (share)
      if (auto warning = ::kavori::rig::cost_warning(*share)) notes.push_back(*warning);
    if (loaded->levelling) notes.push_back(*loaded->levelling);
    if (!notes.empty()) answer["warning"] = fmt::format("{}", fmt::join(notes, "; "));
    return Outcome::ok(std::move(answer));
  }
  if (name == "kavori_set" || name == "kavori_ab") {
    auto edits = set_params(name, args, model);
    if (!edits) return Outcome::fail(edits.error());
    // The merge runs on a copy, so a rejected edit leaves the knobs untouched.
    dsp::ParamMap map = model.params;
    if (auto e = dsp::merge_params(kKind, map, *edits)) return Outcome::fail(*e);
    model.params = std::move(map);
    // "edits" holds the whole parameter map after the merge, not just the values that changed.
    return Outcome::ok({{"edits", map_json(model.params)}});
  }
  // This tells the dispatcher to go on to the next handler; an error here would end its walk.
  return Outcome::not_mine();
}

}  // namespace commands::kavori
