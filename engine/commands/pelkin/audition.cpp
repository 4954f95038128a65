// The note and length the editor host plays when the panel auditions a cut.
#include <algorithm>
#include <cmath>

#include "engine/commands/pelkin/handler.h"

namespace commands::pelkin {

// The two branches on the number's kind are there because the library stores unsigned and signed
// integers apart. Reading the unsigned kind first keeps values above the signed range from turning
// negative, and a signed value passes once it is known not to be below 0.
std::optional<uint64_t> whole_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  const int64_t v = it->get<int64_t>();
  if (v < 0) return std::nullopt;
  return uint64_t(v);
}

std::optional<Audition> audition_note(const model::Plugin& model, const Json& args) {
  const dsp::pelkin::State state = dsp::pelkin::State::parse(model.state);
  auto it = model.params.find("slice");
  const double slice = it == model.params.end() ? 0.0 : it->second;
  // The cap of 1e18 keeps the conversion to an integer in range for a huge parameter, and the
  // comparison sends negative and NaN values to 0. A parameter of 2.7 selects cut 2.
  const uint64_t selected = slice > 0.0 ? uint64_t(std::min(std::trunc(slice), 1e18)) : 0;
  if (!args.is_object()) return std::nullopt;
  Audition out;
  uint64_t cut = 0;
  // "note" wins when both keys are usable; "slice" is looked at when "note" is absent or not a
  // whole number.
  if (const auto note = whole_arg(args, "note")) {
    out.note = uint8_t(std::min<uint64_t>(*note, 127));
    cut = selected;
  } else if (const auto k = whole_arg(args, "slice")) {
    // 36 + 91 is 127, the highest note, so the sum fits the byte: k = 5 gives note 41, and k = 200
    // gives 127.
    out.note = uint8_t(36 + std::min<uint64_t>(*k, 91));
    cut = *k;
  } else {
    return std::nullopt;
  }
  if (state.slices.empty()) return std::nullopt;
  // A cut past the end falls back to the last one: with 8 cuts, 20 reads cut 7. The emptiness
  // check above must come first, since size() - 1 would wrap around on an empty list.
  const auto& c = state.slices[size_t(std::min<uint64_t>(cut, state.slices.size() - 1))];
  out.seconds = std::clamp(c.e - c.s, 0.1, 4.0);
  return out;
}

}  // namespace commands::pelkin
