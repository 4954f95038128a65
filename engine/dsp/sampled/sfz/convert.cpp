/*
 * Turns parsed SFZ regions into an instrument manifest and a report of what was used, skipped or
 * approximated. `convert` first reduces each usable region to an `R` with absolute keys, gain,
 * loop and switch, then derives the keyswitches, articulations, key range, strings and play values
 * from that list. The stages build on each other: articulations need the switches, the range needs
 * the articulations that were kept, and the fret count needs the range. Two helper classes keep
 * their results per shared level, so that inherited opcodes are not walked again for every region.
 */
#include "engine/dsp/sampled/sfz/convert.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "engine/dsp/sampled/format/selections.h"
#include "engine/dsp/sampled/sfz/note.h"
#include "engine/dsp/sampled/sfz/resolve.h"
#include "engine/dsp/sampled/sfz/wav_info.h"
#include "engine/dsp/sampled/sfz/zones.h"
#include "engine/dsp/tamblo/library/names.h"
#include "engine/util/decimal.h"
#include "engine/util/paths.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

using Counts = std::map<std::string, uint64_t>;

// Region opcode classes whose values the conversion reads (or knowingly passes over).
const std::set<std::string, std::less<>> kUnderstood = {
    "sample",           "lokey",           "hikey",          "key",           "pitch_keycenter",
    "lovel",            "hivel",           "seq_length",     "seq_position",  "lorand",
    "hirand",           "trigger",         "sw_last",        "sw_lokey",      "sw_hikey",
    "sw_label",         "sw_default",      "group_label",    "master_label",  "global_label",
    "region_label",     "tune",            "transpose",      "pitch_keytrack", "volume",
    "amplitude",        "global_volume",   "master_volume",  "group_volume",  "global_amplitude",
    "master_amplitude", "group_amplitude", "loop_mode",      "loop_start",    "loop_end",
    "ampeg_release",    "offset",          "end",            "loccN",         "hiccN",
};
// Names are in the form `op_class` returns; a control opcode whose class is missing here is listed
// as ignored.
const std::set<std::string, std::less<>> kUnderstoodControl = {"set_ccN", "note_offset", "octave_offset",
                                                                "default_path"};

// Frame positions above this are taken as absent: they could not be held exactly as numbers
// and no sample file is that long.
constexpr double kMaxFrame = 9007199254740992.0;  // 2^53

const std::string* find(const Region& ops, std::string_view name) { return ops.find(name); }

// A finite number; infinities and NaN read as not parsing, like any other text that is no
// number, so that no conversion below meets them.
std::optional<double> number(const Region& ops, std::string_view name) {
  const std::string* v = find(ops, name);
  if (!v) return std::nullopt;
  auto d = util::read_f64(utf8::trim(*v));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The note as written, without the region's key offset, which the callers add.
std::optional<int64_t> note_of(const Region& ops, std::string_view name) {
  const std::string* v = find(ops, name);
  if (!v) return std::nullopt;
  auto n = note(*v);
  if (!n) return std::nullopt;
  return int64_t{*n};
}

// An absent opcode reads as an empty string, so comparisons with known words simply fail.
std::string trimmed_lower(const Region& ops, std::string_view name) {
  const std::string* v = find(ops, name);
  return v ? util::ascii_lower(utf8::trim(*v)) : std::string();
}

// Converting a double outside the target range is undefined in C++, so the limits are tested
// before the cast.
int32_t saturate_i32(double v) {
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint8_t clamp_note(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127)); }

// "set_cc64" -> 64 (a leading "+" accepted) when at most 127; the same for "locc" and "hicc".
std::optional<int> controller(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view n = name.substr(prefix.size());
  if (!n.empty() && n.front() == '+') n.remove_prefix(1);
  if (n.empty()) return std::nullopt;
  int v = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return std::nullopt;
    // Holding the value at 128 also stops long digit strings from overflowing: "1000" goes 1, 10,
    // 100, 128 and is refused.
    v = std::min(v * 10 + (c - '0'), 128);  // anything above 127 stays above it
  }
  if (v > 127) return std::nullopt;
  return v;
}

// One selectable articulation: the id it gets in the manifest, the note that selects it (none when
// the file has no keyswitches) and its shown name.
struct Switch {
  std::string id;
  std::optional<uint8_t> keyswitch;
  std::string name;
};

