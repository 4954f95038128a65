// The EQ's 244 parameter rows. The band names ("b1_on" .. "b24_bypass") and the per-band help
// texts are made once, on first use, so that nothing on the audio thread ever builds a name.
#include <string>

#include "engine/dsp/eq/band.h"

namespace dsp::eq {

namespace {

// In Hz, by band index. The first seven equal the fallback frequencies that layout.cpp uses for
// the older bells, cuts and shelves.
constexpr double kDefaultFreq[kBands] = {300,  1000, 3500, 80,   120,   8000,  18000, 200,
                                         500,  2000, 5000, 12000, 60,   150,   400,   800,
                                         1500, 2500, 4500, 6500, 10000, 15000, 40,    100};

struct FieldRow {
  std::string_view suffix, unit, help;
  double min, max, def;
};

// Indexed by the field constants, so the order matters. The empty help of "on" and the 0 default
// of "freq" are placeholders that `Table` replaces for each band.
constexpr FieldRow kFieldRows[kFields] = {
    {"on", "bool", "", 0, 1, 0},  // help is per band
    {"type", "enum", "0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5 notch, 6 band-pass, 7 tilt", 0, 7,
     0},
    {"freq", "Hz", "frequency", 10, 30000, 0},  // default is per band
    {"gain", "dB", "gain (bell, shelves, tilt)", -30, 30, 0},
    {"q", "Q", "width / resonance", 0.05, 40, 1},
    {"slope", "dB/oct", "cut steepness: 6, 12, 18, 24, 36, 48, 72 or 96", 6, 96, 12},
    {"place", "enum", "0 stereo, 1 left, 2 right, 3 mid, 4 side", 0, 4, 0},
    {"dyn_thresh", "dB", "dynamic: level inside this band where its gain starts to move", -90, 0, -30},
    {"dyn_range", "dB",
     "dynamic: most the gain moves above the threshold. Negative compresses, positive expands, 0 = static band", -30,
     30, 0},
    {"bypass", "bool", "keep the band's settings but take it out of the signal", 0, 1, 0},
};

// `names` and `on_help` hold the generated text and live as long as the rows made from it. Each
// array has its full size from the start, so filling later entries never moves earlier strings.
struct Table {
  std::array<std::string, kBands * kFields> names;
  std::array<std::string, kBands> on_help;
  std::array<ParamSpec, kRows> rows;

  Table() {
    rows[0] = {"output_db", "dB", "output trim", -24, 24, 0};
    rows[1] = {"auto_gain", "bool", "compensate the loudness change the curve causes", 0, 1, 0};
    rows[2] = {"scale", "", "scales every band's gain and dynamic range: 0 = flat, 1 = as set, 2 = doubled", 0, 2, 1};
    rows[kSoloBandRow] = count_row("solo_band", "band", "listen to only what band N affects; 0 = off", 0, 24, 0);
    for (int b = 0; b < kBands; ++b) {
      const std::string n = std::to_string(b + 1);
      on_help[b] = "band " + n + " on/off";
      for (int f = 0; f < kFields; ++f) {
        const FieldRow& fr = kFieldRows[f];
        // The string is finished in its final slot before the row is made from it; a temporary
        // would be gone after this pass.
        std::string& name = names[b * kFields + f];
        name = "b" + n + "_" + std::string(fr.suffix);
        ParamSpec& row = rows[kGlobalRows + b * kFields + f];
        row = {name, fr.unit, fr.help, fr.min, fr.max, fr.def};
        if (f == field::on) row.help = on_help[b];
        if (f == field::freq) row.def = kDefaultFreq[b];
      }
    }
  }
};

// The function-local static is built in place by the first caller, and the language makes
// concurrent first calls wait for it.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

std::span<const ParamSpec> rows() { return table().rows; }

// Rows lie band after band behind the global ones: with 4 global rows and 10 fields, b2_gain (band
// 1, field 3) is row 4 + 10 + 3 = 17. Out-of-range indices answer null, which callers must check.
const ParamSpec* band_row(int band, int f) {
  if (band < 0 || band >= kBands || f < 0 || f >= kFields) return nullptr;
  return &table().rows[size_t(kGlobalRows + band * kFields + f)];
}

}  // namespace dsp::eq
