/*
 * Turns the text of a NAM file into a Capture and answers questions about one. Parsing has two
 * stages: read_top goes through the JSON once and records in a Top what it found, then
 * Capture::parse checks that record in a fixed order, so the message for a file with several
 * faults does not depend on the order of its keys. The weights change form on the way, from JSON
 * numbers to floats to Base64 text, and decoded_weights turns that text back into floats.
 */
#include "engine/kavori/nam/capture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "engine/util/base64.h"
#include "engine/util/utf8.h"

namespace kavori::nam {
namespace {

std::string missing(std::string_view key) { return fmt::format("not a NAM capture: no \"{}\"", key); }

double number_value(const json::Number& n) {
  switch (n.kind) {
    case json::Number::Kind::u64: return static_cast<double>(n.u);
    case json::Number::Kind::i64: return static_cast<double>(n.i);
    case json::Number::Kind::f64: break;
  }
  return n.f;
}

// What the file's top level gave for the keys the capture reads. A key given twice keeps its
// last value, as for every generic JSON object here.
struct Top {
  // Stays false for valid JSON of another kind, such as a list, which parse then reports as having
  // no architecture.
  bool is_object = false;
  std::string architecture;
  bool has_architecture = false;  // false when absent or not a string
  std::optional<nlohmann::json> config;
  // The first two states give the same message in parse; not_numbers has its own.
  enum class Weights { absent, not_array, not_numbers, ok } weights_state = Weights::absent;
  std::vector<float> weights;
  std::optional<double> sample_rate;  // when a number
  std::string version;  // empty when absent or not a string
  nlohmann::json metadata;  // null when absent
};

// The weights go straight into 32-bit floats as they are read, so a long list is held once,
// never as generic values or doubles first. After a non-number the rest is only skipped.
bool read_weights(json::Reader& r, Top& top) {
  // Drops the values of an earlier "weights" key, so a repeated key replaces the list and does not
  // extend it.
  top.weights.clear();
  if (r.peek() != json::Reader::Kind::array) {
    top.weights_state = Top::Weights::not_array;
    return r.skip_value();
  }
  top.weights_state = Top::Weights::ok;
  if (!r.begin_array()) return false;
  for (;;) {
    bool more = false;
    if (!r.next_element(more)) return false;
    if (!more) break;
    // Once the state leaves ok, later numbers take the other branch too: [1, "a", 2] ends as
    // not_numbers with an empty list.
    if (top.weights_state == Top::Weights::ok && r.peek() == json::Reader::Kind::number) {
      json::Number n;
      if (!r.read_number(n)) return false;
      top.weights.push_back(static_cast<float>(number_value(n)));
    } else {
      if (top.weights_state == Top::Weights::ok) {
        top.weights_state = Top::Weights::not_numbers;
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<float>().swap(top.weights);
      }
      if (!r.skip_value()) return false;
    }
  }
  return r.end_array();
}

bool read_top(json::Reader& r, Top& top) {
  // The value is still read to its end, so broken JSON is reported as such before any missing key.
  if (r.peek() != json::Reader::Kind::object) return r.skip_value() && r.finish();
  top.is_object = true;
  if (!r.begin_object()) return false;
  std::string key;
  for (;;) {
    bool more = false;
    if (!r.next_key(more, key)) return false;
    if (!more) break;
    if (!r.colon()) return false;
    const json::Reader::Kind kind = r.peek();
    bool ok = true;
    if (key == "architecture") {
      top.has_architecture = kind == json::Reader::Kind::string;
      top.architecture.clear();
      ok = top.has_architecture ? r.read_string(top.architecture) : r.skip_value();
    } else if (key == "config") {
      // A config of null counts as present, since parse tests only whether the optional is set.
      ok = r.read_generic(top.config.emplace());
    } else if (key == "weights") {
      ok = read_weights(r, top);
    } else if (key == "sample_rate") {
      // Cleared first, so a later "sample_rate" that is not a number leaves none behind.
      top.sample_rate.reset();
      if (kind == json::Reader::Kind::number) {
        json::Number n;
        ok = r.read_number(n);
        top.sample_rate = number_value(n);
      } else {
        ok = r.skip_value();
      }
    } else if (key == "version") {
      top.version.clear();
      ok = kind == json::Reader::Kind::string ? r.read_string(top.version) : r.skip_value();
    } else if (key == "metadata") {
      ok = r.read_generic(top.metadata);
    } else {
      ok = r.skip_value();
    }
    if (!ok) return false;
  }
  return r.end_object() && r.finish();
}

// A metadata text with Unicode white space removed at both ends; empty when absent or not a
// string.
std::string meta_text(const nlohmann::json& meta, const char* key) {
  if (!meta.is_object()) return {};
  auto it = meta.find(key);
  if (it == meta.end() || !it->is_string()) return {};
  return std::string(utf8::trim(it->get_ref<const std::string&>()));
}

// The last component without its last "." and what follows; a leading "." alone is part of
// the name (".nam" stays ".nam").
std::string_view stem_of(std::string_view component) {
  // Only the last dot counts: "a.b.nam" gives "a.b".
  const size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return component;
  return component.substr(0, dot);
}

// A size of the configuration as shown: 0 unless a whole number of 0 or more.
std::string count_text(const nlohmann::json* v) {
  if (!v || !v->is_number()) return "0";
  // Must come before the integer test, which is also true for unsigned values; one above the
  // int64_t range would turn negative there and show as 0.
  if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    return i < 0 ? "0" : std::to_string(i);
  }
  const double d = v->get<double>();
  // Written as !(d >= 0.0) so that a NaN is refused too. 16.0 shows as "16", 2.5 as "0".
  if (!(d >= 0.0) || !std::isfinite(d) || std::floor(d) != d) return "0";
  return fmt::format("{:.0f}", d);
}

// Answers null for anything but an object, so callers need not check the type first. The pointer
// leads into obj and holds only while obj is unchanged.
const nlohmann::json* member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The floats as little-endian bytes, Base64-encoded. Packed a block at a time (a multiple of
// 3 bytes, so the blocks' texts join into the text of the whole), so the list is never held a
// second time as bytes.
std::string pack_weights(const std::vector<float>& weights) {
  std::string text;
  // Room for the padded length, an upper bound: one float is 4 bytes, giving 6 / 3 * 4 = 8
  // characters.
  text.reserve((weights.size() * 4 + 2) / 3 * 4);
  constexpr size_t kBlock = 768;  // floats: 3072 bytes
  uint8_t bytes[kBlock * 4];
  for (size_t at = 0; at < weights.size(); at += kBlock) {
    const size_t n = std::min(kBlock, weights.size() - at);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t w = std::bit_cast<uint32_t>(weights[at + i]);
      // Shifting fixes the byte order whatever the machine's own: 1.0f, 0x3f800000, is stored as
      // 00 00 80 3f.
      for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(w >> (8 * b));
    }
    base64::encode_into(text, std::span<const uint8_t>(bytes, n * 4));
  }
  return text;
}

}  // namespace