// A tuning with its strings from lowest to highest; `convert` relies on the last one being the
// highest when it works out the frets.
struct StringRow {
  int lowest;  // the lowest sample pitch this row set takes
  std::vector<format::StringDef> strings;
  uint8_t min_frets;
};

// Rows are ordered from the highest bottom string down, since the caller takes the first that
// fits. A guitar whose lowest sample is 38 fails the row at 40 and gets the seven strings from 35.
// A family other than "guitar" gets the bass rows.
std::vector<StringRow> string_rows(const std::string& family) {
  if (family == "guitar")
    return {{40, {{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}}, 21},
            {35, {{"B", 35}, {"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}}, 21}};
  return {{28, {{"E", 28}, {"A", 33}, {"D", 38}, {"G", 43}}, 20},
          {23, {{"B", 23}, {"E", 28}, {"A", 33}, {"D", 38}, {"G", 43}}, 20}};
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// The opcodes of `level` and its outer levels: does one of them set `name`?
const std::string* set_in(const Level* level, std::string_view name) {
  // The walk goes outwards, so the innermost setting is the one returned.
  for (; level; level = level->outer.get())
    if (const auto it = level->opcodes.find(name); it != level->opcodes.end()) return &it->second;
  return nullptr;
}

// The opcodes of a map whose names begin with `prefix` (a sorted range).
template <class Map, class Fn>
void with_prefix(const Map& ops, std::string_view prefix, Fn&& fn) {
  // The map is sorted, so the matching names sit together and the loop can stop at the first that
  // differs.
  for (auto it = ops.lower_bound(prefix); it != ops.end() && std::string_view(it->first).starts_with(prefix); ++it)
    fn(it->first, it->second);
}

// The opcode classes of the regions that name a sample, counted once per shared level: a level's
// opcode that no outer level also sets counts once for every counted region below it, and a
// region's own opcode once when no level sets it. So the work follows the size of the text,
// not regions × inherited opcodes, and the counts are those of every region's merged map.
class ClassCounts {
 public:
  // An opcode that a level also sets is left out here, because `into` counts it through that
  // level; counting both would double it.
  void add(const Region& r) {
    for (const auto& [op, value] : r.own)
      if (!set_in(r.inherited.get(), op)) ++counts_[op_class(op)];
    if (r.inherited) ++below_[r.inherited.get()];
  }

  void into(Report& report) const {
    std::map<const Level*, uint64_t> regions;
    // Each region count is added to its level and all outer ones. With two groups of 10 regions
    // under one global level, the global level gets 20, and so does each opcode set there.
    for (const auto& [level, n] : below_)
      for (const Level* l = level; l; l = l->outer.get()) regions[l] += n;
    Counts counts = counts_;
    for (const auto& [level, n] : regions)
      for (const auto& [op, value] : level->opcodes)
        if (!set_in(level->outer.get(), op)) counts[op_class(op)] += n;
    for (const auto& [c, n] : counts) (kUnderstood.contains(c) ? report.used : report.ignored)[c] += n;
  }

 private:
  Counts counts_;
  // Keyed by address, so the levels must outlive this object; the parsed regions hold them during
  // the conversion.
  std::map<const Level*, uint64_t> below_;
};

// Whether a region plays under the controller defaults: every "loccN" and "hiccN" in force must
// hold. How many fail is kept per shared level, so a region costs only its own opcodes.
class ControllerRanges {
 public:
  explicit ControllerRanges(const std::array<double, 128>& cc) : cc_(cc) {}

  // Starts from the failures inherited from the levels, then swaps each overridden condition for
  // the region's own. If a group's locc64=64 fails at a default of 0 and the region sets locc64=0,
  // the count goes from 1 to 0 and the region plays.
  bool held(const Region& r) {
    int64_t failing = failing_in(r.inherited.get());
    for (const char* prefix : {"locc", "hicc"})
      with_prefix(r.own, prefix, [&](const std::string& op, const std::string& value) {
        if (const std::string* outer = set_in(r.inherited.get(), op)) failing -= fails(op, *outer);
        failing += fails(op, value);
      });
    return failing == 0;
  }

 private:
  bool fails(std::string_view op, const std::string& value) const {
    const auto d = util::read_f64(utf8::trim(value));
    // An unreadable bound becomes 0 for "locc" and 127 for "hicc", the ends of the controller
    // range, so it excludes no default within that range.
    const bool ok = d && std::isfinite(*d);
    if (auto n = controller(op, "locc"); n && !((ok ? *d : 0.0) <= cc_[*n])) return true;
    if (auto n = controller(op, "hicc"); n && !((ok ? *d : 127.0) >= cc_[*n])) return true;
    return false;
  }

  // The conditions that fail among those in force at `level`.
  int64_t failing_in(const Level* level) {
    if (!level) return 0;
    if (const auto it = memo_.find(level); it != memo_.end()) return it->second;
    // The recursion ends at the outermost level, and the memo lets sibling levels share the result
    // for their common outer one.
    int64_t failing = failing_in(level->outer.get());
    for (const char* prefix : {"locc", "hicc"})
      with_prefix(level->opcodes, prefix, [&](const std::string& op, const std::string& value) {
        if (const std::string* outer = set_in(level->outer.get(), op)) failing -= fails(op, *outer);
        failing += fails(op, value);
      });
    memo_.emplace(level, failing);
    return failing;
  }

  // Held by reference and baked into the memo, so the defaults must be complete before the first
  // `held` call and stay unchanged after it.
  const std::array<double, 128>& cc_;
  std::map<const Level*, int64_t> memo_;
};

ArtReport art_report(const format::Articulation& a) {
  ArtReport r{a.id, a.name, a.kind, a.keyswitch, a.for_, a.zones.size(), 0, 0};
  for (const auto& z : a.zones) {
    // These are the most found in a single zone or layer, not totals over the articulation.
    r.layers = std::max<uint64_t>(r.layers, z.layers.size());
    for (const auto& l : z.layers) r.round_robins = std::max<uint64_t>(r.round_robins, l.rr.size());
  }
  return r;
}

}  // namespace

std::string op_class(std::string_view name) {
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
    ++digits;
  // "locc64" becomes "loccN"; a name with no trailing digits, or made of digits alone, is returned
  // as it is.
  if (digits == 0 || digits == name.size()) return std::string(name);
  return std::string(name.substr(0, name.size() - digits)) + "N";
}

std::pair<format::Manifest, Report> convert(const fs::path& path, const Parsed& parsed, std::string_view name) {
  Report report;
  report.sfz = util::lossy_utf8(path);
  report.regions = parsed.regions.size();
  // A negative count becomes 0, since the cast to unsigned would turn it into a huge number.
  for (const auto& [h, n] : parsed.skipped_headers) report.skipped_headers[h] = static_cast<uint64_t>(std::max(n, 0));
  report.notes = parsed.notes;

  // Controller defaults, and the control opcodes that change nothing.
  std::array<double, 128> cc{};
  for (const auto& [op, value] : parsed.control) {
    if (auto n = controller(op, "set_cc")) {
      const auto d = util::read_f64(utf8::trim(value));
      // A controller the text never sets stays at 0, and an unreadable value counts as 0 too.
      cc[*n] = (d && std::isfinite(*d)) ? *d : 0.0;
    }
    const std::string c = op_class(op);
    if (!kUnderstoodControl.contains(c) &&
        std::find(report.ignored_control.begin(), report.ignored_control.end(), c) == report.ignored_control.end())
      report.ignored_control.push_back(c);
  }

  std::vector<R> rs;
  std::set<std::string> missing;
  // Sample details by resolved path, so a file shared by several regions is examined once.
  std::map<fs::path, WavInfo> wavs;
  Resolver resolver;  // each folder listed once however many regions search it
  std::optional<uint8_t> default_switch;
  // The argument is an index into `kSkipReasons`, so the numbers used below must follow the order
  // of that table.
  const auto skip = [&](size_t reason) { ++report.skipped[std::string(kSkipReasons[reason])]; };

  ClassCounts classes;
  ControllerRanges ranges(cc);
  for (const Region& region : parsed.regions) {
    const Region& ops = region;
    // Added to the notes read from the region's opcodes, but not to the root note stored in a
    // sample file.
    const int64_t O = region.key_offset;
    const std::string* sample_value = find(ops, "sample");
    const std::string sample = sample_value ? std::string(utf8::trim(*sample_value)) : std::string();
    if (sample.empty()) {
      skip(0);
      continue;
    }
    // Counted before the remaining checks, so the opcodes of a region skipped further down still
    // appear in the report.
    classes.add(region);
    // In SFZ a leading "*" names a generated sound such as a sine, not a file.
    if (sample.front() == '*') {
      skip(1);
      continue;
    }
    if (!ranges.held(region)) {
      skip(2);
      continue;
    }
    std::string text = sample;
    // Backslash separators are turned into slashes so that the path splits into folders on any
    // platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    text = region.path_prefix + text;
    const auto resolved = resolver.resolve(fs::path(parsed.dir), text);
    if (!resolved) {
      // The set keeps a missing path once, while the skip count rises for each region that uses
      // it.
      missing.insert(text);
      skip(3);
      continue;
    }
    auto wav = wavs.find(*resolved);
    if (wav == wavs.end()) wav = wavs.emplace(*resolved, wav_info(*resolved)).first;
    const WavInfo& info = wav->second;

    // Keys.
    int64_t lokey = 0, hikey = 127;
    if (auto n = note_of(ops, "lokey")) lokey = O + *n;
    if (auto n = note_of(ops, "hikey")) hikey = O + *n;
    const std::string* keycenter = find(ops, "pitch_keycenter");
    double center = static_cast<double>(O + 60);
    if (keycenter) {
      if (util::ascii_lower(utf8::trim(*keycenter)) == "sample")
        center = info.root_note.value_or(60);
      else if (auto n = note(*keycenter))
        center = static_cast<double>(O + *n);
      else
        center = 60.0;
    }
    if (auto n = note_of(ops, "key")) {
      // `key` overrides both range ends, but moves the pitch centre just when the region has no
      // `pitch_keycenter` at all.
      lokey = hikey = O + *n;
      if (!keycenter) center = static_cast<double>(O + *n);
    }
    // Keys partly outside the MIDI range survive and are trimmed: -5 to 3 becomes 0 to 3, while -5
    // to -1 is skipped.
    if (lokey > 127 || hikey < 0 || lokey > hikey) {
      skip(4);
      continue;
    }
    lokey = std::max<int64_t>(lokey, 0);
    hikey = std::min<int64_t>(hikey, 127);

    const auto vel = [&](std::string_view op, double fallback) {
      // Clamped to 1..127 before truncation, so the cast is in range: 0 becomes 1 and 63.9 becomes
      // 63.
      return static_cast<int>(std::trunc(std::clamp(number(ops, op).value_or(fallback), 1.0, 127.0)));
    };
    const int lovel = vel("lovel", 1.0), hivel = vel("hivel", 127.0);
    if (hivel < lovel) {
      skip(5);
      continue;
    }

    R r;
    r.path = *resolved;
    r.lokey = static_cast<uint8_t>(lokey);
    r.hikey = static_cast<uint8_t>(hikey);
    r.lovel = static_cast<uint8_t>(lovel);
    r.hivel = static_cast<uint8_t>(hivel);
    r.center = center;

    const std::string trigger = trimmed_lower(ops, "trigger");
    if (trigger == "release" || trigger == "release_key")
      r.trigger = Trigger::release;
    else if (trigger == "legato")
      r.trigger = Trigger::legato;
    if (trigger == "first") ++report.ignored["trigger=first (played as attack)"];

    // Saturated: a position or range start beyond the 32-bit range keeps its order.
    if (auto s = number(ops, "seq_position")) r.seq = saturate_i32(std::trunc(*s));
    // Kept in thousandths as a whole number: 0.333 becomes 333.
    if (auto s = number(ops, "lorand")) r.rand = saturate_i32(std::round(*s * 1000.0));

    // Volumes are decibels and add up across the levels. Amplitudes are percentages turned into
    // decibels, so 50 adds about -6; the floor of 0.0001 limits each to -80 and keeps zero out of
    // the logarithm.
    double gain = 0.0;
    for (const char* op : {"volume", "global_volume", "master_volume", "group_volume"})
      gain += number(ops, op).value_or(0.0);
    for (const char* op : {"amplitude", "global_amplitude", "master_amplitude", "group_amplitude"})
      if (auto a = number(ops, op)) gain += 20.0 * std::log10(std::max(*a / 100.0, 0.0001));
    r.gain_db = static_cast<float>(gain);

    // Loop.
    const std::string mode = trimmed_lower(ops, "loop_mode");
    const bool has_mode = find(ops, "loop_mode") != nullptr;
    // Without a `loop_mode` opcode, loop points in the sample file are enough to ask for a loop.
    const bool wants_loop =
        mode == "loop_continuous" || mode == "loop_sustain" || (!has_mode && info.loop_points.has_value());
    r.one_shot = mode == "one_shot";
    if (wants_loop) {
      const auto ls = number(ops, "loop_start"), le = number(ops, "loop_end");
      // A negative point or one past 2^53 frames is no loop point at all.
      const auto frame = [](double v) { return v >= 0.0 && v <= kMaxFrame; };
      std::optional<std::pair<double, double>> loop;
      if (ls && le && *ls < *le) {
        // `loop_end` names the last frame played, and the stored end is one past it: 100 to 199
        // becomes 100 and 200.
        if (frame(*ls) && frame(*le)) loop = std::pair(std::trunc(*ls), std::trunc(*le) + 1.0);
      } else if (info.loop_points) {
        // A single loop opcode replaces its side and the sample file supplies the other; the
        // file's end gets no extra frame.
        const double start = ls ? std::trunc(*ls) : static_cast<double>(info.loop_points->first);
        const double end = le ? std::trunc(*le) + 1.0 : static_cast<double>(info.loop_points->second);
        // The limits are checked on the doubles, before the cast to unsigned below, which a
        // negative value would make undefined.
        if ((!ls || frame(*ls)) && (!le || frame(*le)) && start < end) loop = std::pair(start, end);
      }
      if (loop)
        r.loop_frames = std::pair(static_cast<uint64_t>(loop->first), static_cast<uint64_t>(loop->second));
      else
        ++report.ignored["loop_mode without loop points"];
    }

    // The first label that is not blank wins, so a switch label beats the group, master and region
    // labels.
    for (const char* op : {"sw_label", "group_label", "master_label", "region_label"}) {
      const std::string* v = find(ops, op);
      if (v && !utf8::trim(*v).empty()) {
        r.label = std::string(utf8::trim(*v));
        break;
      }
    }
    // The last region to reach this point with a readable `sw_default` decides; skipped regions
    // have no say.
    if (auto n = note_of(ops, "sw_default")) default_switch = clamp_note(O + *n);
    // In cents: a transpose of -1 with a tune of 20 gives -80.
    r.tune = number(ops, "transpose").value_or(0.0) * 100.0 + number(ops, "tune").value_or(0.0);
    r.keytrack = number(ops, "pitch_keytrack").value_or(100.0);
    if (auto n = note_of(ops, "sw_last")) r.switch_ = clamp_note(O + *n);
    if (auto v = number(ops, "offset"); v && *v > 0.0 && *v <= kMaxFrame) r.offset = static_cast<uint64_t>(*v);
    // `end` names the last frame, so one is added to store the position after it. Zero and
    // negative values leave the end unset.
    if (auto v = number(ops, "end"); v && *v > 0.0 && *v <= kMaxFrame) r.end = static_cast<uint64_t>(*v) + 1;
    if (auto v = number(ops, "ampeg_release")) r.release = static_cast<float>(*v);
    rs.push_back(std::move(r));
  }
  classes.into(report);
  report.imported_regions = rs.size();
  for (const auto& m : missing) {
    // The list stops at 20 names; the skip count still covers them all.
    if (report.missing_files.size() == 20) break;
    report.missing_files.push_back(m);
  }

  // Keyswitches, the default first.
  std::vector<uint8_t> notes;
  for (const R& r : rs)
    if (r.switch_) notes.push_back(*r.switch_);
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  std::vector<uint8_t> order = notes;
  if (default_switch) {
    auto it = std::find(order.begin(), order.end(), *default_switch);
    // Moves the default to the front and keeps the rest in order: 24, 25, 26 with default 26
    // becomes 26, 24, 25.
    if (it != order.end()) std::rotate(order.begin(), it, it + 1);
  }
  std::vector<Switch> switches;
  for (const uint8_t k : order) {
    Switch s;
    s.keyswitch = k;
    // The first labelled region of a switch names it, so the order of the regions in the text
    // matters.
    for (const R& r : rs)
      if (r.switch_ == k && !r.label.empty()) {
        s.name = r.label;
        break;
      }
    if (s.name.empty()) s.name = "Keyswitch " + note_name(k);
    s.id = tamblo::library::slugify(s.name);
    if (s.id.empty()) s.id = fmt::format("ks-{}", k);
    // Ids must be unique because release and legato articulations refer to them. Two switches
    // named "Sustain" on notes 24 and 25 get "sustain" and "sustain-25".
    const auto taken = [&](const std::string& id) {
      return std::any_of(switches.begin(), switches.end(), [&](const Switch& o) { return o.id == id; });
    };
    while (taken(s.id)) s.id = fmt::format("{}-{}", s.id, k);
    switches.push_back(std::move(s));
  }
  if (!notes.empty()) {
    std::vector<std::string> names;
    for (const uint8_t k : notes) names.push_back(note_name(k));
    report.notes.push_back(fmt::format("{} keyswitches ({}); regions without sw_last play in every articulation",
                                       notes.size(), fmt::join(names, ", ")));
  } else {
    // With no keyswitch, a single switch without a note collects the regions, as none of them
    // carries one.
    switches.push_back(Switch{"default", std::nullopt, "Default"});
  }

  // Articulations: per keyswitch its attack one, then release and legato ones when there are
  // such regions.
  Counts counts;
  const auto file_text = [](const R& r) { return util::lossy_utf8(r.path); };
  const auto hits_of = [&](const Switch& s, Trigger t) {
    // References into `rs`, so that list must not grow or move from here on.
    std::vector<std::reference_wrapper<const R>> hits;
    for (const R& r : rs)
      if (r.trigger == t && (!r.switch_ || r.switch_ == s.keyswitch)) hits.emplace_back(r);
    return hits;
  };
  std::vector<format::Articulation> mains, extras;
  for (const Switch& s : switches) {
    const auto hits = hits_of(s, Trigger::attack);
    const size_t H = hits.size();
    const size_t M = static_cast<size_t>(std::count_if(hits.begin(), hits.end(), [](const R& r) { return r.one_shot; }));
    format::Articulation a;
    a.id = s.id;
    a.name = s.name;
    // One-shot needs a strict majority: 3 of 5 regions make it "oneshot", while 2 of 4 stay
    // "sustain".
    a.kind = H < 2 * M ? "oneshot" : "sustain";
    // The size of the minority, whose own loop mode is overruled by the articulation's kind.
    const size_t differ = a.kind == "oneshot" ? H - M : M;
    if (differ > 0)
      counts[fmt::format("{}: regions whose loop_mode differs from the articulation ({})", s.id, a.kind)] += differ;
    a.mode = "switch";
    a.keyswitch = s.keyswitch;
    a.zones = build_zones(hits, file_text, counts);
    mains.push_back(std::move(a));
    for (const auto& [t, word] : {std::pair(Trigger::release, "release"), std::pair(Trigger::legato, "legato")}) {
      const auto extra_hits = hits_of(s, t);
      if (extra_hits.empty()) continue;
      format::Articulation e;
      e.id = fmt::format("{}-{}", s.id, word);
      e.name = fmt::format("{} {}", s.name, word);
      e.kind = word;
      e.mode = "switch";
      // Ties the extra articulation to its main one; the filter below and the release lookup by
      // articulation depend on such a link.
      e.for_ = s.id;
      e.zones = build_zones(extra_hits, file_text, counts);
      extras.push_back(std::move(e));
    }
  }
  if (auto it = counts.find("stacked"); it != counts.end())
    report.notes.push_back(fmt::format(
        "{} key/velocity cells had regions that sound together in the SFZ (unison or layered); they became round "
        "robins (one plays per note)",
        it->second));
  for (const auto& [key, n] : counts)
    if (key != "stacked") report.notes.push_back(fmt::format("{} {}", n, key));

  std::vector<format::Articulation> kept;
  std::set<std::string> kept_ids;
  for (auto& a : mains)
    if (!a.zones.empty()) {
      // The id is copied before the move empties the articulation.
      kept_ids.insert(a.id);
      kept.push_back(std::move(a));
    }
  for (auto& e : extras)
    if (!e.zones.empty() && e.for_ && kept_ids.contains(*e.for_)) kept.push_back(std::move(e));

  // Range over the playable articulations.
  int low = 128, high = -1;
  for (const auto& a : kept) {
    if (a.kind != "sustain" && a.kind != "oneshot") continue;
    for (const auto& z : a.zones) {
      // A zone without a key range counts with its root alone.
      low = std::min<int>(low, z.keys ? (*z.keys)[0] : z.root);
      high = std::max<int>(high, z.keys ? (*z.keys)[1] : z.root);
    }
  }
  if (high < 0) low = 0, high = 127;
  const std::array<uint8_t, 2> range{static_cast<uint8_t>(low), static_cast<uint8_t>(std::max(low, high))};

  // The lowest sample pitch of the attack regions.
  double lowest = std::numeric_limits<double>::infinity();
  // The pitch actually recorded: a sample centred on 60 that needs a tune of -100 cents sounds at
  // 61.
  for (const R& r : rs)
    if (r.trigger == Trigger::attack) lowest = std::min(lowest, std::round(r.center - r.tune / 100.0));
  // With no attack region the pitch falls back to 60, which still lets a fretted family find a
  // tuning.
  const double P = std::isfinite(lowest) ? lowest : 60.0;

  // Family and profile from the instrument's name, the file's stem and its folder's name.
  const std::string words = utf8::lower(fmt::format("{} {} {}", name, util::lossy_utf8(path.stem()),
                                                    util::lossy_utf8(path.parent_path().filename())));
  std::string family, profile = "generic";
  // The order decides mixed names: "bass guitar" is a bass because this test comes first. The
  // excluded words contain "bass" but name orchestral instruments, which should not get strings
  // and frets. Matching is by substring, not whole words.
  if (contains(words, "bass") && !contains(words, "bassoon") && !contains(words, "contrabass") &&
      !contains(words, "double bass") && !contains(words, "doublebass"))
    family = "bass", profile = "fretted";
  else if (contains(words, "guitar"))
    family = "guitar", profile = "fretted";
  else if (contains(words, "piano") || contains(words, "rhodes") || contains(words, "epiano") || contains(words, "keys"))
    family = "piano", profile = "keys";
  else if (contains(words, "organ"))
    family = "organ", profile = "organ";

  std::optional<format::Fretted> fretted;
  if (profile == "fretted") {
    for (const StringRow& row : string_rows(family))
      if (P >= row.lowest) {
        format::Fretted f;
        f.strings = row.strings;
        // Frets needed for the highest key on the highest string. On a guitar, a top key of 88
        // needs 88 - 64 = 24; a top key of 80 needs 16 and is raised to 21. More than 24 is cut to
        // 24.
        const int n = std::max(0, static_cast<int>(range[1]) - static_cast<int>(row.strings.back().open));
        f.frets = n < row.min_frets ? row.min_frets : static_cast<uint8_t>(std::min(n, 24));
        fretted = std::move(f);
        break;
      }
    // The profile falls back to generic but the family stays, so the instrument is still listed as
    // a bass or guitar.
    if (!fretted) {
      profile = "generic";
      report.notes.push_back(fmt::format("{} goes below a standard tuning (lowest sample {}): plays as generic, not on strings",
                                         family, note_name(static_cast<int>(std::clamp(P, 0.0, 127.0)))));
    }
  }

  format::Manifest m;
  m.format = 1;
  m.name = std::string(name);
  m.profile = profile;
  m.family = family;
  m.tags = {"sfz"};
  m.outputs = {"main"};
  m.range = range;
  m.level_db = 0.0f;
  m.fretted = fretted;
  m.articulations = std::move(kept);

  std::vector<float> releases;
  for (const R& r : rs)
    if (r.trigger == Trigger::attack && r.release && std::isfinite(*r.release)) releases.push_back(*r.release);
  if (!releases.empty()) {
    std::sort(releases.begin(), releases.end());
    // The middle value, or the upper of the two middle ones, so a few extreme regions do not set
    // the release. Seconds of 0.2, 0.4 and 0.9 give 400 ms, and the clamp matches the range of the
    // device's `release_ms` row.
    const double median = releases[releases.size() / 2];
    m.play["release_ms"] = std::round(std::clamp(median * 1000.0, 5.0, 2000.0));
  }
  if (std::any_of(m.articulations.begin(), m.articulations.end(),
                  [](const format::Articulation& a) { return a.kind == "release"; }))
    m.play["release_noise"] = 1.0;
  // The device row has legato on by default; this makes an imported fretted instrument pluck every
  // note until the player turns it on.
  if (profile == "fretted") m.play["legato"] = 0.0;
  m.made = {{"sfz", util::lossy_utf8(path)}, {"tool", "sfz import"}};
  // Runs before the report copies the range and articulations, so the report describes the
  // manifest as it is returned.
  m.normalise();

  report.profile = profile;
  report.family = family;
  report.range = m.range;
  for (const auto& a : m.articulations) report.articulations.push_back(art_report(a));
  const auto files = format::sample_files(m.articulations);
  // The set counts a sample once however many zones use it.
  report.files = std::set<std::string>(files.begin(), files.end()).size();
  return {std::move(m), std::move(report)};
}

}  // namespace dsp::sampled::sfz
