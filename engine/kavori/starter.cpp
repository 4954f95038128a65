// The starter rigs of the voicings, the factory list, and the rig made from a NAM capture.
#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/prior.h"
#include "engine/kavori/rig.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/kavori/excite/loudness.h"
#include "engine/kavori/excite/phrase.h"
#include "engine/kavori/rig/cost.h"
#include "engine/kavori/rig/learned_rt.h"
#include "engine/kavori/rig/render.h"

namespace kavori {
namespace {

// The settings a voicing's starter rig gets.
struct StarterRow {
  Instrument::Kind instrument;
  std::string_view voicing;
  double gain_db, tight_hz, push_db, sag, low_clean, level_db;
};

constexpr StarterRow kRows[] = {
    {Instrument::Guitar, "clean", 10, 70, 1, 0.15, 0, 6},
    {Instrument::Guitar, "edge", 18, 80, 3, 0.3, 0, 0},
    {Instrument::Guitar, "crunch", 30, 95, 5, 0.3, 0, -4},
    {Instrument::Guitar, "high_gain", 46, 130, 7, 0.2, 0, -4},
    {Instrument::Guitar, "fuzz", 40, 60, 2, 0.1, 0, -4},
    {Instrument::Bass, "clean", 8, 30, 0, 0.3, 0, 6},
    {Instrument::Bass, "grit", 18, 35, 2, 0.3, 0.5, 0},
    {Instrument::Bass, "driven", 28, 40, 3, 0.25, 0.5, -4},
};

// The EQ-only voicing takes the row of the list's hardest voicing: fuzz for guitar, driven for
// bass.
const StarterRow& row_for(Instrument instrument, std::string_view id) {
  if (id == "linear") id = instrument.bass() ? "driven" : "fuzz";
  for (const StarterRow& r : kRows)
    if (r.instrument == instrument.kind && r.voicing == id) return r;
  return kRows[2];  // unreachable: every listed voicing has a row
}

}  // namespace

double level_from_loudness(float rendered_db) {
  if (!std::isfinite(rendered_db)) return 0.0;
  return std::clamp(double(-20.0f - rendered_db), -36.0, 36.0);
}

namespace {

constexpr float kLevelRate = 48000.0f;
// Excerpts are at least this long where the budget allows (a tenth of a second: several periods
// of the lowest string), and at most eight of them.
constexpr size_t kPieceSamples = 4800;
constexpr size_t kMaxPieces = 8;
constexpr size_t kMinSamples = 512;

// How many samples of the phrase the budget pays for: the network's multiply-adds per host-rate
// sample (a capture at another rate runs that many more or fewer network samples). Without a
// NAM network the rig plays its parametric channel or a learned model, both cheap.
size_t affordable(const rig::LearnedRt* learned, size_t whole) {
  if (!learned || !learned->left.net) return whole;
  const nam::Net& net = *learned->left.net;
  const double per_sample = std::max(1.0, double(net.multiply_adds()) * double(net.rate) / double(kLevelRate));
  const double n = double(kMaxLevelMultiplyAdds) / per_sample;
  return n >= double(whole) ? whole : std::max(kMinSamples, size_t(n));
}

// `n` samples of the phrase: itself when n covers it, else pieces spread evenly over it, joined.
std::vector<float> excerpt(const std::vector<float>& phrase, size_t n) {
  if (n >= phrase.size()) return phrase;
  const size_t pieces = std::clamp<size_t>(n / kPieceSamples, 1, kMaxPieces);
  const size_t len = n / pieces;
  std::vector<float> out;
  out.reserve(len * pieces);
  for (size_t j = 0; j < pieces; ++j) {
    const double centre = (double(j) + 0.5) * double(phrase.size()) / double(pieces);
    const size_t start = std::min(size_t(std::max(0.0, centre - 0.5 * double(len))), phrase.size() - len);
    out.insert(out.end(), phrase.begin() + std::ptrdiff_t(start), phrase.begin() + std::ptrdiff_t(start + len));
  }
  return out;
}

}  // namespace

Levelling levelling(const Rig& rig) {
  excite::Phrase phrase = excite::built_in(rig.instrument.bass(), std::nullopt, kLevelRate);
  excite::normalize(phrase.samples, -24.0f);
  // The network is built once: its size decides how much of the phrase is rendered, and its
  // measured share of a core comes with the result for the load's answer.
  std::optional<rig::LearnedRt> learned = rig::LearnedRt::build(rig, kLevelRate);
  Levelling how;
  if (learned) how.share = rig::network_share(*learned);
  const std::vector<float> input =
      excerpt(phrase.samples, affordable(learned ? &*learned : nullptr, phrase.samples.size()));
  how.whole_seconds = double(phrase.samples.size()) / double(kLevelRate);
  how.seconds = double(input.size()) / double(kLevelRate);
  const std::vector<float> out = rig::render(rig, learned ? &*learned : nullptr, rig::neutral_knobs(), input, kLevelRate);
  // A damaged capture that renders non-finite samples must not write a wild level into a rig.
  for (float y : out)
    if (!std::isfinite(y)) return how;
  how.level_db = level_from_loudness(excite::active_rms_db(out));
  return how;
}

double level_for(const Rig& rig) { return levelling(rig).level_db; }

std::optional<std::string> levelling_note(const Levelling& how) {
  if (!how.shortened()) return std::nullopt;
  return fmt::format(
      "this capture is too heavy to level over the whole {:.1f} s phrase in reasonable time: its loudness was levelled "
      "from {:.2f} s of it",
      how.whole_seconds, how.seconds);
}

Rig Rig::starter(Instrument instrument, std::string_view voicing_id) {
  const Voicing& v = voicing_of(instrument, voicing_id);
  const StarterRow& row = row_for(instrument, v.id);
  Rig rig;
  rig.format = 1;
  rig.name = std::string(v.label) + " " + std::string(instrument.word());
  rig.instrument = instrument;
  rig.voicing = std::string(v.id);
  rig.gain_db = row.gain_db;
  rig.tight_hz = row.tight_hz;
  rig.push_db = row.push_db;
  rig.sag = row.sag;
  rig.low_clean = row.low_clean;
  rig.level_db = row.level_db;
  rig.cab_db = cab::prior(instrument.bass());
  return rig;
}

std::vector<Rig> factory() {
  std::vector<Rig> rigs;
  for (Instrument i : {Instrument(Instrument::Guitar), Instrument(Instrument::Bass)})
    for (const Voicing& v : voicings(i)) rigs.push_back(Rig::starter(i, v.id));
  return rigs;
}

Rig Rig::from_nam(const nam::Capture& capture, Instrument instrument, CabChoice cab, Levelling* how) {
  Rig rig = starter(instrument, "clean");
  rig.name = capture.name;
  rig.voicing = "linear";
  rig.gain_db = 0;
  rig.tight_hz = 15;
  rig.push_db = 0;
  rig.sag = 0;
  rig.low_clean = 0;
  rig.level_db = 0;
  rig.report.reset();
  rig.target.reset();
  rig.learned.reset();
  rig.target_rms = 0;
  const bool prior = cab == CabChoice::On || (cab == CabChoice::Auto && !capture.has_cab());
  rig.cab_db = prior ? cab::prior(instrument.bass()) : std::vector<float>(cab::kPoints, 0.0f);
  rig.nam = capture;
  const Levelling levelled = levelling(rig);
  rig.level_db = levelled.level_db;
  if (how) *how = levelled;
  return rig;
}

}  // namespace kavori