util::Result<Capture> Capture::parse(std::string_view text, const std::filesystem::path& path) {
  Top top;
  {
    json::Reader r(text);
    if (!read_top(r, top))
      return util::err(fmt::format("not a NAM capture (the file is not valid JSON: {})", r.error().text()));
  }
  if (!top.is_object || !top.has_architecture) return util::err(missing("architecture"));
  if (!top.config) return util::err(missing("config"));
  if (top.weights_state == Top::Weights::absent || top.weights_state == Top::Weights::not_array)
    return util::err(missing("weights"));
  if (top.weights_state == Top::Weights::not_numbers) return util::err("not a NAM capture: weights are not numbers");

  const std::string component = path.filename().string();
  const bool component_ok = !component.empty() && utf8::valid_utf8(component);
  const std::string_view stem = stem_of(component);
  // Checked apart from the whole component: when the bad bytes come after the last dot, the file
  // name is dropped but the stem can still name the capture.
  const bool stem_ok = !stem.empty() && utf8::valid_utf8(stem);

  Capture c;
  c.architecture = std::move(top.architecture);
  c.config = std::move(*top.config);

  const std::string make = meta_text(top.metadata, "gear_make");
  const std::string model = meta_text(top.metadata, "gear_model");
  // The space is added only when both parts exist; otherwise the one that is there stands alone.
  c.gear = make.empty() ? model : model.empty() ? make : make + " " + model;

  c.name = meta_text(top.metadata, "name");
  if (c.name.empty()) c.name = stem_ok ? std::string(stem) : "NAM capture";

  c.weights = pack_weights(top.weights);
  // Frees the floats now that the text holds them, before build_check makes its network.
  std::vector<float>().swap(top.weights);

  c.file = component_ok ? component : std::string();
  // A rate that is absent, NaN or outside 8000 to 384000 becomes 48000: 44100 is kept, 44.1 is
  // not.
  c.sample_rate = top.sample_rate && *top.sample_rate >= 8000.0 && *top.sample_rate <= 384000.0 ? *top.sample_rate
                                                                                                  : 48000.0;
  c.version = std::move(top.version);
  c.gear_type = meta_text(top.metadata, "gear_type");
  c.tone_type = meta_text(top.metadata, "tone_type");
  c.modeled_by = meta_text(top.metadata, "modeled_by");
  if (const nlohmann::json* l = member(top.metadata, "loudness"); l && l->is_number()) {
    const double v = l->get<double>();
    if (std::isfinite(v)) c.loudness = v;
  }

  // The network is built from the finished capture, so every field must be set before this call.
  if (auto message = build_check(c)) return util::err(std::move(*message));
  return c;
}

