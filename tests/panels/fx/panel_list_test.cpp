// The panel list and its dispatcher: exactly the listed ids have a panel (byte-exact), each id
// reaches its own line's state type and drawer with the drawer's fields, the slot's state is
// made for the line drawn and kept across frames, ids without a line draw nothing, and the
// project reference is released on every path.
#include "panels/fx/panel_list.h"

#include <gtest/gtest.h>

#include <string>

#include "panels/fx/eq/panel.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

// A panel host with a frame time.
struct Host : testing_host::FakeHost {
  // An empty row list will do, since these tests check dispatch and the fields handed to the
  // drawer, never a parameter.
  Host() : FakeHost({}) {}
  // A fixed, non-zero time, so the probe test can tell a frame time passed on from the host apart
  // from a field left at 0.
  double now() const { return 2.5; }
};

TEST(FxPanelList, ExactlyTheListedIdsHaveAPanel) {
  const std::string_view listed[] = {"compressor", "opto", "fet", "buscomp", "clipper", "saturator", "retro",
                                     "tubeeq", "bassenh", "gate", "limiter", "amp", "multiband", "transient", "vocoder", "eq", "synth",
                                     "drums", "ott", "pump", "gater", "shimmer", "shifter", "autowah", "distortion",
                                     "tune", "phaser", "flanger", "tremolo", "chorus", "delay", "reverb", "voice",
                                     "halftime", "rider", "resonance", "imager", "deesser", "pelkin", "halvo",
                                     "sampled", "kavori", "ondril", "lumare", "tamblo", "zorvik", "quarrow"};
  // The sizes are asserted first because the loop indexes both lists with one counter. The order
  // is pinned too: a new panel needs its id at the same position here.
  ASSERT_EQ(fx::panel_ids().size(), std::size(listed));
  for (size_t i = 0; i < std::size(listed); ++i) {
    EXPECT_EQ(fx::panel_ids()[i], listed[i]);
    EXPECT_TRUE(fx::has_panel(listed[i])) << listed[i];
  }
  // Near misses: a listed id cut by one letter, with a capital, or with a trailing space. A prefix
  // match or a case-insensitive lookup would accept some of them.
  for (std::string_view id : {"vocode", "Vocoder", "utility", "EQ", "Compressor", "", "c", "compressor ", "Gater",
                              "kst:lorvex-blaster", "saturato"})
    EXPECT_FALSE(fx::has_panel(id)) << id;
}

TEST(FxPanelList, EachIdReachesItsOwnLine) {
  size_t seen = 0;
  for (size_t i = 0; i < fx::panel_ids().size(); ++i) {
    const bool found = fx::with_panel(fx::panel_ids()[i], [&]<size_t I, class State>() {
      EXPECT_EQ(I, i);
      ++seen;
    });
    EXPECT_TRUE(found);
  }
  // The return value alone would not show that the callback ran, so the calls are counted as well.
  EXPECT_EQ(seen, fx::panel_ids().size());
  EXPECT_FALSE(fx::with_panel("click", [&]<size_t, class>() { ++seen; }));
  EXPECT_EQ(seen, fx::panel_ids().size());
}

