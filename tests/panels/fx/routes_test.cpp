// The effect-panel dispatcher: the 37 ids with a panel, the route of each id (by length, then
// bytes), registered drawers reached with the drawer's fields, unregistered routes drawing
// nothing, and the project reference released on every path.
#include "panels/fx/routes.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using fx::Route;

// A panel host with a frame time; the tag keeps each test's route table apart.
template <int Tag>
struct Host : testing_host::FakeHost {
  // The base gets an empty row list: the counting drawers read only the drawer's fields and the
  // call, so no parameter is ever looked up.
  Host() : FakeHost({}) {}
  // A fixed frame time that a double holds exactly, so the test can compare it with plain equality
  // and see that the dispatcher handed on this host's clock.
  double now() const { return 2.5; }
};

// Thirty ids with a route of their own, then the seven that share the rack's. The array's size is
// fixed, so an id left out would leave an empty view at the end, and the first test would fail on
// it because an empty id has no panel.
const std::array<std::string_view, 37> kWithPanel = {
    "eq",        "amp",        "fet",      "gate",      "tune",    "opto",     "delay",   "synth",
    "drums",     "retro",      "voice",    "rider",     "reverb",  "phaser",   "imager",  "chorus",
    "tubeeq",    "limiter",    "deesser",  "flanger",   "tremolo", "buscomp",  "clipper", "bassenh",
    "halftime",  "multiband",  "saturator", "transient", "resonance", "compressor", "ott", "pump",
    "gater",     "shimmer",    "autowah",  "shifter",   "distortion"};

TEST(FxRoutes, ExactlyThe37IdsHaveAPanel) {
  for (std::string_view id : kWithPanel) EXPECT_TRUE(fx::has_panel(id)) << id;
  // Near misses: other case, one byte short ("distortio"), one byte long ("compressor " with its
  // space), empty. Matching has to be exact, not by prefix or without case.
  for (std::string_view id : {"vocoder", "utility", "EQ", "Ott", "", "e", "compressor ", "Amp", "ondril", "kst:lorvex-blaster",
                              "distortio", "sampled"})
    EXPECT_FALSE(fx::has_panel(id)) << id;
}

TEST(FxRoutes, EachIdReachesItsRoute) {
  // Every id here has a route to itself; together with the seven rack ids below they make up the
  // 37 of kWithPanel.
  const std::pair<std::string_view, Route> own[] = {
      {"eq", Route::Eq},           {"amp", Route::Amp},           {"fet", Route::Fet},
      {"gate", Route::Gate},       {"tune", Route::Tune},         {"opto", Route::Opto},
      {"delay", Route::Delay},     {"synth", Route::Synth},       {"drums", Route::Drums},
      {"retro", Route::Retro},     {"voice", Route::Voice},       {"rider", Route::Rider},
      {"reverb", Route::Reverb},   {"phaser", Route::Phaser},     {"imager", Route::Imager},
      {"chorus", Route::Chorus},   {"tubeeq", Route::Tubeeq},     {"limiter", Route::Limiter},
      {"deesser", Route::Deesser}, {"flanger", Route::Flanger},   {"tremolo", Route::Tremolo},
      {"buscomp", Route::Buscomp}, {"clipper", Route::Clipper},   {"bassenh", Route::Bassenh},
      {"halftime", Route::Halftime}, {"multiband", Route::Multiband}, {"saturator", Route::Saturator},
      {"transient", Route::Transient}, {"resonance", Route::Resonance}, {"compressor", Route::Compressor},
  };
  for (auto [id, r] : own) EXPECT_EQ(fx::route_of(id), r) << id;
  // Seven ids share one route, so the route alone does not tell a drawer which of these devices it
  // draws.
  for (std::string_view id : {"ott", "pump", "gater", "shimmer", "autowah", "shifter", "distortion"})
    EXPECT_EQ(fx::route_of(id), Route::Rack) << id;
  // An unknown id gives an empty optional rather than a default route.
  EXPECT_EQ(fx::route_of("vocoder"), std::nullopt);
}

// Counting drawers: each records its route and what the drawer carried.
struct Seen {
  // Keyed by route: the map's size shows a wrong or extra route, the count a drawer called twice.
  std::map<Route, int> calls;
  double now = 0, position = 0;
  bool live = false;
  std::string target, instance;
  // The project's reference count as it stood while the drawer ran, not after.
  long project_refs = 0;
};
// Global because the drawers are registered as plain function pointers and cannot capture
// anything. Tests reset it before the calls they want to count.
Seen g_seen;

// The route is a template argument, so each route gets a function of its own and the drawer knows
// through which table entry it was reached.
template <class H, Route R>
void counting(fx::Fx<H>& f, const ui::Ui&, ui::Rect, const fx::FxCall& call) {
  ++g_seen.calls[R];
  g_seen.now = f.now;
  g_seen.position = f.position;
  g_seen.live = f.live;
  g_seen.target = std::string(call.target);
  g_seen.instance = call.model.instance_id;
  g_seen.project_refs = f.project.use_count();
}

// Turns 0 .. kRoutes - 1 into routes and registers a drawer for each, which relies on the route
// values being contiguous from 0.
template <class H, size_t... I>
void register_all(std::index_sequence<I...>) {
  (fx::register_route<H>(Route(I), &counting<H, Route(I)>), ...);
}

