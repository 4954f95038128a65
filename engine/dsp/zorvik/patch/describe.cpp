// The lines of the Zorvik patch description.
#include "engine/dsp/zorvik/patch/describe.h"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/rows.h"

namespace dsp::zorvik::patch {

namespace {

// The map's value of a row by name; every name used here is a row of the table.
struct Reader {
  // Held by reference, so the map must outlive the reader.
  const ParamMap& params;
  size_t row(std::string_view name) const {
    const auto r = index(name);
    // kRowCount is the first number past the table, so a name that is no row stops the process
    // instead of reading some other row.
    if (!r) row_out_of_range(kRowCount);
    return *r;
  }
  double operator()(std::string_view name) const { return value(params, row(name)); }
  double at(size_t r) const { return value(params, r); }
  // The value name at index max(round(value), 0); "?" past the list.
  std::string name_of(size_t r) const { return std::string(enum_text(r, value(params, r)).value_or("?")); }
  std::string name_of(std::string_view name) const { return name_of(row(name)); }
};

// The number formats of the lines: fixed decimals round ties to even from the binary value.
std::string f2(double v) { return fmt::format("{:.2f}", v); }
// The plus flag prints a sign on positive numbers too, so an offset or depth reads as a change:
// 0.5 gives "+0.50".
std::string s2(double v) { return fmt::format("{:+.2f}", v); }
std::string s0(double v) { return fmt::format("{:+.0f}", v); }
std::string s(double v) { return fmt::format("{:+}", v); }
std::string n(double v) { return fmt::format("{}", v); }
// From 1000 ms up the time is shown in seconds: 250 gives "250 ms" and 1500 gives "1.50 s".
std::string time_text(double ms) { return ms < 1000.0 ? fmt::format("{:.0f} ms", ms) : fmt::format("{:.2f} s", ms / 1000.0); }

// Row names are built from `i`, such as "osc2_wave" for 2, so `i` must be a number whose rows
// exist or Reader::row stops the process.
std::string oscillator(const Reader& r, int i) {
  const std::string o = fmt::format("osc{}_", i);
  std::string line = fmt::format("osc{} {} {}'", i, r.name_of(o + "wave"), r.name_of(o + "octave"));
  // The shape is printed only for wave index 3 and above; zero tuning offsets below are left out
  // in the same way.
  if (r(o + "wave") >= 3) line += " shape " + f2(r(o + "shape"));
  if (const double semi = r(o + "semi"); semi != 0) line += " " + s(semi) + " st";
  if (const double fine = r(o + "fine"); fine != 0) line += " " + s0(fine) + " ct";
  if (i == 2 && r("osc2_sync") > 0.5) line += ", hard-synced to osc1";
  if (i == 3) {
    if (r("osc3_lfo") > 0.5) line += ", low range (modulator)";
    // This switch is mentioned when it is off, unlike the others in this line, which are mentioned
    // when on.
    if (r("osc3_keytrack") < 0.5) line += ", keyboard off";
  }
  return line + ", level " + f2(r(fmt::format("mix_osc{}", i)));
}

std::string filter(const Reader& r) {
  // Both values are read once, since each decides a wording as well as a number. A cutoff of 2500
  // prints as "2.50 kHz". The self-oscillating remark tests the unrounded resonance, so 0.886
  // prints as 0.89 without it.
  const double cutoff = r("cutoff"), res = r("resonance");
  const std::string hz = cutoff >= 1000.0 ? f2(cutoff / 1000.0) + " kHz" : fmt::format("{:.0f} Hz", cutoff);
  return fmt::format("ladder {} dB, cutoff {}, resonance {}{}, drive {}, keytrack {}, envelope {}{}", r.name_of("slope"),
                     hz, f2(res), res >= 0.89 ? " (self-oscillating)" : "", f2(r("drive")), r.name_of("keytrack"),
                     s2(r("env_amount")), r("bass_comp") > 0.5 ? ", bass kept" : "");
}

// Rows first .. first+5: attack, decay, sustain, release, loop, velocity.
std::string envelope(const Reader& r, size_t first) {
  // The rows are read by position from `first`, so the six must stay adjacent and in this order in
  // the table.
  std::string line = fmt::format("A {} D {} S {} R {}", time_text(r.at(first)), time_text(r.at(first + 1)),
                                 f2(r.at(first + 2)), time_text(r.at(first + 3)));
  if (r.at(first + 4) > 0.5) line += ", looping";
  if (const double vel = r.at(first + 5); vel > 0) line += ", velocity " + f2(vel);
  return line;
}

// Half away from zero, as the value names read their index.
long rounded(double v) { return std::lround(v); }

}  // namespace

// Values are read through Reader, so a row missing from `params` is described at its default.
// `preset` is only repeated in the result, not compared with the map.
nlohmann::json describe(const ParamMap& params, const std::optional<std::string>& preset) {
  const Reader r{params};
  // nlohmann::json keeps object keys sorted by name, so the order of assignments below does not
  // set the order in the output.
  nlohmann::json out = nlohmann::json::object();
  out["instrument"] = "Zorvik";
  out["preset"] = preset ? nlohmann::json(*preset) : nlohmann::json(nullptr);

  // In duo voicing the note priority and envelope trigger are left out of the text.
  out["voicing"] = r("voicing") > 0.5 ? std::string("duo (two notes: low on osc1/osc3/sub, high on osc2)")
                                      : fmt::format("mono, {} note priority, envelopes {}", r.name_of("priority"),
                                                    r.name_of("env_trigger"));
  const double glide = r("glide_ms");
  out["glide"] = glide > 0 ? fmt::format("{} {}, {}", time_text(glide), r.name_of("glide_curve"), r.name_of("glide_mode"))
                           : std::string("off");

  nlohmann::json oscs = nlohmann::json::array();
  for (int i = 1; i <= 3; ++i) oscs.push_back(oscillator(r, i));
  out["oscillators"] = std::move(oscs);

  // Sources at level zero are skipped; with all of them at zero the key still holds an empty
  // array.
  nlohmann::json mixer = nlohmann::json::array();
  if (const double sub = r("mix_sub"); sub > 0)
    mixer.push_back(fmt::format("sub {} oct {} {}", r.name_of("sub_octave"), r.name_of("sub_wave"), f2(sub)));
  if (const double noise = r("mix_noise"); noise > 0)
    mixer.push_back(fmt::format("{} noise {}", r.name_of("noise_type"), f2(noise)));
  if (const double fb = r("feedback"); fb > 0) mixer.push_back("feedback (overdrive loop) " + f2(fb));
  out["mixer"] = std::move(mixer);

  out["filter"] = filter(r);
  // Only the attack row is looked up by name; envelope() finds the other five by counting on from
  // it.
  out["filter_env"] = envelope(r, r.row("fenv_attack_ms"));
  out["amp_env"] = envelope(r, r.row("aenv_attack_ms"));

  nlohmann::json mods = nlohmann::json::array();
  // Filled by the modulation loop and read by the LFO loop further down, so the modulation rows
  // must be handled first.
  bool lfo_used[2] = {false, false};
  for (size_t m = 0; m < 6; ++m) {
    // Each route takes four rows, so the last one, m = 5, starts at 67 + 20 = 87 and ends with its
    // wheel row at 90.
    const size_t row = kModRow0 + 4 * m;
    const double src = r.at(row), dst = r.at(row + 1), amount = r.at(row + 2);
    // A route counts only with a source, a destination and a nonzero amount; negative amounts
    // pass. A skipped route does not mark its LFO as used either.
    if (!(src > 0 && dst > 0 && amount != 0)) continue;
    const long d = rounded(dst), sr = rounded(src);
    // The amount is scaled by destination: for 1 and 2 an amount of -0.5 gives "-12.00 st", for 3
    // an amount of 0.5 gives "+2.50 oct". Other destinations show the amount unscaled.
    std::string depth = d == 1 || d == 2 ? s2(amount * 24) + " st" : d == 3 ? s2(amount * 5) + " oct" : s2(amount);
    std::string line = fmt::format("{} -> {} {}", r.name_of(row), r.name_of(row + 1), depth);
    if (r.at(row + 3) > 0.5) line += " x mod wheel";
    mods.push_back(std::move(line));
    // Sources 1 and 2 are LFO 1 and LFO 2, hence the shift by one to the array index.
    if (sr == 1 || sr == 2) lfo_used[sr - 1] = true;
  }
  out["mods"] = std::move(mods);

  nlohmann::json lfos = nlohmann::json::array();
  for (int i = 1; i <= 2; ++i) {
    // An LFO that drives no active route is left out, whatever its own settings are.
    if (!lfo_used[i - 1]) continue;
    const std::string l = fmt::format("lfo{}_", i);
    // A sync value above zero replaces the rate in Hz with the name of the sync choice.
    const std::string rate = r(l + "sync") > 0 ? r.name_of(l + "sync") : f2(r(l + "rate")) + " Hz";
    lfos.push_back(fmt::format("lfo{} {} {}{}", i, r.name_of(l + "shape"), rate,
                               r(l + "retrig") > 0.5 ? ", restarts per note" : ""));
  }
  out["lfos"] = std::move(lfos);

  nlohmann::json output = nlohmann::json::array();
  if (const double drive = r("out_drive"); drive > 0) output.push_back("output drive " + f2(drive));
  if (r("delay_on") > 0.5) {
    // As with the LFOs, a sync choice takes the place of the free time.
    const std::string t = r("delay_sync") > 0 ? r.name_of("delay_sync") : time_text(r("delay_ms"));
    output.push_back(fmt::format("tape delay {} feedback {} mix {}", t, f2(r("delay_feedback")), f2(r("delay_mix"))));
  }
  if (r("spring_on") > 0.5)
    output.push_back(fmt::format("spring decay {} mix {}", f2(r("spring_decay")), f2(r("spring_mix"))));
  out["output"] = std::move(output);

  // These two stay plain numbers, without unit or rounding.
  out["level_db"] = r("level_db");
  out["age"] = r("age");

  // The "arp" and "seq" keys are missing when switched off, so a reader must test for them,
  // whereas "glide" is always present and says "off".
  if (r("arp_on") > 0.5) {
    const double swing = r("arp_swing");
    out["arp"] = fmt::format("{} {} oct, {} gate {}{}{}", r.name_of("arp_mode"), n(r("arp_octaves")),
                             r.name_of("arp_rate"), f2(r("arp_gate")), swing > 0 ? " swing " + f2(swing) : "",
                             r("arp_latch") > 0.5 ? ", latched" : "");
  }
  if (r("seq_on") > 0.5)
    out["seq"] = fmt::format("{} steps of {}, gate {}: {}", n(r("seq_length")), r.name_of("seq_rate"),
                             f2(r("seq_gate")), pattern_text(params));

  nlohmann::json changed = nlohmann::json::object();
  // sparse() skips names that are no row and values within 1e-9 of the default, so a patch at its
  // defaults gives an empty object.
  for (const auto& [name, v] : sparse(params)) changed[name] = v;
  out["changed"] = std::move(changed);
  return out;
}

}  // namespace dsp::zorvik::patch
