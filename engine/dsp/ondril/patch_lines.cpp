// Modulation, macro, rack and step-value lines of an Ondril patch description.
#include "engine/dsp/ondril/patch_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/dsp/ondril/patch_reader.h"
#include "engine/dsp/ondril/patch_text.h"

namespace dsp::ondril::patch {

namespace {

// Writes one effect's part of the fx line. The case numbers are unit indices as `fx_order` gives
// them and as FX_START is indexed, so a reordered unit list needs these cases reordered with it.
std::string unit_line(const Reader& p, uint32_t unit) {
  switch (unit) {
    case 0: return fmt::format("dist {} {} mix {}", p.t("fx_dist_type"), p.t("fx_dist_drive_db"), p.t("fx_dist_mix"));
    case 1: return fmt::format("filter {} {} res {}", p.t("fx_filter_type"), p.t("fx_filter_cutoff"), p.t("fx_filter_res"));
    case 2:
      return fmt::format("chorus {} depth {} mix {}", p.t("fx_chorus_rate_hz"), p.t("fx_chorus_depth_ms"),
                         p.t("fx_chorus_mix"));
    case 3: return fmt::format("phaser {} mix {}", p.t("fx_phaser_rate_hz"), p.t("fx_phaser_mix"));
    case 4:
      return fmt::format("flanger {} fb {} mix {}", p.t("fx_flanger_rate_hz"), p.t("fx_flanger_feedback"),
                         p.t("fx_flanger_mix"));
    case 5:
      return fmt::format("eq low {} @ {}, mid {} @ {}, high {} @ {}", p.t("fx_eq_low_db"), p.t("fx_eq_low_hz"),
                         p.t("fx_eq_mid_db"), p.t("fx_eq_mid_hz"), p.t("fx_eq_high_db"), p.t("fx_eq_high_hz"));
    case 6:
      // The mode switch selects which settings are printed: amount and mix for multiband,
      // threshold and ratio otherwise.
      if (p.v("fx_comp_mode") > 0.5)
        return fmt::format("multiband comp amount {} mix {}", p.t("fx_comp_amount"), p.t("fx_comp_mix"));
      return fmt::format("comp {} {}:1", p.t("fx_comp_threshold_db"), p.t("fx_comp_ratio"));
    case 7:
      // A sync value above 0 is printed in place of the time in milliseconds, as `lfo_line` does
      // for its rate.
      return fmt::format("delay {} fb {}{} mix {}", p.v("fx_delay_sync") > 0.0 ? p.t("fx_delay_sync") : p.t("fx_delay_time_ms"),
                         p.t("fx_delay_feedback"), p.v("fx_delay_ping_pong") > 0.5 ? " ping-pong" : "",
                         p.t("fx_delay_mix"));
    case 8: return fmt::format("reverb size {} mix {}", p.t("fx_reverb_size"), p.t("fx_reverb_mix"));
    case 9:
      return fmt::format("shimmer decay {} amount {} mix {}", p.t("fx_shimmer_decay_s"), p.t("fx_shimmer_amount"),
                         p.t("fx_shimmer_mix"));
    case 10: return fmt::format("dimension {} mix {}", p.t("fx_dimension_amount"), p.t("fx_dimension_mix"));
    case 11:
      return fmt::format("shifter {} {} mix {}", p.t("fx_shifter_mode"), p.t("fx_shifter_hz"), p.t("fx_shifter_mix"));
    case 12:
      return fmt::format("resonator {} {} mix {}", p.t("fx_resonator_chord"), p.t("fx_resonator_tune"),
                         p.t("fx_resonator_mix"));
    case 13: return fmt::format("gate {} {} depth {}", p.t("fx_gate_rate"), p.t("fx_gate_pattern"), p.t("fx_gate_depth"));
    case 14: return fmt::format("tape stop {}", p.t("fx_tape_stop"));
    case 15: return fmt::format("wah {} {} mix {}", p.t("fx_wah_type"), p.t("fx_wah_low_hz"), p.t("fx_wah_mix"));
    case 16: return fmt::format("pump {} {} depth {}", p.t("fx_pump_rate"), p.t("fx_pump_shape"), p.t("fx_pump_depth"));
    default: std::abort();  // fx_order answers the 17 unit indices only
  }
}

}  // namespace

std::string_view source_name(uint32_t source) noexcept {
  // An index past the list gives entry 0's name, so a damaged source value can't read out of
  // bounds.
  return source < MOD_SOURCES.size() ? MOD_SOURCES[source] : MOD_SOURCES[0];
}

// Writes source, destination, depth and an optional via. `m.dest` indexes PARAMS without a check,
// so the row must come with a valid destination, as those from `mod_rows` are expected to.
std::string mod_line(const ModRow& m) {
  std::string line = fmt::format("{} -> {} {}", source_name(m.source), PARAMS[m.dest].name, depth_text(m.dest, m.amount));
  if (m.via != 0) line += fmt::format(" via {}", source_name(m.via));
  return line;
}

nlohmann::json mod_record(const ModRow& m) {
  nlohmann::json r = nlohmann::json::object();
  const double amount = round_display(m.amount);
  // JSON has no infinity or not-a-number, so such an amount becomes null explicitly.
  r["amount"] = std::isfinite(amount) ? nlohmann::json(amount) : nlohmann::json(nullptr);
  r["from"] = source_name(m.source);
  // Slots count from 0 in the row and from 1 in the record, matching the number `set_mod` answers.
  r["slot"] = m.slot + 1;
  r["to"] = PARAMS[m.dest].name;
  if (m.via != 0) r["via"] = source_name(m.via);
  return r;
}

// One item for each macro that some active slot uses as source or via, in macro order; unused
// macros are skipped, and with none in use the list is empty and `describe` leaves the line out.
std::vector<std::string> macro_lines(const ParamMap& map, const ModRows& rows) {
  std::vector<std::string> out;
  for (uint32_t n = 0; n < 4; ++n) {
    // The four macros are sources 15 to 18: n = 2 is macro3, source 17.
    const uint32_t source = 15 + n;
    const bool used = std::any_of(rows.begin(), rows.end(), [&](const ModRow& m) { return m.source == source || m.via == source; });
    if (!used) continue;
    // The lookup is dereferenced unchecked, so macro1 to macro4 must exist in the parameter table.
    const uint32_t knob = *index(fmt::format("macro{}", n + 1));
    out.push_back(fmt::format("macro{} = {} ({})", n + 1, rounded(value(map, knob)), macro_label(map, n)));
  }
  return out;
}

// Walks the units in rack order and keeps those whose first row, the on switch, is above 0.5. The
// result therefore reads in the order of the chain, and is empty when no effect is on.
std::vector<std::string> fx_lines(const ParamMap& map) {
  const Reader p{map};
  std::vector<std::string> out;
  for (uint32_t unit : fx_order(map))
    if (value(map, kFxRow + FX_START[unit]) > 0.5) out.push_back(unit_line(p, unit));
  return out;
}

std::string step_values(const ParamMap& map, uint32_t lfo) {
  // The index counts from 0; `lfo_line` passes n - 1 for n from 1 to 4. Anything larger would read
  // rows beyond the last LFO.
  if (lfo > 3) std::abort();
  // Each LFO owns kLfoRows consecutive rows, so index 2 starts at kLfoRow + 2 * kLfoRows.
  const uint32_t base = kLfoRow + kLfoRows * lfo;
  const uint32_t steps_row = base + 8, first_step = base + 9;  // lfoN_steps, lfoN_s1 .. lfoN_s16
  // A stored count outside 0..16 (a hand-edited patch) still reads only the LFO's own rows.
  const double stored = std::trunc(value(map, steps_row));
  // The range is settled before the cast: a stored 20 gives 16, 5.9 gives 5, and a negative or
  // not-a-number count gives 0.
  const uint32_t count = stored >= 16.0 ? 16 : stored > 0.0 ? uint32_t(stored) : 0;
  std::string out;
  for (uint32_t k = 0; k < count; ++k) {
    // The space goes before each step but the first, so none trails; a count of 0 gives empty
    // text, which `lfo_line` shows as [].
    if (k > 0) out += ' ';
    out += rounded(value(map, first_step + k));
  }
  return out;
}

}  // namespace dsp::ondril::patch
