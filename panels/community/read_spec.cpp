/*
 * Turns panel.json text into a Spec in two steps: json::parse builds a tree of Values under the
 * nesting limit, then spec and widget walk it, checking types, required fields and ranges. Each
 * record is described by a table of Fields that read_record applies, and the table order matters
 * because the array form reads by position. Refusals travel as a thrown Error, which read_spec
 * turns into the error text of its SpecRead.
 */
#include "panels/community/read_spec.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <span>

#include "engine/util/decimal.h"
#include "panels/community/json_doc.h"

namespace community {

namespace {

using json::Error;
using json::Value;
using Kind = json::Value::Kind;

// The exception unwinds through all the nested readers to read_spec, so none of them has to hand
// an error back.
[[noreturn]] void fail(std::string_view problem, json::Pos pos) { throw Error{json::at(problem, pos)}; }

// Like the other refusals here, this is placed at the end of the offending value, not at its
// start.
[[noreturn]] void wrong(const Value& v, std::string_view expected) {
  fail(fmt::format("invalid type: {}, expected {}", json::describe(v), expected), v.end);
}

// Any JSON number as the nearest 32-bit float; one that is not finite there (1e39) is refused.
float number(const Value& v) {
  if (v.kind != Kind::Number) wrong(v, "f32");
  std::optional<float> f = util::read_f32(v.text);
  if (!f || !std::isfinite(*f)) fail(fmt::format("number `{}` out of range of a 32-bit float", v.text), v.end);
  return *f;
}

// Accepts plain integers only: 4 passes, while 4.0 and 4e0 are refused although their value is
// whole. -0 reads as 0; other negative numbers are refused.
uint32_t whole(const Value& v) {
  if (v.kind != Kind::Number) wrong(v, "u32");
  const std::string& t = v.text;
  if (t.find_first_of(".eE") != std::string::npos)
    fail(fmt::format("invalid type: floating point `{}`, expected u32", t), v.end);
  bool neg = t[0] == '-';
  std::string_view digits = std::string_view(t).substr(neg ? 1 : 0);
  uint64_t n = 0;
  for (char c : digits) {
    n = n * 10 + uint64_t(c - '0');
    // Stopping at the first excess keeps a long run of digits from wrapping n around 64 bits and
    // passing as a small number.
    if (n > 0xFFFFFFFFull) break;
  }
  if (n > 0xFFFFFFFFull || (neg && n != 0)) fail(fmt::format("invalid value: integer `{}`, expected u32", t), v.end);
  return uint32_t(n);
}

std::string text(const Value& v) {
  if (v.kind != Kind::String) wrong(v, "a string");
  return v.text;
}

// Null is accepted and clears the target; other values that are not strings are refused by text.
OptText opt_text(const Value& v) {
  if (v.kind == Kind::Null) return std::nullopt;
  return text(v);
}

// An empty array gives an empty list, and one element that is not a string refuses the whole list.
std::vector<std::string> texts(const Value& v) {
  if (v.kind != Kind::Array) wrong(v, "a sequence");
  std::vector<std::string> out;
  for (const Value& e : v.items) out.push_back(text(e));
  return out;
}

// One row of a record's table. `read` writes straight into the record through a captured
// reference, so the record must outlive the table.
struct Field {
  std::string_view name;
  bool required;
  std::function<void(const Value&)> read;
};

// Reads a record from an object (fields by name, in the order the document gives them; unknown
// keys skipped) or from an array (fields by position, from `first` on). `what` names the record
// in messages.
void read_record(const Value& v, std::span<const Field> fields, std::string_view what, size_t first = 0) {
  if (v.kind == Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (const json::Member& m : v.members) {
      for (size_t f = 0; f < fields.size(); ++f) {
        // A widget's "type" key matches no row in its table, so it is passed over here like an
        // unknown key.
        if (fields[f].name != m.key) continue;
        fields[f].read(v.of(m));
        seen[f] = true;
      }
    }
    // Runs after the members are read, so a bad value in a present field is reported before a
    // missing field.
    for (size_t f = 0; f < fields.size(); ++f)
      if (fields[f].required && !seen[f]) fail(fmt::format("missing field `{}`", fields[f].name), v.end);
    return;
  }
  if (v.kind == Kind::Array) {
    // The array must hold at least `first` items, or this unsigned subtraction would wrap. widget
    // refuses an empty array before it passes 1.
    size_t n = v.items.size() - first;
    if (n > fields.size())
      fail(fmt::format("invalid length {}, expected {} with {} elements", v.items.size(), what, fields.size() + first),
           v.end);
    // For a knob written as ["knob", "Cut", 10, 20, 40], n is 4: param, x, y and size are filled,
    // and the four optional fields keep their defaults.
    for (size_t f = 0; f < n; ++f) fields[f].read(v.items[first + f]);
    for (size_t f = n; f < fields.size(); ++f)
      if (fields[f].required)
        fail(fmt::format("invalid length {}, expected {} with {} elements", v.items.size(), what, fields.size() + first),
             v.end);
    return;
  }
  wrong(v, what);
}

// Serves only the list in the error message; the chain of comparisons in widget does the choosing,
// so a new type has to be added to both.
constexpr std::string_view kTypes[] = {"knob", "slider", "toggle", "choice", "label", "value", "image", "stages"};

// Settles the type name first, then fills a fresh record of that type through its table. The
// record is returned only once read_record has accepted all of it.
Widget widget(const Value& v) {
  // The type name: the "type" key of an object wherever it stands, or the first element of the
  // positional form.
  const Value* type = nullptr;
  if (v.kind == Kind::Object) {
    for (const json::Member& m : v.members)
      if (m.key == "type") type = &v.of(m);
    if (!type) fail("missing field `type`", v.end);
  } else if (v.kind == Kind::Array) {
    if (v.items.empty()) fail("invalid length 0, expected a widget starting with its type", v.end);
    type = &v.items[0];
  } else {
    wrong(v, "internally tagged enum Widget");
  }
  if (type->kind != Kind::String) wrong(*type, "variant identifier");
  // Steps over the type name in the array form; the object form does not use it.
  size_t first = v.kind == Kind::Array ? 1 : 0;

  // Each helper binds a target member and returns the reader that fills it. The inner capture
  // refers to the record's own member, so it stays valid after the helper returns.
  auto num = [](float& dst) { return [&dst](const Value& x) { dst = number(x); }; };
  auto str = [](std::string& dst) { return [&dst](const Value& x) { dst = text(x); }; };
  auto opt = [](OptText& dst) { return [&dst](const Value& x) { dst = opt_text(x); }; };
  auto list = [](std::vector<std::string>& dst) { return [&dst](const Value& x) { dst = texts(x); }; };

  const std::string& t = type->text;
  if (t == "knob") {
    Widget::Knob w;
    const Field f[] = {{"param", true, str(w.param)}, {"x", true, num(w.x)},      {"y", true, num(w.y)},
                       {"size", true, num(w.size)},   {"label", false, opt(w.label)}, {"image", false, opt(w.image)},
                       {"frames", false, [&](const Value& x) { w.frames = whole(x); }},
                       {"color", false, opt(w.color)}};
    read_record(v, f, "variant Widget::Knob", first);
    return {w};
  }
  if (t == "slider") {
    Widget::Slider w;
    const Field f[] = {{"param", true, str(w.param)}, {"x", true, num(w.x)}, {"y", true, num(w.y)},
                       {"w", true, num(w.w)},         {"h", true, num(w.h)}, {"thumb", false, opt(w.thumb)},
                       {"color", false, opt(w.color)}};
    read_record(v, f, "variant Widget::Slider", first);
    return {w};
  }
  if (t == "toggle") {
    Widget::Toggle w;
    const Field f[] = {{"param", true, str(w.param)},   {"x", true, num(w.x)},       {"y", true, num(w.y)},
                       {"w", true, num(w.w)},           {"h", true, num(w.h)},       {"label", false, opt(w.label)},
                       {"on", false, opt(w.on)},        {"off", false, opt(w.off)}};
    read_record(v, f, "variant Widget::Toggle", first);
    return {w};
  }
  if (t == "choice") {
    Widget::Choice w;
    const Field f[] = {{"param", true, str(w.param)}, {"x", true, num(w.x)}, {"y", true, num(w.y)},
                       {"w", true, num(w.w)},         {"h", true, num(w.h)}, {"options", true, list(w.options)}};
    read_record(v, f, "variant Widget::Choice", first);
    return {w};
  }
  if (t == "label") {
    Widget::Label w;
    // size may be left out but not given as null, since number refuses null; color and align
    // accept both.
    const Field f[] = {{"text", true, str(w.text)},     {"x", true, num(w.x)},         {"y", true, num(w.y)},
                       {"size", false, num(w.size)},    {"color", false, opt(w.color)}, {"align", false, opt(w.align)}};
    read_record(v, f, "variant Widget::Label", first);
    return {w};
  }
  if (t == "value") {
    Widget::Value w;
    const Field f[] = {{"param", true, str(w.param)},   {"x", true, num(w.x)},         {"y", true, num(w.y)},
                       {"size", false, num(w.size)},    {"color", false, opt(w.color)}, {"align", false, opt(w.align)}};
    read_record(v, f, "variant Widget::Value", first);
    return {w};
  }
  if (t == "image") {
    Widget::Image w;
    const Field f[] = {{"src", true, str(w.src)}, {"x", true, num(w.x)}, {"y", true, num(w.y)},
                       {"w", true, num(w.w)},     {"h", true, num(w.h)}};
    read_record(v, f, "variant Widget::Image", first);
    return {w};
  }
  if (t == "stages") {
    Widget::Stages w;
    // In the array form the images come before the coordinates, whereas a choice has its options
    // last.
    const Field f[] = {{"param", true, str(w.param)}, {"images", true, list(w.images)}, {"x", true, num(w.x)},
                       {"y", true, num(w.y)},         {"w", true, num(w.w)},           {"h", true, num(w.h)}};
    read_record(v, f, "variant Widget::Stages", first);
    return {w};
  }
  // Reached when no name above matched. The error is placed at the type name's end, not at the
  // widget's.
  std::string expected;
  for (std::string_view k : kTypes) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", k);
  fail(fmt::format("unknown variant `{}`, expected one of {}", t, expected), type->end);
}

// The root goes through read_record too, so a document may also be an array of size, background,
// color, accent and widgets in that order.
Spec spec(const Value& root) {
  Spec s;
  auto size = [&](const Value& x) {
    if (x.kind != Kind::Array) wrong(x, "an array of length 2");
    if (x.items.size() != 2) fail(fmt::format("invalid length {}, expected an array of length 2", x.items.size()), x.end);
    s.size = {number(x.items[0]), number(x.items[1])};
  };
  auto opt = [](OptText& dst) { return [&dst](const Value& x) { dst = opt_text(x); }; };
  auto widgets = [&](const Value& x) {
    if (x.kind != Kind::Array) wrong(x, "a sequence");
    // Widgets keep the document's order, and the first bad one refuses the whole document.
    for (const Value& w : x.items) s.widgets.push_back(widget(w));
  };
  const Field f[] = {{"size", true, size},
                     {"background", false, opt(s.background)},
                     {"color", false, opt(s.color)},
                     {"accent", false, opt(s.accent)},
                     {"widgets", false, widgets}};
  read_record(root, f, "struct Spec");
  return s;
}

}  // namespace

SpecRead read_spec(std::string_view text) {
  SpecRead out;
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMaxDocBytes) {
    out.error = fmt::format("panel.json: larger than {} bytes", kMaxDocBytes);
    return out;
  }
  try {
    Spec s = spec(json::parse(text, kMaxDepth));
    // The count is known only once all widgets are built, so until then the byte limit is what
    // bounds their number.
    if (s.widgets.size() > kMaxWidgets) {
      out.error = fmt::format("panel.json: more than {} widgets", kMaxWidgets);
      return out;
    }
    // Set only after the last check, so a refused document leaves spec empty and error filled.
    out.spec = std::move(s);
  } catch (const Error& e) {
    out.error = "panel.json: " + e.message;
  }
  return out;
}

}  // namespace community
