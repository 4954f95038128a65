/*
 * Turns pad and mic edits into overrides in a state that the caller owns. Pad values pass through
 * the caller's reader, which sees what the pad plays now, while storing compares with the kit's
 * value. Nothing here touches the model, so the caller decides whether the edited state is kept.
 */
#include "engine/commands/tamblo/edits.h"

#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/state/field.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;

double present_pad(const tb::state::State& state, const tb::Base& base, uint8_t note, size_t row) {
  return state.pad_over(note, base.pad(note))[row];
}

std::string pad_row_names() {
  std::string out;
  for (const auto& row : tb::PAD_PARAMS) {
    if (!out.empty()) out += ", ";
    out += row.name;
  }
  return out;
}

std::optional<std::string> edit_pad(tb::state::State& state, const tb::Base& base, uint8_t note, const Json& set,
                                    bool reset, const ReadValue& read) {
  // Clearing comes first, so the entries of "set" that follow are read against the kit's values
  // and not the old overrides.
  if (reset) state.pads.erase(note);
  if (!set.is_object()) return std::nullopt;
  const tb::PadValues kit = base.pad(note);
  for (const auto& [key, value] : set.items()) {
    const auto row = tb::state::field(key);
    if (!row) return "pads have no control '" + key + "'. Controls: " + pad_row_names();
    // The present value is looked up anew for each key, so if two keys name the same row, the
    // second builds on the first.
    auto v = read(value, key, *row, present_pad(state, base, note, *row));
    if (!v) return v.error();
    state.set_pad_on(note, *row, *v, kit[*row]);
  }
  return std::nullopt;
}

void edit_mic(tb::state::State& state, const tb::Base& base, const std::string& mic, const Json& args) {
  if (!args.is_object()) return;
  const tb::MicValues kit = base.mic(mic);
  // A key that is absent or of the wrong type leaves its stored override as it was.
  if (const auto it = args.find("level_db"); it != args.end() && it->is_number())
    state.set_mic_on(mic, tb::mic_row::level_db, it->get<double>(), kit[tb::mic_row::level_db]);
  if (const auto it = args.find("pan"); it != args.end() && it->is_number())
    state.set_mic_on(mic, tb::mic_row::pan, it->get<double>(), kit[tb::mic_row::pan]);
  if (const auto it = args.find("mute"); it != args.end() && it->is_boolean())
    state.set_mic_on(mic, tb::mic_row::mute, it->get<bool>() ? 1.0 : 0.0, kit[tb::mic_row::mute]);
}

}  // namespace commands::tamblo
