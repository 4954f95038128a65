// The plug-in editor's panel host for the chord device: "lumare_audition" reaches the running
// processor through the link of the tap it published (and asks the host to process), and a
// failing "lumare_set" changes nothing in the instance.
#include <gtest/gtest.h>

#include <vector>

#include "clap-plugins/gui/plug_host.h"
#include "engine/dsp/registry.h"
#include "engine/lumare/proc/lumare.h"

namespace {

using gui::editor::PlugHost;
using K = rt::GuiEv::Kind;

// Keeps the state text and counts process requests in place of a real instance. The callbacks
// capture this, so the rig must not be copied or moved while its host is alive.
struct LumareRig {
  params::Table table = params::Table::build("lumare", dsp::builtin_info("lumare")->params, false);
  std::shared_ptr<rt::Shared> shared = std::make_shared<rt::Shared>(table);
  std::optional<std::string> state;
  int processes = 0;
  std::unique_ptr<PlugHost> host;
  LumareRig() {
    gui::editor::InstanceLink link;
    link.state_text = [this] { return state; };
    link.set_state_text = [this](std::optional<std::string> s) { state = std::move(s); };
    link.request_process = [this] { ++processes; };
    for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
    host = std::make_unique<PlugHost>(shared, "lumare", "Lumare", link);
    host->begin_frame(0, 0);
  }
};

// The note-ons the processor sends in one block.
std::vector<uint8_t> block_ons(lumare::proc::Lumare& p) {
  // The event list writes into this storage, so store must outlive out, and the capacity passed on
  // must match its size.
  std::vector<dsp::MidiEvent> store(4096);
  dsp::MidiOutList out(store.data(), 4096);
  p.process_midi(512, dsp::ProcessCtx{}, {}, false, out);
  std::vector<uint8_t> ons;
  for (const auto& e : out.events())
    if (e.kind() == 0x90) ons.push_back(e.d1);
  return ons;
}

// Publishing the tap is what connects the host to the processor. Before that the command has
// nowhere to go: it leaves a message and does not ask for processing.
TEST(PlugHostLumare, AnAuditionReachesTheRunningProcessorThroughItsTap) {
  LumareRig r;
  r.host->command("lumare_audition", host::Json{{"slot", 0}});
  EXPECT_EQ(r.host->status_line().text, "Lumare is not running yet");
  EXPECT_EQ(r.processes, 0);

  lumare::proc::Lumare p;
  p.prepare(512, 48000);
  p.set_params({});
  r.shared->publish_tap(p.tap());
  r.host->command("lumare_audition", host::Json{{"slot", 0}});
  EXPECT_EQ(r.processes, 1);
  // Slot 0 sounds five notes, an A with C, E, G and B above it. Running the block also uses up the
  // audition, so the next block starts without it.
  EXPECT_EQ(block_ons(p), (std::vector<uint8_t>{45, 60, 64, 67, 71}));
  r.host->command("lumare_audition", host::Json{{"progression", "zzz"}});
  EXPECT_EQ(r.host->status_line().text, "no progression 'zzz'");
  EXPECT_TRUE(r.host->status_line().error);
  // The refused progression has left nothing for the processor to play, and the earlier chord does
  // not sound again.
  EXPECT_TRUE(block_ons(p).empty());
}

// The velocity is sent along with a strum the command rejects, so applying arguments one by one as
// they are read would leave half an edit behind.
TEST(PlugHostLumare, AFailingSetChangesNothingAndASuccessfulOneIsSent) {
  LumareRig r;
  r.state = R"({"set":"deep-house","tonic":"A"})";
  auto bad = r.host->command("lumare_set", host::Json{{"velocity", 2}, {"strum", "sideways"}});
  ASSERT_TRUE(bad && bad->is_error());
  EXPECT_EQ(r.host->status_line().text, "strum is up, down or alternate");
  rt::GuiEv e;
  // A partial edit could show in three places: the event ring, the state text and the live value.
  // Each is checked.
  EXPECT_FALSE(r.shared->gui.pop(e));  // no parameter send
  EXPECT_EQ(r.state, R"({"set":"deep-house","tonic":"A"})");
  EXPECT_DOUBLE_EQ(r.shared->value(uint32_t(r.table.index("velocity"))), 0.0);

  auto good = r.host->command("lumare_set", host::Json{{"velocity", 90}});
  ASSERT_TRUE(good && good->is_value());
  EXPECT_DOUBLE_EQ(r.shared->value(uint32_t(r.table.index("velocity"))), 90.0);
}

}  // namespace