std::optional<std::vector<float>> Capture::decoded_weights() const {
  std::string_view text = weights;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  auto bytes = base64::decode(text);
  if (!bytes) return std::nullopt;
  std::vector<float> out(bytes->size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t w = 0;
    // Reverses the byte order of pack_weights. The cast comes before the shift because a byte
    // would otherwise widen to a signed int, and the top byte could reach its sign bit.
    for (int b = 0; b < 4; ++b) w |= uint32_t((*bytes)[i * 4 + b]) << (8 * b);
    out[i] = std::bit_cast<float>(w);
  }
  return out;
}

// Sizes that are missing or malformed show as 0 instead of failing, and an architecture without a
// format of its own is answered as its bare name.
std::string Capture::about() const {
  if (architecture == "LSTM")
    return fmt::format("LSTM, {} x {} hidden", count_text(member(config, "num_layers")),
                       count_text(member(config, "hidden_size")));
  if (architecture == "Linear") return fmt::format("Linear, {} taps", count_text(member(config, "receptive_field")));
  if (architecture != "WaveNet") return architecture;
  const nlohmann::json* layers = member(config, "layers");
  std::string channels = "0";
  std::string counts;
  if (layers && layers->is_array()) {
    for (size_t i = 0; i < layers->size(); ++i) {
      const nlohmann::json& l = (*layers)[i];
      // Only the first entry gives the channel count, while each entry adds the length of its
      // dilations list, or 0 without one.
      if (i == 0) channels = count_text(member(l, "channels"));
      const nlohmann::json* d = member(l, "dilations");
      if (i > 0) counts += " + ";
      counts += std::to_string(d && d->is_array() ? d->size() : 0);
    }
  }
  // Compares the shown text, so a channel count written as 16.0 gets its label as well.
  const char* size = channels == "16"  ? " (standard)"
                     : channels == "12" ? " (lite)"
                     : channels == "8"  ? " (feather)"
                     : channels == "4"  ? " (nano)"
                                        : "";
  return fmt::format("WaveNet{}, {} channels, {} layers", size, channels, counts);
}

bool Capture::has_cab() const {
  const std::string t = utf8::lower(gear_type);
  // "cab" may stand anywhere in the text, as in "amp_cab"; the other two kinds do not contain it
  // and must match in full.
  return t.find("cab") != std::string::npos || t == "full_rig" || t == "studio";
}

}  // namespace kavori::nam
