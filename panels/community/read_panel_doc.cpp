#include "panels/community/read_panel_doc.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/json/reader.h"

namespace community {

// Field tables of the records, in table order, for the project's typed JSON reader. They live
// here, with the one reader of the format, so that the records stay plain.

static auto json_fields(const Spec*) {
  return json::fields<Spec>("Spec", json::required("size", &Spec::size), json::field("background", &Spec::background),
                            json::field("color", &Spec::color), json::field("accent", &Spec::accent),
                            json::field("widgets", &Spec::widgets));
}

namespace widget_kinds {

static auto json_fields(const Widget::Knob*) {
  using W = Widget::Knob;
  return json::fields<W>("Knob", json::required("param", &W::param), json::required("x", &W::x),
                         json::required("y", &W::y), json::required("size", &W::size), json::field("label", &W::label),
                         json::field("image", &W::image), json::field("frames", &W::frames),
                         json::field("color", &W::color));
}

static auto json_fields(const Widget::Slider*) {
  using W = Widget::Slider;
  return json::fields<W>("Slider", json::required("param", &W::param), json::required("x", &W::x),
                         json::required("y", &W::y), json::required("w", &W::w), json::required("h", &W::h),
                         json::field("thumb", &W::thumb), json::field("color", &W::color));
}

static auto json_fields(const Widget::Toggle*) {
  using W = Widget::Toggle;
  return json::fields<W>("Toggle", json::required("param", &W::param), json::required("x", &W::x),
                         json::required("y", &W::y), json::required("w", &W::w), json::required("h", &W::h),
                         json::field("label", &W::label), json::field("on", &W::on), json::field("off", &W::off));
}

static auto json_fields(const Widget::Choice*) {
  using W = Widget::Choice;
  return json::fields<W>("Choice", json::required("param", &W::param), json::required("x", &W::x),
                         json::required("y", &W::y), json::required("w", &W::w), json::required("h", &W::h),
                         json::required("options", &W::options));
}

static auto json_fields(const Widget::Label*) {
  using W = Widget::Label;
  return json::fields<W>("Label", json::required("text", &W::text), json::required("x", &W::x),
                         json::required("y", &W::y), json::field("size", &W::size), json::field("color", &W::color),
                         json::field("align", &W::align));
}

static auto json_fields(const Widget::Value*) {
  using W = Widget::Value;
  return json::fields<W>("Value", json::required("param", &W::param), json::required("x", &W::x),
                         json::required("y", &W::y), json::field("size", &W::size), json::field("color", &W::color),
                         json::field("align", &W::align));
}

static auto json_fields(const Widget::Image*) {
  using W = Widget::Image;
  return json::fields<W>("Image", json::required("src", &W::src), json::required("x", &W::x),
                         json::required("y", &W::y), json::required("w", &W::w), json::required("h", &W::h));
}

static auto json_fields(const Widget::Stages*) {
  using W = Widget::Stages;
  return json::fields<W>("Stages", json::required("param", &W::param), json::required("images", &W::images),
                         json::required("x", &W::x), json::required("y", &W::y), json::required("w", &W::w),
                         json::required("h", &W::h));
}

}  // namespace widget_kinds

namespace {

using Kind = json::Reader::Kind;

constexpr std::string_view kTypes[] = {"knob", "slider", "toggle", "choice", "label", "value", "image", "stages"};

// Calls fn with a fresh record of the variant named `type`; false for an unknown name.
template <class Fn>
bool with_variant(std::string_view type, Widget& w, Fn&& fn, bool& ok) {
  auto run = [&](auto rec) {
    ok = fn(rec);
    if (ok) w.v = std::move(rec);
    return true;
  };
  if (type == "knob") return run(Widget::Knob{});
  if (type == "slider") return run(Widget::Slider{});
  if (type == "toggle") return run(Widget::Toggle{});
  if (type == "choice") return run(Widget::Choice{});
  if (type == "label") return run(Widget::Label{});
  if (type == "value") return run(Widget::Value{});
  if (type == "image") return run(Widget::Image{});
  if (type == "stages") return run(Widget::Stages{});
  return false;
}

bool unknown_variant(json::Reader& r, std::string_view type) {
  std::string expected;
  for (std::string_view k : kTypes) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", k);
  return r.fail(fmt::format("unknown variant `{}`, expected one of {}", type, expected));
}

// The positional form of a widget after its type name: the fields in table order, trailing
// optional ones may be left out.
template <class T>
bool read_positional(json::Reader& r, T& out) {
  using widget_kinds::json_fields;
  const auto rec = json_fields(static_cast<const T*>(nullptr));
  constexpr size_t n = decltype(rec)::size;
  T tmp{};
  bool ok = true, stopped = false;
  size_t i = 1;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fld) {
          if (!ok) return;
          bool more = false;
          if (!stopped) {
            if (!r.next_element(more)) {
              ok = false;
              return;
            }
            stopped = !more;
          }
          if (more) {
            ok = json::read_value(r, tmp.*(fld.member));
          } else if (fld.required) {
            ok = false;
            if (r.end_array())
              r.fail(fmt::format("invalid length {}, expected variant {} with {} elements", i, rec.name, n + 1));
          }
          ++i;
        };
        (one(f), ...);
      },
      rec.list);
  if (!ok || !r.end_array()) return false;
  out = std::move(tmp);
  return true;
}

}  // namespace

