#pragma once
// The synth's rows for a fake panel host, and a fake host that notes every parameter name a view
// reads, so that a test can hold each of them to the synth's table.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/zorvik/params.h"
#include "panels/ui/geom.h"
#include "tests/panels/fake_panel_host.h"

namespace zorvik_test {

inline std::vector<dsp::ParamSpec> rows() { return {dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end()}; }

struct AskedHost : testing_host::FakeHost {
  using FakeHost::FakeHost;
  mutable std::set<std::string, std::less<>> asked;
  double model(std::string_view name) const {
    asked.emplace(name);
    return FakeHost::model(name);
  }
};

// A user's clicks and drags as scripted frames, for a fixture whose `frame(pointer, primary,
// shift)` draws one frame.
template <class Fixture>
struct Gestures {
  void click(ui::Vec2 at) {
    self().frame(at, false, false);
    self().frame(at, true, false);
    self().frame(at, false, false);
  }
  void double_click(ui::Vec2 at) {
    self().frame(at, false, false);
    for (int i = 0; i < 2; ++i) {
      self().frame(at, true, false);
      self().frame(at, false, false);
    }
  }
  // Hover, press, eight steps to `from + by`, release there.
  void drag(ui::Vec2 from, ui::Vec2 by, bool shift = false) {
    self().frame(from, false, shift);
    self().frame(from, true, shift);
    for (int i = 1; i <= 8; ++i)
      self().frame(ui::Vec2{from.x + by.x * float(i) / 8, from.y + by.y * float(i) / 8}, true, shift);
    self().frame(from + by, false, shift);
  }

 private:
  Fixture& self() { return static_cast<Fixture&>(*this); }
};

}  // namespace zorvik_test
