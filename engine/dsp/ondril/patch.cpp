// Reading and writing the Ondril device state.
#include "engine/dsp/ondril/patch.h"

#include <algorithm>

#include "engine/json/writer.h"

namespace dsp::ondril::patch {

State State::parse(std::optional<std::string_view> text) {
  if (!text || text->size() > kMaxStateText) return {};
  json::Result<State> r = json::read<State>(*text);
  if (!r) return {};
  return std::move(r).value();
}

std::optional<std::string> State::encode() const {
  // Empty entries don't count as content: with no preset, a list such as [null, null] encodes to
  // nothing, so testing the vector's size alone would not do.
  const bool any = std::any_of(user.begin(), user.end(), [](const auto& u) { return u.has_value(); });
  if (!preset && !any) return std::nullopt;
  return json::write(*this);
}

std::array<std::optional<recipes::UserTable>, 3> user_tables(std::optional<std::string_view> text) {
  State s = State::parse(text);
  std::array<std::optional<recipes::UserTable>, 3> out;
  // A list shorter than three, as after a failed parse, leaves the remaining slots empty; `s` is
  // local, so its tables can be moved out.
  for (size_t i = 0; i < out.size() && i < s.user.size(); ++i) out[i] = std::move(s.user[i]);
  return out;
}

}  // namespace dsp::ondril::patch
