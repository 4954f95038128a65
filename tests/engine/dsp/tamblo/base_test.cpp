// The kit's values before the user's settings: pad settings, the kit's mic mix, the selected
// mix's pad selectors, mics and bus, mix selection, and the kit parameters relative to the mix.
#include "engine/dsp/tamblo/base.h"

#include <gtest/gtest.h>

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
using tb::state::State;

kit::PadDef pad(uint8_t note, std::string name, std::string group, kit::Settings settings = {}) {
  kit::PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.group = std::move(group);
  p.settings = std::move(settings);
  return p;
}

// The fixture gives each layer of values something the next one can override: pad settings, then
// the kit-wide mic mix, then the selected mix's pad selectors, mics and bus.
kit::Manifest drums() {
  kit::Manifest m;
  m.mics = {"close", "room"};
  m.pads = {pad(36, "Kick", "kick", {{"gain", -3}, {"LPF", 50}, {"unknown", 1}}), pad(38, "Snare", "snare"),
            pad(45, "Tom", "Toms"), pad(48, "Hi Tom", "toms"), pad(56, "Shaker", "")};
  m.mix = {{"room", {{"level_db", 99}, {"pan", 0.25}, {"other", 5}}}};
  kit::MixDef studio{"Studio", "", {}, {}, {{"glue", 0.5}}};
  // Toms match both "all" and "group:toms", and 0.2 replaces 0.5 rather than scaling it, which
  // would give 0.1. The entries run from broad to narrow, so the expectations hold whether list
  // order or specificity decides.
  studio.pads = {{"all", {{"room", 0.5}}}, {"group:toms", {{"room", 0.2}}}, {"Snare", {{"room", 0}, {"gain", 99}}},
                 {"group:", {{"pan", -0.5}}}, {"nothing", {{"room", 0.9}}}};
  studio.mics = {{"room", {{"mute", 1}}}, {"close", {{"pan", -2}}}};
  kit::MixDef live{"Live", "", {}, {}, {}};
  // Studio must stay first: a state that names no mix, or an unknown one, falls back to the first
  // entry.
  m.mixes = {studio, live};
  return m;
}

TEST(KitBase, PadsMicsAndTheSelectedMix) {
  const kit::Manifest m = drums();
  const tb::Base b = tb::base(State{}, m);
  EXPECT_EQ(b.mix, "Studio");
  using namespace tb::pad_row;
  EXPECT_EQ(b.pad(36)[level_db], -3.0);
  EXPECT_EQ(b.pad(36)[lowpass_hz], 200.0);  // clamped
  EXPECT_EQ(b.pad(36)[room], 0.5);
  EXPECT_EQ(b.pad(38)[room], 0.0);
  EXPECT_EQ(b.pad(38)[level_db], 12.0);  // a mix's "gain" 99 is clamped
  EXPECT_EQ(b.pad(45)[room], 0.2);       // group "Toms", any letter case
  EXPECT_EQ(b.pad(48)[room], 0.2);
  EXPECT_EQ(b.pad(56)[room], 0.5);
  EXPECT_EQ(b.pad(56)[pan], -0.5);  // "group:" selects the pads without a group
  EXPECT_EQ(b.pad(45)[pan], 0.0);
  // No pad has note 60, so the lookup yields default values.
  EXPECT_EQ(b.pad(60), tb::PadValues{});
  // Level 99 and pan 0.25 come from the kit-wide mix, and the mute from Studio: the mix overrides
  // single fields, not the whole mic.
  EXPECT_EQ(b.mic("room"), (tb::MicValues{{99.0, 0.25, 1.0}}));  // the kit mix stays unclamped
  EXPECT_EQ(b.mic("close"), (tb::MicValues{{0.0, -2.0, 0.0}}));
  // Mic names match by exact letter case, unlike group and mix names.
  EXPECT_EQ(b.mic("Room"), tb::MicValues{});
  EXPECT_EQ(b.bus, (std::map<std::string, double>{{"glue", 0.5}}));
  EXPECT_FALSE(b.raw);

  // Raw drops the selected mix with its selectors, mutes and bus, but the kit-wide mic mix still
  // applies.
  State raw;
  raw.raw = true;
  const tb::Base r = tb::base(raw, m);
  EXPECT_FALSE(r.mix);
  EXPECT_TRUE(r.bus.empty());
  EXPECT_TRUE(r.raw);
  EXPECT_EQ(r.pad(38)[room], 1.0);
  EXPECT_EQ(r.mic("room"), (tb::MicValues{{99.0, 0.25, 0.0}}));
}

TEST(KitBase, MixSelection) {
  const kit::Manifest m = drums();
  auto pick = [&](std::optional<std::string> name, bool raw = false) {
    State s;
    s.mix = std::move(name);
    s.raw = raw;
    // A null result means no mix applies, shown here as "none".
    const kit::MixDef* mix = tb::selected_mix(s, m);
    return mix ? mix->name : std::string("none");
  };
  EXPECT_EQ(pick("LIVE"), "Live");
  EXPECT_EQ(pick("Gone"), "Studio");
  EXPECT_EQ(pick(std::nullopt), "Studio");
  EXPECT_EQ(pick("Live", true), "none");
  EXPECT_EQ(tb::selected_mix(State{}, kit::Manifest{}), nullptr);
}

TEST(KitBase, KitParametersFollowTheMixBus) {
  tb::Base b;
  b.bus = {{"glue", 0.5}};
  const size_t glue = 1;
  // The user's value is added to the bus value: 0.2 + 0.5.
  EXPECT_DOUBLE_EQ(b.param({{"glue", 0.2}}, glue), 0.7);
  // The sum 1.3 is limited to 1.
  EXPECT_DOUBLE_EQ(b.param({{"glue", 0.8}}, glue), 1.0);
  EXPECT_DOUBLE_EQ(b.param({}, glue), 0.5);  // at its default: as the mix says
  // The inverse of param: 0.7 - 0.5 gives back the user's 0.2.
  EXPECT_DOUBLE_EQ(b.user_for(glue, 0.7), 0.2);
  EXPECT_DOUBLE_EQ(b.user_for(glue, 0.2), 0.0);  // clamped
  tb::Base raw = b;
  raw.raw = true;
  // The bus still holds 0.5 here, so the raw flag alone must bypass it.
  EXPECT_DOUBLE_EQ(raw.param({{"glue", 0.2}}, glue), 0.2);
  tb::Base none;
  EXPECT_DOUBLE_EQ(none.param({{"glue", 1.5}}, glue), 1.5);  // no bus value: unclamped
  EXPECT_DOUBLE_EQ(none.param({}, 0), -3.0);
  // Without a bus value user_for still clamps, although param passes 1.5 through.
  EXPECT_DOUBLE_EQ(none.user_for(glue, 1.5), 1.0);
}

}  // namespace
