// The Ondril patch description: the summary lines in a fixed order, the modulation records and
// the count of free slots.
#include "engine/dsp/ondril/patch_describe.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_lines.h"
#include "engine/dsp/ondril/patch_reader.h"
#include "engine/dsp/ondril/patch_text.h"

namespace dsp::ondril::patch {

namespace {

// A stored value truncated to a whole number within 0..hi (not-a-number gives 0), for values
// that pick a name or count rows.
uint32_t truncated(double v, uint32_t hi) {
  // Both comparisons are false for not-a-number, which ends at 0, and the cast is reached only for
  // values between 0 and hi, where it is defined. With hi = 2, 1.9 gives 1, 7.0 gives 2 and -3.0
  // gives 0.
  const double t = std::trunc(v);
  return t >= double(hi) ? hi : t > 0.0 ? uint32_t(t) : 0;
}

// A truncated whole number as text ("12"), for counts that are only printed.
std::string truncated_text(double v) { return number(std::trunc(v) + 0.0); }

// A stored value with its sign, + for positive ("+7.5", "-1").
std::string signed_text(double v) { return (v > 0.0 ? "+" : "") + number(v); }

// Builds the summary's first line. Voices, glide and pitch appear only when they matter, while
// mode and level are printed regardless.
std::string instrument_line(const Reader& p, std::optional<std::string_view> preset) {
  std::string line;
  if (preset) line += fmt::format("\"{}\": ", *preset);
  // The mode is read as a number because it both picks the name and decides whether voices are
  // printed; the cap at 2 keeps the index within the first three names.
  const uint32_t mode = truncated(p.v("mode"), 2);
  line += value_names(p.row("mode"))[mode];
  if (mode == 0) line += fmt::format(" {} voices", truncated_text(p.v("voices")));
  if (p.v("glide_ms") > 0.0)
    line += fmt::format(", glide {}{}", p.t("glide_ms"), p.v("glide_legato") > 0.5 ? " (legato only)" : "");
  line += fmt::format(", level {}", p.t("level_db"));
  if (p.v("pitch") != 0.0) line += fmt::format(", pitch {}", p.t("pitch"));
  return line;
}

// Describes oscillator n, counted from 1. `describe` calls it only for oscillators that are on, so
// the line itself doesn't mention the switch.
std::string osc_line(const Reader& p, int n) {
  // Builds the full parameter name: n = 2 and "pos" give "osc2_pos". A field name here must match
  // the parameter table's spelling.
  auto f = [n](std::string_view field) { return fmt::format("osc{}_{}", n, field); };
  std::string line = fmt::format("osc{}: {} pos {}", n, p.t(f("table")), p.r(f("pos")));
  // Octave, semitone and fine offsets are left out at exactly zero, so an untuned oscillator gives
  // a shorter line.
  if (double v = p.v(f("octave")); v != 0.0) line += fmt::format(", {} oct", signed_text(v));
  if (double v = p.v(f("semi")); v != 0.0) line += fmt::format(", {} st", signed_text(v));
  if (double v = p.v(f("fine")); v != 0.0) line += fmt::format(", {} ct", signed_text(v));
  if (p.v(f("unison")) > 1.0)
    line += fmt::format(", unison {} detune {} blend {} width {}", truncated_text(p.v(f("unison"))), p.r(f("detune")),
                        p.r(f("blend")), p.r(f("width")));
  if (p.v(f("warp")) > 0.0) {
    const std::string warp = p.t(f("warp"));
    line += fmt::format(", warp {} {}", warp, p.r(f("warp_amt")));
    // The test is on the displayed value name, so renaming "fm" or "ring" in the parameter table
    // without changing this line would silently drop the warp source from the summary.
    if (warp == "fm" || warp == "ring") line += fmt::format(" from {}", p.t(f("warp_src")));
  }
  line += fmt::format(", level {}", p.r(f("level")));
  if (p.v(f("pan")) != 0.0) line += fmt::format(", pan {}", p.r(f("pan")));
  if (p.v(f("phase_rand")) < 0.5) line += ", fixed phase";
  line += fmt::format(" -> {}", p.t(f("route")));
  return line;
}

std::string filter_line(const Reader& p, int n) {
  auto f = [n](std::string_view field) { return fmt::format("filter{}_{}", n, field); };
  const std::string type = p.t(f("type"));
  std::string line = fmt::format("filter{}: {} {} res {}", n, type, p.t(f("cutoff")), p.r(f("res")));
  if (p.v(f("drive")) > 0.0) line += fmt::format(" drive {}", p.r(f("drive")));
  if (p.v(f("keytrack")) != 0.0) line += fmt::format(" keytrack {}", p.r(f("keytrack")));
  // For comb and formant the morph is printed even at 0; for the other types a zero morph is left
  // out.
  if (type == "comb" || type == "formant" || p.v(f("morph")) != 0.0) line += fmt::format(" morph {}", p.r(f("morph")));
  if (p.v(f("mix")) < 1.0) line += fmt::format(" mix {}", p.r(f("mix")));
  return line;
}

// Describes LFO n, counted from 1. A sync value above 0 takes the place of the free rate, so only
// one of the two is printed.
std::string lfo_line(const Reader& p, int n) {
  auto f = [n](std::string_view field) { return fmt::format("lfo{}_{}", n, field); };
  const std::string shape = p.t(f("shape"));
  std::string line = fmt::format("lfo{}: {} {}{}{}", n, shape, p.v(f("sync")) > 0.0 ? p.t(f("sync")) : p.t(f("rate")),
                                 p.v(f("retrig")) > 0.5 ? "" : " free", p.v(f("poly")) > 0.5 ? " per-voice" : "");
  if (p.v(f("fade_ms")) > 0.0) line += fmt::format(" fade-in {}", p.t(f("fade_ms")));
  // `step_values` counts LFOs from 0, hence n - 1: lfo1 reads the steps of index 0.
  if (shape == "steps") line += fmt::format(" [{}]", step_values(p.map, uint32_t(n - 1)));
  return line;
}

template <class Items>
std::string joined(const Items& items, std::string_view sep) {
  // fmt::join only makes a view over the items; formatting it gives a string that owns its text.
  return fmt::format("{}", fmt::join(items, sep));
}

}  // namespace

// Reads the active modulation rows once and uses them for three things: choosing which envelopes
// and LFOs to show, writing the mods and macros lines, and filling the records. The order of the
// push_back calls is the order of the summary lines.
nlohmann::json describe(const ParamMap& map, std::optional<std::string_view> preset) {
  const Reader p{map};
  const ModRows mods = mod_rows(map);
  // A source that appears only as a slot's via counts as used too; otherwise an envelope or LFO
  // that merely scales another modulation would be missing from the summary.
  auto used = [&](uint32_t source) {
    return std::any_of(mods.begin(), mods.end(), [&](const ModRow& m) { return m.source == source || m.via == source; });
  };

  std::vector<std::string> lines;
  lines.push_back(instrument_line(p, preset));
  for (int n = 1; n <= 3; ++n)
    if (p.v(fmt::format("osc{}_on", n)) > 0.5) lines.push_back(osc_line(p, n));
  if (p.v("sub_on") > 0.5)
    lines.push_back(fmt::format("sub: {} {} oct, level {} -> {}", p.t("sub_shape"), number(p.v("sub_octave")),
                                p.r("sub_level"), p.t("sub_route")));
  if (p.v("noise_on") > 0.5)
    lines.push_back(fmt::format("noise: {} level {} color {} -> {}", p.t("noise_type"), p.r("noise_level"),
                                p.r("noise_color"), p.t("noise_route")));
  const bool f1 = p.v("filter1_on") > 0.5, f2 = p.v("filter2_on") > 0.5;
  if (f1) lines.push_back(filter_line(p, 1));
  if (f2) lines.push_back(filter_line(p, 2));
  // Routing and balance describe how two filters share the signal, so they are printed only when
  // both are on.
  if (f1 && f2) lines.push_back(fmt::format("filters: {}, balance {}", p.t("routing"), p.r("filter_balance")));
  lines.push_back(fmt::format("env1 (amp): {}, velocity->level {}", env_text(map, 0), p.r("velocity_amp")));
  // Starts at 1 because env1 has its own line above, used or not. For e = 3 the test is on source
  // 4 and the line is named env4.
  for (uint32_t e = 1; e < 4; ++e)
    if (used(1 + e)) lines.push_back(fmt::format("env{}: {}", e + 1, env_text(map, e)));  // env2 is source 2
  for (int n = 1; n <= 4; ++n)
    if (used(uint32_t(4 + n))) lines.push_back(lfo_line(p, n));  // lfo1 is source 5
  // Made as an array up front so that a patch without modulation answers [] and not null.
  nlohmann::json records = nlohmann::json::array();
  if (!mods.empty()) {
    std::vector<std::string> items;
    for (const ModRow& m : mods) {
      items.push_back(mod_line(m));
      records.push_back(mod_record(m));
    }
    lines.push_back("mods: " + joined(items, "; "));
  }
  if (const auto macros = macro_lines(map, mods); !macros.empty()) lines.push_back("macros: " + joined(macros, ", "));
  const auto fx = fx_lines(map);
  lines.push_back("fx: " + (fx.empty() ? std::string("none") : joined(fx, " > ")));

  nlohmann::json out = nlohmann::json::object();
  // The subtraction is unsigned and relies on `mod_rows` giving at most one row per slot: 5 active
  // rows leave kModSlots - 5.
  out["free_mod_slots"] = kModSlots - mods.size();
  out["mods"] = std::move(records);
  out["preset"] = preset ? nlohmann::json(std::string(*preset)) : nlohmann::json(nullptr);
  out["summary"] = joined(lines, "\n");
  return out;
}

}  // namespace dsp::ondril::patch
