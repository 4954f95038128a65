#include "engine/dsp/eq/family.h"

#include "engine/dsp/eq/eq.h"
#include "engine/dsp/eq/layout.h"

namespace dsp::eq {

namespace {

constexpr std::string_view kDescription =
    "Parametric EQ with up to 24 bands (b1…b24). Each band: on, type (bell, low/high shelf, low/high cut, notch, "
    "band-pass, tilt), freq, gain, Q, slope for cuts, stereo placement (stereo/left/right/mid/side) and an optional "
    "dynamic range that compresses or expands just that band. Setting any property of a band turns it on; "
    "eq_band_add picks a free band for you. Zero latency, minimum phase.";

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "eq") return std::make_unique<Eq>();
  return nullptr;
}

// The engine's parameter merge hands the EQ's map here: it takes 24-band, global and older names
// and turns on every band it touches, all or nothing.
std::optional<std::string> merge_hook(std::string_view, ParamMap& map, const ParamMap& edits) {
  return merge(map, edits);
}

}  // namespace

const Family& family() {
  static const BuiltinInfo info{"eq", "EQ", kDescription, rows(), false};
  static const Family f{std::span<const BuiltinInfo>(&info, 1), &create, &merge_hook, nullptr, nullptr};
  return f;
}

}  // namespace dsp::eq