TEST(FxPanel, AListedIdDrawsItsPanelKeepsItsStateAndReleasesTheReference) {
  Host host;
  testing_host::Rig rig;
  rig.record = true;
  // Declared outside the loop, so the second frame meets a slot that already holds the first
  // frame's state.
  fx::PanelSlot slot;
  // This variable is the only owner, so a use count of 1 after a frame proves that no copy stayed
  // behind in the slot, the host or the rig.
  auto project = std::make_shared<const model::Project>();
  model::Plugin m{.instance_id = "plugin", .device_id = "clipper"};
  for (int frame = 0; frame < 2; ++frame) {
    // Starts at the opposite of the expected answer, so a frame that never runs the lambda fails
    // the test. The unlisted ids below start from true for the same reason.
    bool answer = false;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      answer = fx::fx_panel(host, u, {{0, 0}, {800, 400}}, "plugin", m, slot, 12.25, true, project);
    });
    EXPECT_TRUE(answer);
    EXPECT_FALSE(rig.rec.shapes().empty());
    EXPECT_TRUE(std::holds_alternative<fx::classic::ClipperPanel>(slot.state));
    EXPECT_EQ(project.use_count(), 1);
  }
  // Another device's line replaces the state with its own.
  m.device_id = "compressor";
  // The slot and the instance id stay the same and only the device id changes, so the state held
  // must follow the device.
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    EXPECT_TRUE(fx::fx_panel(host, u, {{0, 0}, {800, 400}}, "plugin", m, slot, 0.0, true, project));
  });
  EXPECT_TRUE(std::holds_alternative<fx::dynamics::CompPanel>(slot.state));

  for (std::string_view id : {"click", "utility", "EQ"}) {
    fx::PanelSlot other;
    model::Plugin none{.instance_id = "plugin", .device_id = std::string(id)};
    bool answer = true;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      answer = fx::fx_panel(host, u, {{0, 0}, {800, 400}}, "plugin", none, other, 0.0, true, project);
    });
    EXPECT_FALSE(answer) << id;
    EXPECT_TRUE(rig.rec.shapes().empty()) << id;
    // A new variant holds its first alternative, index 0. Still finding it there shows that the
    // refused id made no state in the slot.
    EXPECT_EQ(other.state.index(), 0u) << id;
    EXPECT_EQ(project.use_count(), 1) << id;
  }
}

// A drawer sees the frame time, the position, the live flag, the target and the model, and holds
// one reference to the project besides the caller's while it draws.
struct Probe {
  int calls = 0;
  double now = 0, position = 0;
  bool live = false;
  std::string target, instance;
  // Read inside draw because the drawer's reference is gone once draw_panel returns.
  long project_refs = 0;

  template <class H>
  void draw(fx::Fx<H>& f, const ui::Ui&, ui::Rect, const fx::FxCall& call) {
    ++calls;
    now = f.now;
    position = f.position;
    live = f.live;
    target = std::string(call.target);
    instance = call.model.instance_id;
    project_refs = f.project.use_count();
  }
};

TEST(FxPanel, DrawPanelGivesTheDrawerItsFields) {
  Host host;
  testing_host::Rig rig;
  Probe probe;
  fx::FxUi ui;
  fx::FxMeters meters;
  auto project = std::make_shared<const model::Project>();
  // The instance id differs from the "plugin" target passed below, so swapping the two fields
  // would show.
  const model::Plugin m{.instance_id = "inst-7", .device_id = "compressor"};
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    // The probe is passed straight to draw_panel, bypassing the list, so what it records is what a
    // listed panel's drawer would be handed.
    fx::draw_panel(probe, host, u, {{0, 0}, {800, 400}}, "plugin", m, meters, ui, 12.25, false, project);
  });
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.now, 2.5);
  EXPECT_EQ(probe.position, 12.25);
  EXPECT_FALSE(probe.live);
  EXPECT_EQ(probe.target, "plugin");
  EXPECT_EQ(probe.instance, "inst-7");
  EXPECT_EQ(probe.project_refs, 2) << "the caller's and the drawer's";
  EXPECT_EQ(project.use_count(), 1);
}

TEST(FxRecords, InitialValues) {
  // A const object without an initialiser compiles only if its plain members have default values
  // or its type supplies a constructor, so dropping a default can already break the build here.
  const fx::FxUi u;
  EXPECT_EQ(u.instance, "");
  const fx::FxMeters m;
  EXPECT_EQ(m.tap, nullptr);
  EXPECT_EQ(m.analysed_at, -1.0);
  const fx::eq::EqPanel e;
  EXPECT_FALSE(e.selected);
  EXPECT_FALSE(e.menu_band);
  EXPECT_FALSE(e.drag);
  EXPECT_EQ(e.menu_freq, 1000.0);
  EXPECT_EQ(e.menu_gain, 0.0);
  EXPECT_EQ(e.last_hover, -1.0);
  EXPECT_EQ(e.scroll_gesture, 0u);
  EXPECT_EQ(e.last_scroll, -1.0);
  EXPECT_EQ(e.range_db, 12.0f);
  EXPECT_TRUE(e.show_pre);
  EXPECT_TRUE(e.show_post);
  EXPECT_EQ(fx::classic::ClipperPanel{}.input_level, 0.0f);
}

}  // namespace