// A widget: an object whose "type" key, wherever it stands, names the variant whose fields the
// other keys are; or an array of the type name and the fields in table order. The object is
// looked over once with a copy of the reader to find its type, then read for real, so that
// every error keeps the reader's own text and place.
static bool json_read(json::Reader& r, Widget& w) {
  Kind kind = r.peek();
  std::string type;
  bool ok = false;
  if (kind == Kind::object) {
    json::Reader scan = r;
    auto stop = [&] {
      r = scan;
      return false;
    };
    if (!scan.begin_object()) return stop();
    bool found = false;
    std::string key;
    for (;;) {
      bool more = false;
      if (!scan.next_key(more, key)) return stop();
      if (!more) break;
      if (key == "type" && found) {  // placed like the reader's own duplicate-field error
        scan.skip_ws();
        scan.fail("duplicate field `type`");
        return stop();
      }
      if (!scan.colon()) return stop();
      if (key != "type") {
        if (!scan.skip_value()) return stop();
        continue;
      }
      found = true;
      if (scan.peek() != Kind::string) {
        scan.invalid_type("variant identifier");
        return stop();
      }
      if (!scan.read_string(type)) return stop();
      if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
        unknown_variant(scan, type);
        return stop();
      }
    }
    if (!scan.end_object()) return stop();
    if (!found) {
      scan.fail("missing field `type`");
      return stop();
    }
    with_variant(type, w, [&](auto& rec) { return json::read_value(r, rec); }, ok);
    return ok;
  }
  if (kind == Kind::array) {
    if (!r.begin_array()) return false;
    bool more = false;
    if (!r.next_element(more)) return false;
    if (!more) {
      if (r.end_array()) r.fail("invalid length 0, expected a widget starting with its type");
      return false;
    }
    if (r.peek() != Kind::string) return r.invalid_type("variant identifier");
    if (!r.read_string(type)) return false;
    if (!with_variant(type, w, [&](auto& rec) { return read_positional(r, rec); }, ok))
      return unknown_variant(r, type);
    return ok;
  }
  return r.invalid_type("internally tagged enum Widget");
}

namespace {

// Nesting depth of a JSON text, strings skipped. Checked before reading because the document is
// someone else's and panel documents need only a few levels.
int max_nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The name of the first number field of the widget that is not finite (a JSON number beyond the
// range of a 32-bit float, such as 1e39, becomes infinity), or nullptr.
const char* non_finite(const Widget& w) {
  auto bad = [](std::initializer_list<std::pair<const char*, float>> fields) -> const char* {
    for (auto [name, v] : fields)
      if (!std::isfinite(v)) return name;
    return nullptr;
  };
  return std::visit(
      [&](const auto& x) -> const char* {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Widget::Knob>) return bad({{"x", x.x}, {"y", x.y}, {"size", x.size}});
        else if constexpr (std::is_same_v<T, Widget::Label> || std::is_same_v<T, Widget::Value>)
          return bad({{"x", x.x}, {"y", x.y}, {"size", x.size}});
        else return bad({{"x", x.x}, {"y", x.y}, {"w", x.w}, {"h", x.h}});
      },
      w.v);
}

}  // namespace

SpecRead read_spec(std::string_view text) {
  SpecRead out;
  if (text.size() > kMaxDocBytes) {
    out.error = fmt::format("panel.json: larger than {} bytes", kMaxDocBytes);
    return out;
  }
  if (max_nesting(text) > kMaxDepth) {
    out.error = fmt::format("panel.json: nested deeper than {} levels", kMaxDepth);
    return out;
  }
  json::Result<Spec> r = json::read<Spec>(text);
  if (!r) {
    out.error = "panel.json: " + r.error().text();
    return out;
  }
  Spec& s = r.value();
  if (s.widgets.size() > kMaxWidgets) {
    out.error = fmt::format("panel.json: more than {} widgets", kMaxWidgets);
    return out;
  }
  if (!std::isfinite(s.size[0]) || !std::isfinite(s.size[1])) {
    out.error = "panel.json: `size` is not finite";
    return out;
  }
  for (size_t i = 0; i < s.widgets.size(); ++i) {
    if (const char* f = non_finite(s.widgets[i])) {
      out.error = fmt::format("panel.json: widget {}: `{}` is not finite", i, f);
      return out;
    }
  }
  out.spec = std::move(s);
  return out;
}

}  // namespace community
