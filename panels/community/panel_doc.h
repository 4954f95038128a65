#pragma once
// The panel document of a community plug-in, as plain records: the canvas (size in panel units,
// fill and accent colours, background picture) and its widgets in drawing order. Colour and
// image fields are kept as the document wrote them; drawing decides what a malformed one means.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace community {

using OptText = std::optional<std::string>;

// The eight variants of a widget. They stand outside Widget so that they are complete types
// (with their defaults) where the variant needs them; Widget::Knob and the others name them.
namespace widget_kinds {

struct Knob {
  std::string param;
  float x = 0, y = 0, size = 0;
  OptText label;
  OptText image;
  uint32_t frames = 0;  // frames of a film strip in `image`; 0 or 1: one rotating picture
  OptText color;
  friend bool operator==(const Knob&, const Knob&) = default;
};
struct Slider {
  std::string param;
  float x = 0, y = 0, w = 0, h = 0;
  OptText thumb;
  OptText color;
  friend bool operator==(const Slider&, const Slider&) = default;
};
struct Toggle {
  std::string param;
  float x = 0, y = 0, w = 0, h = 0;
  OptText label;
  OptText on;
  OptText off;
  friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct Choice {
  std::string param;
  float x = 0, y = 0, w = 0, h = 0;
  std::vector<std::string> options;
  friend bool operator==(const Choice&, const Choice&) = default;
};
struct Label {
  std::string text;
  float x = 0, y = 0;
  float size = 13;
  OptText color;
  OptText align;
  friend bool operator==(const Label&, const Label&) = default;
};
struct Value {
  std::string param;
  float x = 0, y = 0;
  float size = 13;
  OptText color;
  OptText align;
  friend bool operator==(const Value&, const Value&) = default;
};
struct Image {
  std::string src;
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Image&, const Image&) = default;
};
struct Stages {
  std::string param;
  std::vector<std::string> images;
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Stages&, const Stages&) = default;
};

}  // namespace widget_kinds

struct Widget {
  using Knob = widget_kinds::Knob;
  using Slider = widget_kinds::Slider;
  using Toggle = widget_kinds::Toggle;
  using Choice = widget_kinds::Choice;
  using Label = widget_kinds::Label;
  using Value = widget_kinds::Value;
  using Image = widget_kinds::Image;
  using Stages = widget_kinds::Stages;

  std::variant<Knob, Slider, Toggle, Choice, Label, Value, Image, Stages> v;

  friend bool operator==(const Widget&, const Widget&) = default;
};

struct Spec {
  std::array<float, 2> size{};
  OptText background;
  OptText color;
  OptText accent;
  std::vector<Widget> widgets;
  friend bool operator==(const Spec&, const Spec&) = default;
};

// The most widgets a document may hold.
inline constexpr size_t kMaxWidgets = 256;

}  // namespace community
