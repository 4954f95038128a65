/*
 * Converts the state between its JSON text and its maps, and lays stored overrides over a kit's
 * values. Parsing fills a Doc first, then moves it into a State once the pad keys prove to be
 * notes; encoding writes the members in the same order. The two setters share one template that
 * drops an object when its last override goes, and the two overlay methods read the same maps
 * without changing them.
 */
#include "engine/dsp/tamblo/state/state.h"

#include <cmath>
#include <string>

#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace dsp::tamblo::state {

namespace {

// The document as read, pad keys still texts.
struct Doc {
  std::optional<std::string> kit;
  std::optional<std::string> kit_id;
  std::map<std::string, Overrides> pads;
  std::map<std::string, Overrides> mics;
  std::vector<kit::Assign> samples;
  std::optional<std::string> mix;
  bool raw = false;
};

inline auto json_fields(const Doc*) {
  return json::fields<Doc>("State", json::field("kit", &Doc::kit), json::field("kit_id", &Doc::kit_id),
                           json::field("pads", &Doc::pads), json::field("mics", &Doc::mics),
                           json::field("samples", &Doc::samples), json::field("mix", &Doc::mix),
                           json::field("raw", &Doc::raw));
}

// A note as the document writes it: plain decimal digits, no leading zero, 0 to 255.
std::optional<uint8_t> note_key(const std::string& k) {
  // Refusing a leading zero leaves each note one spelling, so "7" and "07" cannot both claim note
  // 7. Three digits at most keep n at 999 or less.
  if (k.empty() || k.size() > 3 || (k.size() > 1 && k[0] == '0')) return std::nullopt;
  unsigned n = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
  }
  if (n > 255) return std::nullopt;
  return uint8_t(n);
}

void write_overrides(json::Writer& w, const Overrides& o) {
  w.begin_object();
  for (const auto& [k, v] : o) {
    w.key(k);
    w.f64(v);
  }
  w.end_object();
}

template <class Key>
void set_on(std::map<Key, Overrides>& objects, const Key& key, const ParamSpec& row, double value, double base) {
  // Has to come before the lookup below, which would otherwise leave an empty object behind for a
  // refused value.
  if (!std::isfinite(value)) return;
  double v = clamp_to(row, value);
  if (whole_row(row)) v = std::round(v);
  Overrides& o = objects[key];
  // Compares the clamped and rounded value: on a whole row that allows 2, a value of 2.4 with base
  // 2 becomes 2 and the override is removed.
  if (std::fabs(v - base) < 1e-9)
    o.erase(std::string(row.name));
  else
    o[std::string(row.name)] = v;
  // An empty object would still make the state differ from the default, so encode would write a
  // document for it. The reference o is dead after the erase.
  if (o.empty()) objects.erase(key);
}

}  // namespace

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  json::Result<Doc> doc = json::read<Doc>(*text);
  if (!doc) return {};
  State s;
  for (auto& [k, o] : doc->pads) {
    std::optional<uint8_t> note = note_key(k);
    // One bad key also discards the pads already moved into s.
    if (!note) return {};
    s.pads[*note] = std::move(o);
  }
  s.kit = std::move(doc->kit);
  s.kit_id = std::move(doc->kit_id);
  s.mics = std::move(doc->mics);
  s.samples = std::move(doc->samples);
  s.mix = std::move(doc->mix);
  s.raw = doc->raw;
  return s;
}

std::optional<std::string> State::encode() const {
  if (*this == State{}) return std::nullopt;
  json::Writer w;
  w.begin_object();
  w.key("kit");
  kit ? w.string(*kit) : w.null();
  w.key("kit_id");
  kit_id ? w.string(*kit_id) : w.null();
  w.key("pads");
  w.begin_object();
  for (const auto& [note, o] : pads) {
    // Decimal without a leading zero, the form note_key accepts.
    w.key(std::to_string(note));
    write_overrides(w, o);
  }
  w.end_object();
  w.key("mics");
  w.begin_object();
  for (const auto& [mic, o] : mics) {
    w.key(mic);
    write_overrides(w, o);
  }
  w.end_object();
  w.key("samples");
  json::write_value(w, samples);
  if (mix) {
    w.key("mix");
    w.string(*mix);
  }
  if (raw) {
    w.key("raw");
    w.boolean(true);
  }
  w.end_object();
  return w.take();
}

PadValues State::pad_over(uint8_t note, PadValues values) const {
  auto it = pads.find(note);
  if (it == pads.end()) return values;
  // A key that matches no row leaves the values untouched.
  for (const auto& [k, v] : it->second)
    for (size_t i = 0; i < kPadRows; ++i)
      if (PAD_PARAMS[i].name == k) values[i] = v;
  return values;
}

MicValues State::mic_over(std::string_view mic, MicValues values) const {
  // The map's default ordering cannot look up a string_view, hence the temporary string.
  auto it = mics.find(std::string(mic));
  if (it == mics.end()) return values;
  for (const auto& [k, v] : it->second)
    for (size_t i = 0; i < kMicRows; ++i)
      if (MIC_PARAMS[i].name == k) values[i] = v;
  return values;
}

void State::set_pad_on(uint8_t note, size_t row, double value, double base) {
  set_on(pads, note, pad_row_spec(row), value, base);
}

void State::set_mic_on(const std::string& mic, size_t row, double value, double base) {
  set_on(mics, mic, mic_row_spec(row), value, base);
}

}  // namespace dsp::tamblo::state