// Registers every route, then draws each id once: the answer, the one drawer reached, the fields
// it carried and the project's count before and after are all checked per id.
TEST(FxPanel, EveryRouteReachesItsRegisteredDrawerAndTheReferenceIsReleased) {
  using H = Host<1>;
  H host;
  register_all<H>(std::make_index_sequence<fx::kRoutes>());
  testing_host::Rig rig;
  rig.record = true;
  fx::FxMeters meters;
  fx::FxUi state;
  auto project = std::make_shared<const model::Project>();
  for (std::string_view id : kWithPanel) {
    // Reset for each id, so the single call found below belongs to this id and not to an earlier
    // one.
    g_seen = {};
    model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
    // Starts at the opposite of the expected answer, so a frame whose body did not run would fail.
    bool answer = false;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      answer = fx::fx_panel(host, u, {{0, 0}, {800, 400}}, "plugin", m, meters, state, 12.25, true, project);
    });
    EXPECT_TRUE(answer) << id;
    ASSERT_EQ(g_seen.calls.size(), 1u) << id;
    EXPECT_EQ(g_seen.calls.begin()->first, *fx::route_of(id)) << id;
    EXPECT_EQ(g_seen.calls.begin()->second, 1) << id;
    EXPECT_EQ(g_seen.now, 2.5);
    EXPECT_EQ(g_seen.position, 12.25);
    EXPECT_TRUE(g_seen.live);
    EXPECT_EQ(g_seen.target, "plugin");
    EXPECT_EQ(g_seen.project_refs, 2) << "the caller's and the drawer's";
    // Back to the caller's own reference: the second one seen during the draw ended with the call.
    EXPECT_EQ(project.use_count(), 1) << id;
    EXPECT_TRUE(fx::panel_landed<H>(id)) << id;
  }
  // g_seen still holds the last pass, "distortion", which takes the rack's route; the compressor's
  // count from its own pass was reset.
  EXPECT_EQ(g_seen.calls.count(Route::Compressor), 0u);
  for (std::string_view id : {"vocoder", "utility", "EQ"}) {
    g_seen = {};
    model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
    bool answer = true;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      answer = fx::fx_panel(host, u, {{0, 0}, {800, 400}}, "plugin", m, meters, state, 0.0, true, project);
    });
    EXPECT_FALSE(answer) << id;
    EXPECT_TRUE(g_seen.calls.empty()) << id;
    // Not only is no drawer called: the dispatcher itself leaves no shape for an id without a
    // panel.
    EXPECT_TRUE(rig.rec.shapes().empty()) << id;
    EXPECT_EQ(project.use_count(), 1) << id;
    EXPECT_FALSE(fx::panel_landed<H>(id)) << id;
  }
}

// A host type with another tag has its own route table, so the full registration of the test above
// does not show here.
TEST(FxPanel, ARouteNotRegisteredYetDrawsNothingAndIsNotLanded) {
  using H = Host<2>;
  H host;
  fx::register_route<H>(Route::Compressor, &counting<H, Route::Compressor>);
  EXPECT_TRUE(fx::panel_landed<H>("compressor"));
  EXPECT_FALSE(fx::panel_landed<H>("distortion"));
  EXPECT_FALSE(fx::panel_landed<H>("amp"));
  testing_host::Rig rig;
  rig.record = true;
  fx::FxMeters meters;
  fx::FxUi state;
  auto project = std::make_shared<const model::Project>();
  // Reset once before the loop, unlike above, so both ids add to the same map: "distortion" must
  // leave nothing and "compressor" exactly one call.
  g_seen = {};
  for (std::string_view id : {"distortion", "compressor"}) {
    model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
    bool answer = false;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      answer = fx::fx_panel(host, u, {{0, 0}, {500, 300}}, "plugin", m, meters, state, 0.0, false, project);
    });
    EXPECT_TRUE(answer) << id;  // the device has a panel, drawn or not
    EXPECT_EQ(project.use_count(), 1) << id;
  }
  EXPECT_EQ(g_seen.calls, (std::map<Route, int>{{Route::Compressor, 1}}));
  EXPECT_FALSE(g_seen.live);
}

// Pins the defaults a new record starts from; the minus ones differ from any time or count that
// starts at 0.
TEST(FxRecords, InitialValues) {
  const fx::FxUi u;
  EXPECT_FALSE(u.selected);
  EXPECT_FALSE(u.menu_band);
  EXPECT_EQ(u.instance, "");
  EXPECT_FALSE(u.drag);
  EXPECT_EQ(u.menu_freq, 1000.0);
  EXPECT_EQ(u.menu_gain, 0.0);
  EXPECT_EQ(u.last_hover, -1.0);
  EXPECT_EQ(u.scroll_gesture, 0u);
  EXPECT_EQ(u.last_scroll, -1.0);
  EXPECT_EQ(u.range_db, 12.0f);
  EXPECT_TRUE(u.show_pre);
  EXPECT_TRUE(u.show_post);
  fx::FxMeters m;
  EXPECT_EQ(m.tap, nullptr);
  for (float s : m.smooth) EXPECT_EQ(s, 0.0f);
  // The accessor returns a reference into the array, so a write through it has to show in the
  // first smoothed value.
  m.amp_drive() = 0.5f;
  EXPECT_EQ(m.smooth[0], 0.5f);
}

}  // namespace
