// The parameter menu and MIDI learn: what each pick does through the host, the menu opened by a
// right-click and picked with the pointer, the learning ring, and the own-menu mark.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "panels/param/menu.h"
#include "panels/param/widgets.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;

const dsp::ParamSpec kMix{"mix", "", "Dry/wet", 0.0, 1.0, 0.5};
const ui::Vec2 kKnob{200, 150};

TEST(ParamMenu, ThePicksLearnCancelForgetAndReset) {
  FakeHost host({kMix});
  host.values["mix"] = 0.9;
  // Two controllers are bound to the one parameter, so the empty map after Forget shows that the
  // pick removes both bindings, not just the one that is named.
  host.cc_map = {{7, "mix"}, {3, "mix"}};
  EXPECT_EQ(host.midi_link("mix")->cc, "CC 3");  // the lowest controller is named
  param::apply_pick(host, "mix", param::Pick::Learn);
  EXPECT_EQ(host.learn_slot, "mix");
  param::apply_pick(host, "mix", param::Pick::CancelLearn);
  EXPECT_FALSE(host.learn_slot);
  param::apply_pick(host, "mix", param::Pick::Forget);
  EXPECT_TRUE(host.cc_map.empty());
  param::apply_pick(host, "mix", param::Pick::Reset);
  // Reset adds nothing to these calls. It goes out as a value gesture in the event log instead,
  // taking the parameter from 0.9 to its default of 0.5.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"learn on mix", "learn off mix", "forget mix"}));
  const std::vector<Event> reset{{Event::Begin, "mix"}, {Event::Value, "mix", 0.5}, {Event::End, "mix"}};
  EXPECT_EQ(host.log, reset);
}

TEST(ParamMenu, CancellingLeavesAnotherArmedParameterArmedAndAResetWithoutARowDoesNothing) {
  const dsp::ParamSpec other{"other", "", "", 0, 1, 0};
  FakeHost host({kMix, other});
  param::apply_pick(host, "other", param::Pick::Learn);
  param::apply_pick(host, "mix", param::Pick::CancelLearn);
  EXPECT_EQ(host.learn_slot, "other");
  // No row means no default to send, and a Learn for such a name must leave the slot with "other".
  param::apply_pick(host, "ghost", param::Pick::Reset);
  param::apply_pick(host, "ghost", param::Pick::Learn);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.learn_slot, "other");
}

// The first entry of the open popup, in screen points.
std::optional<ui::Vec2> first_entry() {
  ImGuiContext& g = *GImGui;
  // ImGui puts a popup on the stack when it is opened but fills in its Window when the popup is
  // first begun, so both are checked before the window is read.
  if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return std::nullopt;
  ImGuiWindow* w = g.OpenPopupStack.back().Window;
  return ui::Vec2{w->Pos.x + g.Style.WindowPadding.x + 10, w->Pos.y + g.Style.WindowPadding.y + g.FontSize * 0.5f};
}

TEST(ParamMenu, ARightClickOpensTheMenuAndItsFirstEntryArmsTheLearn) {
  FakeHost host({kMix});
  Rig rig;
  bool open = false;
  std::optional<ui::Vec2> entry;
  auto knob = [&](const ui::Ui& u) {
    param::knob(host, u, "mix", "MIX", ui::Color::hex(0xE3A545), kKnob.x, kKnob.y, 44);
    // Asked inside the frame, right after the knob has run. With the any-popup flag ImGui ignores
    // the empty id.
    open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (open) entry = first_entry();
  };
  rig.frame(kKnob, false, knob);
  // The last argument is the secondary button: hover, press and release make up the right-click
  // while the primary button stays up.
  rig.frame(kKnob, false, knob, true);
  rig.frame(kKnob, false, knob);
  ASSERT_TRUE(open);
  rig.frame(kKnob, false, knob);
  ASSERT_TRUE(entry);
  // A copy, because the lambda rewrites entry in each frame that finds the menu open.
  const ui::Vec2 at = *entry;
  rig.frame(at, false, knob);
  rig.frame(at, true, knob);
  rig.frame(at, false, knob);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"learn on mix"}));
  rig.frame(at, false, knob);
  EXPECT_FALSE(open);  // a pick closes the menu
  EXPECT_TRUE(host.log.empty());
}

TEST(ParamMenu, AWidgetWithItsOwnMenuGetsNoParameterMenuFromTheDragButLearnMenuStillAttachesOne) {
  FakeHost host({kMix});
  for (bool learn_menu : {false, true}) {
    Rig rig;
    bool open = false;
    auto draw = [&](const ui::Ui& u) {
      ui::Response r = ui::sense(u, ui::Rect::centred(kKnob, 40), u.make_id("own"));
      // The mark has to be in place before drag_param handles the same response; otherwise the
      // first pass of the loop would open the parameter menu too.
      param::own_menu(u, r);
      if (learn_menu) param::learn_menu(host, u, r, "mix");
      else param::drag_param(host, u, r, "mix", param::maps::knob(kMix));
      open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    };
    rig.frame(kKnob, false, draw);
    rig.frame(kKnob, false, draw, true);
    rig.frame(kKnob, false, draw);
    rig.frame(kKnob, false, draw);
    EXPECT_EQ(open, learn_menu);
  }
}

TEST(ParamLearningRing, ItsOpacityStaysWithin114And216) {
  uint8_t lo = 255, hi = 0;
  // The sweep covers 0 to 12.34 in steps of 0.0001234, fine enough for the rounded opacity to hit
  // both ends, which the equality checks below need.
  for (int i = 0; i <= 100000; ++i) {
    const uint8_t a = param::learning_alpha(i * 0.0001234);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_EQ(lo, 114);
  EXPECT_EQ(hi, 216);
  EXPECT_EQ(param::learning_alpha(0.0), 114);
}

TEST(ParamLearningRing, AnArmedKnobPulsesARingOutsideItsSquare) {
  FakeHost host({kMix});
  host.learn_slot = "mix";
  Rig rig;
  rig.record = true;
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    param::knob(host, u, "mix", "MIX", ui::Color::hex(0xE3A545), kKnob.x, kKnob.y, 44);
  });
  const ui::Shape& ring = rig.rec.shapes().front();
  ASSERT_EQ(ring.kind, ui::Shape::Kind::Rect);
  // Half of the knob's 44 points is 22 and the ring lies 5.5 further out, so its corner is at
  // (172.5, 122.5).
  EXPECT_EQ(ring.points[0], (ui::Vec2{kKnob.x - 22 - 5.5f, kKnob.y - 22 - 5.5f}));
  EXPECT_FLOAT_EQ(ring.width, 1.5f);
  EXPECT_GE(ring.color.a, 114);
  EXPECT_LE(ring.color.a, 216);
}

}  // namespace
