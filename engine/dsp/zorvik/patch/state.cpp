// Reading and writing the Zorvik device state text.
#include "engine/dsp/zorvik/patch/state.h"

#include "engine/json/writer.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::patch {

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  // Only the object form: the reader would also take a record written as an array.
  const std::string_view body = utf8::trim(*text);
  if (body.empty() || body.front() != '{') return {};
  json::Result<State> r = json::read<State>(*text);
  if (!r) return {};
  return std::move(r).value();
}

std::optional<std::string> State::encode() const {
  if (!preset) return std::nullopt;
  return json::write(*this);
}

}  // namespace dsp::zorvik::patch
