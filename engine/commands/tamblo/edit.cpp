/*
 * Changes the user's pad, mic and sample overrides on top of a drum kit. The three commands share
 * one path: open_for_edit reads the state out of the model and works out the kit and base values
 * that go with it, the command edits that working state, and write_back encodes it into the model.
 * Every check that can fail returns before write_back, which is what keeps a failed command from
 * leaving half an edit behind. Replies are built from the edited state, so they show the result
 * and not the request.
 */
#include "engine/commands/tamblo/edit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/assets/decode.h"
#include "engine/commands/args.h"
#include "engine/commands/tamblo/edits.h"
#include "engine/commands/tamblo/lists.h"
#include "engine/commands/tamblo/pad_refs.h"
#include "engine/commands/tamblo/shared.h"
#include "engine/commands/tamblo/value.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/kit/effective.h"
#include "engine/dsp/tamblo/pad_keys.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/util/paths.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;
namespace fs = std::filesystem;

namespace {

// Holds what one command works on. opened.kit is the kit without the user's samples, while kit has
// them applied, so pads that exist only through user samples can be found in kit.
struct Editing {
  Opened opened;
  tb::kit::Manifest kit;  // the effective kit
  tb::Base base;
};

util::Result<Editing> open_for_edit(const model::Plugin& model) {
  auto opened = open_kit(model);
  if (!opened) return util::err(opened.error());
  Editing e{std::move(*opened), {}, {}};
  // The order matters: the effective kit needs the state's samples, and the base values are then
  // taken from that effective kit. Both read through e.opened, because the local opened has been
  // moved from.
  e.kit = tb::kit::effective(*e.opened.kit, e.opened.state.samples);
  e.base = tb::base(e.opened.state, e.kit);
  return e;
}

// The one place here that changes the model. It replaces the whole state text, so call it once,
// after the last check.
void write_back(model::Plugin& model, const tb::state::State& state) { model.state = state.encode(); }

// The position in this list is the stored number: soft 0, tape 1, tube 2, hard 3. Reordering it
// would change what a name sets.
constexpr std::string_view kSatTypes[] = {"soft", "tape", "tube", "hard"};

// Text for sat_type is matched without regard to ASCII case, so "Tape" gives 1.0, and an unknown
// word fails. Numbers for sat_type, and values for other rows, go to value_of together with the
// present value.
util::Result<double> read_pad_value(const Json& value, std::string_view key, size_t row, double present) {
  if (row == tb::pad_row::sat_type && value.is_string()) {
    for (size_t i = 0; i < std::size(kSatTypes); ++i)
      if (util::eq_ignore_ascii_case(value.get_ref<const std::string&>(), kSatTypes[i])) return double(i);
    return util::err("sat_type is one of soft, tape, tube, hard");
  }
  return value_of(value, key, present);
}

// Edits the pads one after another in the same working state. If the third pad fails, the changes
// to the first two are dropped with it, since the model has not been written yet.
Outcome pad_set(const Json& args, model::Plugin& model, const std::string& track) {
  auto e = open_for_edit(model);
  if (!e) return Outcome::fail(e.error());
  tb::state::State& state = e->opened.state;

  std::vector<std::string> texts;
  if (args.is_object()) {
    // "pads" and "pad" add up when both are given. A "pad" that is not a string is turned into its
    // JSON text, so the number 36 is looked up as "36".
    if (const auto it = args.find("pads"); it != args.end()) texts = pad_texts(*it);
    if (const auto it = args.find("pad"); it != args.end())
      texts.push_back(it->is_string() ? it->get<std::string>() : it->dump());
  }
  if (texts.empty()) return Outcome::fail("say which pad (pad) or pads");
  auto notes = pad_notes(e->kit, texts);
  if (!notes) return Outcome::fail(notes.error());

  const auto set_it = args.find("set");
  // A "set" that is missing or not an object counts as empty. That is an error on its own, but
  // enough together with "reset", which then only clears the pads.
  const Json set = set_it != args.end() && set_it->is_object() ? *set_it : Json::object();
  const bool reset = ob(args, "reset").value_or(false);
  if (!reset && set.empty()) return Outcome::fail("nothing to set: set takes " + pad_row_names());

  Json pads = Json::array();
  for (uint8_t note : *notes) {
    if (auto err = edit_pad(state, e->base, note, set, reset, read_pad_value)) return Outcome::fail(std::move(*err));
    // The lookup can find no pad for a note; the reply then carries an empty name instead of
    // reading through a null pointer.
    const tb::kit::PadDef* pad = e->kit.pad(note);
    pads.push_back(Json{{"pad", pad ? pad->name : std::string()},
                        {"note", note},
                        {"shaped", pad_values_json(state.pad_over(note, e->base.pad(note)), true)}});
  }
  write_back(model, state);
  return Outcome::ok(Json{{"track", track}, {"pads", std::move(pads)}});
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Finds the mics to change, then gives each of them the same arguments. edit_mic reports no
// failure, so nothing can stop the command between the first edit and the write.
Outcome mic_set(const Json& args, model::Plugin& model, const std::string& track) {
  auto e = open_for_edit(model);
  if (!e) return Outcome::fail(e.error());
  tb::state::State& state = e->opened.state;
  const auto mic = s(args, "mic");
  if (!mic) return Outcome::fail(mic.error());

  std::vector<std::string> targets;
  if (util::eq_ignore_ascii_case(*mic, "all")) {
    targets = e->kit.mics;
  } else {
    const std::string prefix = util::ascii_lower(*mic);
    // One pass tests both the whole name and its start, and the first match in kit order ends the
    // search. With a mic called "Overhead", the text "ov" is enough.
    for (const std::string& m : e->kit.mics)
      if (util::eq_ignore_ascii_case(m, *mic) || util::ascii_lower(m).starts_with(prefix)) {
        targets.push_back(m);
        break;
      }
    if (targets.empty())
      return Outcome::fail(e->kit.name + " has no mic '" + *mic + "'. Mics: " + joined(e->kit.mics));
  }
  for (const std::string& m : targets) edit_mic(state, e->base, m, args);
  write_back(model, state);
  return Outcome::ok(Json{{"track", track}, {"mics", mic_list(e->kit, e->base, state)}});
}

// A plain MIDI note text: an optional "+" and one or more digits, 0 to 127.
std::optional<uint8_t> plain_note(std::string_view text) {
  text = utf8::trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Three digits at most keep v at 999 or below, so the sum cannot overflow. "+127" passes because
  // its sign is already gone, "036" gives 36, and "0036" is refused for its length.
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + unsigned(c - '0');
  }
  // Values from 128 to 999 must stop here, because the cast below would wrap some of them into the
  // note range: 300 would become 44.
  if (v > 127) return std::nullopt;
  return uint8_t(v);
}

// Caps before narrowing, so 300 becomes 127. Negative numbers, fractions such as 64.5 and other
// types give nothing, which lets the caller choose its own default for that end of the range.
std::optional<uint8_t> vel_bound(const Json& v) {
  if (v.is_number_unsigned()) return uint8_t(std::min<uint64_t>(v.get<uint64_t>(), 127));
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return uint8_t(std::min<int64_t>(v.get<int64_t>(), 127));
  return std::nullopt;
}

// Edits the list of user samples, then rebuilds the effective kit from the new list to describe
// the pad as it will be.
Outcome sample_assign(const Json& args, model::Plugin& model, const std::string& track) {
  auto e = open_for_edit(model);
  if (!e) return Outcome::fail(e.error());
  tb::state::State& state = e->opened.state;
  const tb::kit::Manifest& original = *e->opened.kit;

  const std::string text = pad_arg(args).value_or("");
  // An empty text would name the kit's first pad; a missing "pad" must not replace its sound.
  std::optional<uint8_t> note;
  // The kit's own pad lookup goes first. Only when it finds nothing is the text read as a bare
  // note number, which is how a sample can land on a note that has no pad yet.
  if (!text.empty()) note = tb::pad_note(e->kit, text);
  if (!note && !text.empty()) note = plain_note(text);
  if (!note)
    return Outcome::fail("no pad '" + text + "' in " + e->kit.name +
                         ": give a pad name, or a MIDI note number to add a new pad");

  auto& list = state.samples;
  const auto on_note = [n = *note](const tb::kit::Assign& a) { return a.note == n; };
  if (ob(args, "remove").value_or(false)) {
    // Removing nothing is reported as a failure, and the model is then not rewritten.
    if (std::erase_if(list, on_note) == 0) return Outcome::fail("that pad has no user samples");
  } else {
    const auto file = s(args, "file");
    if (!file) return Outcome::fail(file.error());
    tb::kit::Assign a;
    a.note = *note;
    a.file = engine::shellexpand(*file);
    std::error_code ec;
    // Only an existing path can be made canonical. A missing file, or one that cannot be resolved,
    // keeps its expanded text; the error codes take the place of exceptions.
    if (fs::exists(a.file, ec)) {
      const fs::path canonical = fs::canonical(a.file, ec);
      if (!ec) a.file = util::lossy_utf8(canonical);
    }
    a.mode = os(args, "mode").value_or(std::string(tb::kit::replace()));
    if (a.mode != "replace" && a.mode != "layer" && a.mode != "rr" && a.mode != "add_layer")
      return Outcome::fail("mode is replace, layer, rr or add_layer");
    // Only an array of exactly two entries sets a velocity range. An unusable entry falls back to
    // its end of the range, so ["x", 90] gives 1 to 90.
    if (const auto it = args.find("vel"); it != args.end() && it->is_array() && it->size() == 2)
      a.vel = std::array<uint8_t, 2>{vel_bound((*it)[0]).value_or(1), vel_bound((*it)[1]).value_or(127)};
    // "replace" first drops the earlier user samples of this note. The other modes leave them in
    // the list and add the new one behind them.
    if (a.mode == "replace") std::erase_if(list, on_note);
    if (const auto layer = of(args, "layer")) {
      // Counted from 1; kept below 2^53 so that the whole number converts exactly.
      const double l = std::min(std::floor(std::max(*layer, 1.0)), 9007199254740992.0);
      // A layer of 3.7 is floored to 3 and stored as 2. Zero and negative numbers were raised to 1
      // above, so the subtraction cannot wrap below zero.
      a.layer = uint64_t(l) - 1;
    }
    a.mic = os(args, "mic");
    a.name = os(args, "name");
    list.push_back(std::move(a));
  }

  // Starts from the kit without user samples, because e->kit already has the old list applied.
  // When the samples that made up a pad are removed, the note may have no pad left, and "pad" is
  // then null.
  const tb::kit::Manifest after = tb::kit::effective(original, list);
  const tb::kit::PadDef* pad = after.pad(*note);
  write_back(model, state);
  return Outcome::ok(Json{{"track", track},
                          {"pad", pad ? Json(pad->name) : Json(nullptr)},
                          {"note", *note},
                          {"layers", layer_list(after, *note)}});
}

}  // namespace

std::optional<std::string> check_sample_file(const Json& args) {
  if (ob(args, "remove").value_or(false)) return std::nullopt;
  const auto file = s(args, "file");
  if (!file) return file.error();
  const fs::path path = engine::shellexpand(*file);
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // The type is asked for before anything opens the file. A missing file passes this test on
  // purpose, so that the decoder supplies the error text.
  if (fs::exists(st) && !fs::is_regular_file(st)) return "cannot use " + util::lossy_utf8(path) + ": not a regular file";
  auto decoded = assets::decode(path);
  if (!decoded) return "cannot use " + util::lossy_utf8(path) + ": " + decoded.error();
  return std::nullopt;
}

// Does not decode the sample file itself: a caller must run check_sample_file before
// "tamblo_sample_assign", as plugin_command does.
Outcome edit(std::string_view name, const Json& args, model::Plugin& model, const std::string& track) {
  if (name == "tamblo_pad_set") return pad_set(args, model, track);
  if (name == "tamblo_mic_set") return mic_set(args, model, track);
  if (name == "tamblo_sample_assign") return sample_assign(args, model, track);
  return Outcome::not_mine();
}

}  // namespace commands::tamblo
