/*
 * Converts the crate state to and from its JSON text. The nested slicer state and the record keys
 * pass through one flat struct: parse reads that struct and moves its members into place, encode
 * copies them back and writes it. A key added to the state needs a member, a field entry and a
 * line in both directions.
 */
#include "engine/dsp/pelkin/halvo_state.h"

#include <utility>

#include "engine/json/writer.h"

namespace dsp::halvo {
namespace {

// The text's own shape: the slicer keys and the record keys side by side in one object.
struct Flat {
  std::optional<std::string> source;
  std::string from;
  std::string how;
  std::vector<pelkin::Slice> slices;
  std::string record;
  std::string title;
  std::string record_key;
  double record_bpm = 0.0;
  uint64_t from_beat = 0;
};

auto json_fields(const Flat*) {
  return json::fields<Flat>("State", json::field("source", &Flat::source), json::field("from", &Flat::from),
                            json::field("how", &Flat::how), json::field("slices", &Flat::slices),
                            json::field("record", &Flat::record), json::field("title", &Flat::title),
                            json::field("record_key", &Flat::record_key),
                            json::field("record_bpm", &Flat::record_bpm),
                            json::field("from_beat", &Flat::from_beat));
}

}  // namespace

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  auto r = json::read<Flat>(*text);
  if (!r) return {};
  Flat& f = r.value();
  State s;
  // Filled by position, so the order must be that of pelkin::State; from and how are both strings,
  // and a swap would compile unnoticed.
  s.slicer = {std::move(f.source), std::move(f.from), std::move(f.how), std::move(f.slices)};
  s.record = std::move(f.record);
  s.title = std::move(f.title);
  s.record_key = std::move(f.record_key);
  s.record_bpm = f.record_bpm;
  s.from_beat = f.from_beat;
  return s;
}

std::optional<std::string> State::encode(const State& state) {
  // Also by position, in the order in which Flat declares its members.
  const Flat f{state.slicer.source, state.slicer.from, state.slicer.how, state.slicer.slices, state.record,
               state.title,         state.record_key,  state.record_bpm,  state.from_beat};
  return json::write(f);
}

}  // namespace dsp::halvo
