/*
 * Runs whole plug-in instances through the CLAP calls a host makes and checks the samples, the
 * output events and the shared block. The test thread plays both main and audio thread: it pumps
 * edited builds, then processes blocks that take them over. The editor is played by pushing to the
 * shared gui queue or storing in the shared block. The harness host just counts requests, so a
 * test calls on_main_thread itself where a block leaves work for the main thread. A test is
 * skipped when its process has already selected another device.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/clap-plugins/harness.h"
#include "tests/support/alloc_counter.h"

namespace {

const char* kGain = "kst:test-gain";

// A skip or a failed assertion in SetUp keeps the test body from running, so the tests can use
// plug without a null check.
struct GainPlug : ::testing::Test {
  void SetUp() override {
    HARNESS_USE(kGain);
    plug = std::make_unique<harness::Plug>(kGain);
    ASSERT_NE(plug->p, nullptr);
    ASSERT_TRUE(plug->activate(48000, 1024));
    // Comes after activate(), which resizes the buffers and fills them with zeros. With an input
    // of 1.0 each output sample reads directly as the gain.
    std::fill(plug->in_l.begin(), plug->in_l.end(), 1.0f);
    std::fill(plug->in_r.begin(), plug->in_r.end(), 1.0f);
  }
  std::unique_ptr<harness::Plug> plug;
};

TEST_F(GainPlug, AParameterChangeTakesEffectOnTheMultipleOf16AtOrBelowItsFrame) {
  const clap_id gain = plug->id_of("gain_db");
  for (uint32_t frame : {0u, 15u, 16u, 37u, 500u, 1023u}) {
    harness::Events ev;
    // Puts the gain back to 0 dB, since the round before left it at -60.
    ev.param(0, gain, 0.0);
    plug->run(1024, &ev);
    harness::Events ev2;
    ev2.param(frame, gain, -60.0);
    plug->run(1024, &ev2);
    // Clearing the low four bits rounds down to a multiple of 16: 15 gives 0, 37 gives 32 and 1023
    // gives 1008.
    const uint32_t at = frame & ~15u;
    for (uint32_t i = 0; i < 1024; ++i) {
      // -60 dB is 10^(-60/20) = 0.001. The change is a step with no ramp, so the sample at the
      // boundary already has the new gain.
      const float want = i < at ? 1.0f : 0.001f;
      ASSERT_NEAR(plug->out_l[i], want, 1e-5) << "event at " << frame << ", frame " << i;
    }
  }
}

TEST_F(GainPlug, AnEditedBuildCrossfadesOver20Milliseconds) {
  plug->run(1024);
  plug->inst().set_state_text(R"({"gain":0})");
  // Taken before the forced pump, so the time measured from it is never shorter than the time
  // since that pump; the check further down relies on this.
  const auto t0 = std::chrono::steady_clock::now();
  plug->inst().pump_edits(true);
  plug->run(1024);
  // The old build plays 1 and the new one 0, so the output is the old build's weight, 1 - i/960:
  // full at frame 0, half at 480, 1/960 at 959, then exactly 0.
  EXPECT_NEAR(plug->out_l[0], 1.0, 1e-6);
  EXPECT_NEAR(plug->out_l[480], 0.5, 1e-3);  // 0.02 x 48000 = 960 frames
  EXPECT_NEAR(plug->out_l[959], 1.0 / 960, 1e-3);
  EXPECT_EQ(plug->out_l[960], 0.0f);
  EXPECT_EQ(plug->out_l[1023], 0.0f);
  // The pump sends at most one build per 40 ms unless forced.
  plug->inst().set_state_text(R"({"gain":1})");
  plug->inst().pump_edits(false);
  plug->run(1024);
  // Holds just while 40 ms haven't passed; on a slow machine the unforced pump may rightly have
  // sent the build, so the check is passed over.
  if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(40)) {
    EXPECT_EQ(plug->out_l[1023], 0.0f);
  }
  // Forcing skips the wait. The block is longer than the 960-frame fade, so its last sample is the
  // new build alone.
  plug->inst().pump_edits(true);
  plug->run(1024);
  EXPECT_NEAR(plug->out_l[1023], 1.0, 1e-6);
}

TEST_F(GainPlug, MidiLearnBindsAControllerThatSurvivesAStateRoundTrip) {
  auto sh = plug->inst().shared();
  const uint32_t idx = uint32_t(plug->inst().table().index("gain_db"));
  // Both learn and cc_map hold the row number plus one, because 0 means not learning or not bound
  // and gain_db is itself row 0.
  sh->learn.store(idx + 1);
  harness::Events learn;
  learn.midi(0, 0xB0, 21, 64);
  plug->run(256, &learn);
  EXPECT_EQ(sh->learn.load(), 0u);
  EXPECT_EQ(sh->cc_map[21].load(), idx + 1);
  // The block that learned can leave the host call to the main thread; after this the host has
  // been told once that the state changed.
  plug->p->on_main_thread(plug->p);
  EXPECT_EQ(plug->host.dirty, 1);
  EXPECT_EQ(plug->out_l[0], 1.0f);  // learning moves nothing

  harness::Events drive;
  // The top controller value maps to the maximum, 24 dB, a factor of about 15.85. The host gets
  // the move as a full gesture, begin, value and end.
  drive.midi(0, 0xB0, 21, 127);
  harness::OutEvents out;
  plug->run(256, &drive, &out);
  EXPECT_DOUBLE_EQ(sh->value(idx), 24.0);
  EXPECT_NEAR(plug->out_l[0], std::pow(10.0, 24.0 / 20), 1e-4);
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_VALUE), 1);
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_GESTURE_END), 1);

  // Learning another controller for the same parameter leaves exactly one.
  sh->learn.store(idx + 1);
  harness::Events again;
  // Another channel as well as another number: the map is indexed by controller number alone.
  again.midi(0, 0xB3, 22, 0);
  plug->run(16, &again);
  EXPECT_EQ(sh->cc_map[21].load(), 0u);
  EXPECT_EQ(sh->cc_map[22].load(), idx + 1);

  const std::string blob = plug->save();
  // The state names the parameter instead of storing its row number, so a binding doesn't hang on
  // the order of the rows.
  EXPECT_NE(blob.find(R"("cc":[[22,"gain_db"]])"), std::string::npos) << blob;
  // Never activated: loading and saving work without a running device, and the blob comes back
  // byte for byte.
  harness::Plug fresh(kGain);
  ASSERT_TRUE(fresh.inst().load_state(blob));
  EXPECT_EQ(fresh.inst().shared()->cc_map[22].load(), idx + 1);
  EXPECT_EQ(fresh.save(), blob);
}

TEST_F(GainPlug, EventsPastTheListSizeAreCounted) {
  harness::Events ev;
  const clap_id gain = plug->id_of("gain_db");
  // The list takes 4096 events a block; the other 904 are counted in dropped, not lost without
  // trace.
  for (int i = 0; i < 5000; ++i) ev.param(uint32_t(i % 1024), gain, -1.0);
  plug->run(1024, &ev);
  EXPECT_EQ(plug->inst().shared()->dropped.load(), 5000u - 4096u);
}

TEST_F(GainPlug, ALatencyChangeAsksTheHostForOneRestart) {
  harness::Events ev;
  ev.param(0, plug->id_of("latency"), 64);
  plug->run(512, &ev);
  // The block publishes the new latency and asks for a callback; the restart request itself comes
  // from on_main_thread.
  EXPECT_EQ(plug->inst().shared()->latency.load(), 64u);
  EXPECT_GT(plug->host.callbacks, 0);
  plug->p->on_main_thread(plug->p);
  EXPECT_EQ(plug->host.restarts, 1);
  // A second change before the host has restarted updates the value but asks for nothing more, so
  // a moving latency control can't flood the host with requests.
  harness::Events ev2;
  ev2.param(0, plug->id_of("latency"), 32);
  plug->run(512, &ev2);
  plug->p->on_main_thread(plug->p);
  EXPECT_EQ(plug->host.restarts, 1);  // once per activation
  // The host restarts: a click now comes out 32 samples later.
  plug->p->deactivate(plug->p);
  ASSERT_TRUE(plug->activate(48000, 1024));
  const auto* lat = static_cast<const clap_plugin_latency_t*>(plug->p->get_extension(plug->p, CLAP_EXT_LATENCY));
  // The later value, 32, is the one the new activation reports: the click at frame 10 comes out at
  // 42.
  EXPECT_EQ(lat->get(plug->p), 32u);
  std::fill(plug->in_l.begin(), plug->in_l.end(), 0.0f);
  plug->in_l[10] = 1.0f;
  plug->run(128);
  EXPECT_EQ(plug->out_l[42], 1.0f);
  EXPECT_EQ(plug->out_l[10], 0.0f);
}

TEST_F(GainPlug, ProcessAndFlushAllocateAndFreeNothing) {
  auto sh = plug->inst().shared();
  const clap_id gain = plug->id_of("gain_db"), lat = plug->id_of("latency");
  harness::Events ev;
  // Even events move the latency from 0 to 31 and odd ones the gain, up to 31.5, so the clamp and
  // the latency report run inside the measured blocks too.
  for (int i = 0; i < 64; ++i) ev.param(uint32_t(i * 7), i % 2 ? gain : lat, i * 0.5);
  ev.midi(100, 0x90, 60, 100);
  ev.midi(200, 0xB0, 1, 64);
  ev.note(300, true, 64);
  const auto* params = static_cast<const clap_plugin_params_t*>(plug->p->get_extension(plug->p, CLAP_EXT_PARAMS));
  static const clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
  plug->run(1024, &ev);  // warm up
  // Queued before the counter exists, so that just taking these out of the queue is measured and
  // not putting them in.
  for (int k = 0; k < 4; ++k) sh->gui.push(rt::GuiEv{rt::GuiEv::Value, 0, 0, 0, 0, -3.0 * k});
  testing_support::AllocCounter count;
  // flush gets the same events as the block before it, because a host may call either and both
  // must keep off the heap.
  for (int k = 0; k < 8; ++k) {
    plug->run(1024, &ev);
    params->flush(plug->p, &ev.in, &sink);
  }
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_EQ(count.frees(), 0u);
}

TEST_F(GainPlug, GuiValuesAreSanitisedAndEchoedToTheHost) {
  auto sh = plug->inst().shared();
  // The fifth field is the row number and the sixth the value. The order in the queue is kept, so
  // the value lands between begin and end as the second output event.
  sh->gui.push(rt::GuiEv{rt::GuiEv::Begin, 0, 0, 0, 0, 0});
  sh->gui.push(rt::GuiEv{rt::GuiEv::Value, 0, 0, 0, 0, 1000.0});
  sh->gui.push(rt::GuiEv{rt::GuiEv::End, 0, 0, 0, 0, 0});
  harness::OutEvents out;
  plug->run(64, nullptr, &out);
  // 1000 is clamped to 24 before it's stored, and the host is sent the clamped value, so editor,
  // host and device agree.
  EXPECT_DOUBLE_EQ(sh->value(0), 24.0);
  ASSERT_EQ(out.list.size(), 3u);
  const auto* v = reinterpret_cast<const clap_event_param_value_t*>(out.list[1].data());
  EXPECT_EQ(v->header.type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(v->param_id, plug->id_of("gain_db"));
  EXPECT_DOUBLE_EQ(v->value, 24.0);
}

TEST_F(GainPlug, NonFiniteSamplesNeverReachTheHost) {
  plug->in_l[3] = std::nanf("");
  plug->in_r[4] = INFINITY;
  // 3e38 x 15.85 is above the largest float, about 3.4e38. The finite check must therefore also
  // cover what the device puts out; a check on the input alone would miss this one.
  plug->in_l[5] = 3e38f;  // +24 dB turns this into infinity inside the device
  harness::Events ev;
  ev.param(0, plug->id_of("gain_db"), 24);
  plug->run(64, &ev);
  EXPECT_EQ(plug->out_l[3], 0.0f);
  EXPECT_EQ(plug->out_r[4], 0.0f);
  EXPECT_EQ(plug->out_l[5], 0.0f);
  // Below the smallest normal float, about 1.18e-38. At 0 dB the device leaves it as it is, so a
  // zero here comes from the flush.
  plug->in_l[6] = 1e-39f;
  harness::Events unity;
  unity.param(0, plug->id_of("gain_db"), 0);
  plug->run(64, &unity);
  EXPECT_EQ(plug->out_l[6], 0.0f);  // denormals flushed
}

TEST_F(GainPlug, LifeCycleRefusesWhatAHostMustNotDo) {
  EXPECT_FALSE(plug->p->activate(plug->p, 48000, 1, 512));  // already active
  plug->p->deactivate(plug->p);
  // Processing while inactive gives an error status instead of touching a device that isn't
  // running.
  EXPECT_EQ(plug->run(64), CLAP_PROCESS_ERROR);
  EXPECT_FALSE(plug->p->activate(plug->p, 0, 1, 512));
  EXPECT_FALSE(plug->p->activate(plug->p, -1, 1, 512));
  ASSERT_TRUE(plug->activate(96000, 256));
  // activate() has cleared the input, so it needs filling again.
  std::fill(plug->in_l.begin(), plug->in_l.end(), 1.0f);
  EXPECT_NE(plug->run(256), CLAP_PROCESS_ERROR);
  EXPECT_EQ(plug->out_l[100], 1.0f);
  EXPECT_EQ(plug->inst().shared()->sample_rate.load(), 96000.0f);
}

// The check is that output stays finite under concurrent stores and pushes, not which value wins:
// how blocks and pushes interleave isn't fixed.
TEST_F(GainPlug, AGuiThreadCanSendWhileTheAudioThreadProcesses) {
  auto sh = plug->inst().shared();
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    // Not paced to the audio side, so pushes can come faster than the blocks take them.
    for (int i = 0; !stop.load(); ++i) {
      const double v = -double(i % 48);
      sh->store(0, v);
      sh->gui.push(rt::GuiEv{rt::GuiEv::Value, 0, 0, 0, 0, v});
      std::this_thread::yield();
    }
  });
  for (int k = 0; k < 300; ++k) plug->run(256);
  // Must come before the join, or the loop never ends and the join waits for good.
  stop = true;
  gui.join();
  for (float x : plug->out_l) EXPECT_TRUE(std::isfinite(x));
}

TEST(Factory, CreatesOnlyTheSelectedRow) {
  HARNESS_USE(kGain);
  const auto* f = static_cast<const clap_plugin_factory_t*>(kestrune_clap_get_factory(CLAP_PLUGIN_FACTORY_ID));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->get_plugin_count(f), 1u);
  EXPECT_STREQ(f->get_plugin_descriptor(f, 0)->id, kGain);
  EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
  harness::Host host;
  // An id other than the selected one gives null, even that of a real device, so one process
  // serves one device.
  EXPECT_EQ(f->create_plugin(f, &host.clap, "kst:compressor"), nullptr);
  EXPECT_EQ(f->create_plugin(f, &host.clap, "kst:test-synth"), nullptr);
  EXPECT_FALSE(kestrune_clap_select("kst:test-synth"));  // the first selection stays
  // Selecting the same id again succeeds, so repeated set-up does no harm; a different id is
  // refused and changes nothing.
  EXPECT_TRUE(kestrune_clap_select(kGain));
  EXPECT_EQ(kestrune_clap_get_factory("clap.other"), nullptr);
  // The wrapper factories describe the same single plug-in, so index 1 is null here as well.
  const auto* vst3 = static_cast<const clap_plugin_factory_as_vst3_t*>(kestrune_clap_get_factory(CLAP_PLUGIN_FACTORY_INFO_VST3));
  ASSERT_NE(vst3, nullptr);
  EXPECT_STREQ(vst3->get_vst3_info(vst3, 0)->features, "Fx|Tools");
  EXPECT_EQ(vst3->get_vst3_info(vst3, 1), nullptr);
  const auto* au = static_cast<const clap_plugin_factory_as_auv2_t*>(kestrune_clap_get_factory(CLAP_PLUGIN_FACTORY_INFO_AUV2));
  clap_plugin_info_as_auv2_t info{};
  ASSERT_TRUE(au->get_auv2_info(au, 0, &info));
  EXPECT_STREQ(info.au_type, "aufx");
  EXPECT_STREQ(info.au_subt, "TGan");
  EXPECT_STREQ(au->manufacturer_code, "Kstr");
}

TEST(InstrumentTail, AHeldNoteRingsAtFullLevelFor3SecondsThenFadesOver50Milliseconds) {
  HARNESS_USE("kst:test-synth");
  harness::Plug plug("kst:test-synth");
  ASSERT_TRUE(plug.activate(48000, 1000));
  harness::Events on;
  on.note(0, true, 69);
  plug.run(1000, &on);
  // Two neighbouring samples are added up, because one alone could fall on a zero crossing.
  EXPECT_GT(plug.out_l[500] * plug.out_l[500] + plug.out_l[501] * plug.out_l[501], 0.0f);
  plug.inst().set_state_text("{}");
  plug.inst().pump_edits(true);
  // The new build hears no note: what sounds is the old build as a tail.
  std::vector<float> all;
  // 160 blocks of 1000 frames reach past the end of the tail: 3 s is 144000 frames and the 50 ms
  // fade 2400 more, so it ends at 146400. Each block overwrites out_l, hence the copy into one
  // long signal.
  for (int k = 0; k < 160; ++k) {
    plug.run(1000);
    all.insert(all.end(), plug.out_l.begin(), plug.out_l.begin() + 1000);
  }
  auto peak = [&](size_t a, size_t b) {
    float p = 0;
    for (size_t i = a; i < b; ++i) p = std::max(p, std::fabs(all[i]));
    return p;
  };
  EXPECT_NEAR(peak(0, 1000), 0.5, 0.01);
  EXPECT_NEAR(peak(143000, 144000), 0.5, 0.01);   // just before 3 s
  // The middle of the fade is frame 145200, where the level is half of 0.5. The window of 110
  // frames holds about one period of 440 Hz, so it meets a peak; across it the level runs from
  // about 0.26 to 0.24, inside the tolerance.
  EXPECT_NEAR(peak(145150, 145260), 0.25, 0.02);  // half way through the fade
  EXPECT_EQ(peak(146500, 160000), 0.0f);
}

TEST(NoteEffect, EventsGoToTheHostAsMidiAtTheirFrames) {
  HARNESS_USE("kst:test-notes");
  harness::Plug plug("kst:test-notes");
  ASSERT_TRUE(plug.activate(48000, 512));
  harness::Events ev;
  ev.note(40, true, 60);
  ev.midi(300, 0xB0, 1, 10);  // an unbound controller passes on
  harness::OutEvents out;
  plug.run(512, &ev, &out);
  // The one note gives two events, itself and the fifth above (60 and 67), both at its frame; the
  // controller is the third.
  ASSERT_EQ(out.count(CLAP_EVENT_MIDI), 3);
  const auto* a = reinterpret_cast<const clap_event_midi_t*>(out.list[0].data());
  const auto* b = reinterpret_cast<const clap_event_midi_t*>(out.list[1].data());
  const auto* c = reinterpret_cast<const clap_event_midi_t*>(out.list[2].data());
  EXPECT_EQ(a->header.time, 40u);
  EXPECT_EQ(a->data[1], 60);
  EXPECT_EQ(b->data[1], 67);
  EXPECT_EQ(c->header.time, 300u);
  EXPECT_EQ(c->data[0], 0xB0);
  // A replaced build leaves no note sounding.
  plug.inst().set_state_text("{}");
  plug.inst().pump_edits(true);
  harness::OutEvents out2;
  plug.run(64, nullptr, &out2);
  // Both echoed notes still sound when their build goes, so each gets a note-off. Without these
  // the instrument after this plug-in would hold them.
  EXPECT_EQ(out2.count(CLAP_EVENT_MIDI), 2);
  for (const auto& e : out2.list) EXPECT_EQ(reinterpret_cast<const clap_event_midi_t*>(e.data())->data[0], 0x80);
}

}  // namespace

namespace {

TEST(InactiveFlush, TurnsQueuedGuiGesturesAndValuesIntoHostEvents) {
  HARNESS_USE("kst:test-gain");
  harness::Plug plug("kst:test-gain");
  // No activate() yet: here flush, not a block, has to empty the gui queue.
  auto sh = plug.inst().shared();
  sh->gui.push(rt::GuiEv{rt::GuiEv::Begin, 0, 0, 0, 1, 0});
  sh->gui.push(rt::GuiEv{rt::GuiEv::Value, 0, 0, 0, 1, 99999});
  sh->gui.push(rt::GuiEv{rt::GuiEv::End, 0, 0, 0, 1, 0});
  const auto* params = static_cast<const clap_plugin_params_t*>(plug.p->get_extension(plug.p, CLAP_EXT_PARAMS));
  harness::Events in;
  in.param(0, plug.id_of("mode"), 1.7);
  harness::OutEvents out;
  params->flush(plug.p, &in.in, &out.out);
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  // One value, not two: the editor's change is sent on, while the mode change that came from the
  // host isn't echoed back to it.
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_VALUE), 1);
  EXPECT_EQ(out.count(CLAP_EVENT_PARAM_GESTURE_END), 1);
  // Row 1 is clamped from 99999 to its maximum, and mode 1.7 is rounded to 2.
  EXPECT_DOUBLE_EQ(sh->value(1), 4800);
  EXPECT_DOUBLE_EQ(sh->value(2), 2);
  // The next build reads the shared block.
  ASSERT_TRUE(plug.activate(48000, 256));
  // The device is first built at activation and starts from the flushed value, so edits made while
  // inactive aren't lost.
  EXPECT_EQ(plug.inst().shared()->latency.load(), 4800u);
}

}  // namespace

namespace {

TEST(Sidechain, TheSecondInputIsTheKeyOnlyWhileTheSwitchIsOn) {
  HARNESS_USE("kst:test-key");
  harness::Plug plug("kst:test-key");
  const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(plug.p->get_extension(plug.p, CLAP_EXT_AUDIO_PORTS));
  ASSERT_EQ(ports->count(plug.p, true), 2u);
  clap_audio_port_info_t info{};
  ASSERT_TRUE(ports->get(plug.p, 1, true, &info));
  EXPECT_STREQ(info.name, "Sidechain");
  EXPECT_EQ(plug.inst().table().defs.back().name, "sc_external");
  ASSERT_TRUE(plug.activate(48000, 256));

  std::vector<float> kl(256, 0.25f), kr(256, -0.5f);
  // Does the harness's job by hand, as its process call offers one input port and this needs two.
  auto run = [&](harness::Events* ev) {
    float* ins[2][2] = {{plug.in_l.data(), plug.in_r.data()}, {kl.data(), kr.data()}};
    float* outs[2] = {plug.out_l.data(), plug.out_r.data()};
    clap_audio_buffer_t ib[2] = {{ins[0], nullptr, 2, 0, 0}, {ins[1], nullptr, 2, 0, 0}};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    harness::Events none;
    static const clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t pr{};
    pr.frames_count = 256;
    pr.audio_inputs = ib;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = 2;
    pr.audio_outputs_count = 1;
    pr.in_events = ev ? &ev->in : &none.in;
    pr.out_events = &sink;
    return plug.p->process(plug.p, &pr);
  };
  run(nullptr);
  EXPECT_EQ(plug.out_l[10], 0.0f);
  harness::Events on;
  // 0.8 rounds to on. Frame 64 is a multiple of 16, so the switch acts exactly there: 63 is still
  // 0 and 64 already has the key.
  on.param(64, plug.id_of("sc_external"), 0.8);
  run(&on);
  EXPECT_EQ(plug.out_l[63], 0.0f);
  EXPECT_EQ(plug.out_l[64], 0.25f);
  EXPECT_EQ(plug.out_r[200], -0.5f);
  // A new build reads the switch from the shared block.
  plug.inst().set_state_text("{}");
  plug.inst().pump_edits(true);
  run(nullptr);
  run(nullptr);
  EXPECT_EQ(plug.out_l[100], 0.25f);
}

// With the switch on, the key is what the port holds, whatever the host flags: a port left
// unconnected (one input port, no buffers, no channels, a null channel, every channel flagged
// constant silence) is a silent key, not the device's own input. A channel flagged constant holds
// its first sample through the block.
TEST(Sidechain, TheSwitchedOnKeyIsThePortsContentSilenceIncluded) {
  HARNESS_USE("kst:test-key");
  harness::Plug plug("kst:test-key");
  ASSERT_TRUE(plug.activate(48000, 256));
  // The device's own input is 0.75, so a key wrongly taken from it shows up as 0.75 where silence
  // is due.
  std::fill(plug.in_l.begin(), plug.in_l.end(), 0.75f);
  std::fill(plug.in_r.begin(), plug.in_r.end(), 0.75f);
  std::vector<float> zero(256, 0.0f), dc(256, 0.25f), quiet(256, 0.0f);
  // One sample apart from frame 0 tells a channel that is read from one that is held at its first
  // sample.
  quiet[7] = 0.125f;
  float* zeros[2] = {zero.data(), zero.data()};
  float* dcs[2] = {dc.data(), dc.data()};
  float* quiets[2] = {quiet.data(), zero.data()};
  float* missing[2] = {nullptr, nullptr};
  struct Case {
    const char* what;
    uint32_t inputs;
    clap_audio_buffer_t port;
    float at0, at7;  // left output at frames 0 and 7
  };
  // The last number of a port is the constant mask, bit 0 for left and bit 1 for right. With mask
  // 2 the left channel is still read, giving 0.125 at frame 7; with mask 1 it is held at its first
  // sample, 0, and the 0.125 never appears.
  const Case cases[] = {
      {"one input port", 1, {zeros, nullptr, 2, 0, 0}, 0.0f, 0.0f},
      {"no buffers", 2, {nullptr, nullptr, 2, 0, 0}, 0.0f, 0.0f},
      {"no channels", 2, {zeros, nullptr, 0, 0, 0}, 0.0f, 0.0f},
      {"null channel", 2, {missing, nullptr, 2, 0, 0}, 0.0f, 0.0f},
      {"flagged silent", 2, {zeros, nullptr, 2, 0, 3}, 0.0f, 0.0f},
      {"mono flagged silent", 2, {zeros, nullptr, 1, 0, 1}, 0.0f, 0.0f},
      {"silence not flagged", 2, {zeros, nullptr, 2, 0, 0}, 0.0f, 0.0f},
      {"one channel flagged", 2, {quiets, nullptr, 2, 0, 2}, 0.0f, 0.125f},
      {"left flagged constant", 2, {quiets, nullptr, 2, 0, 1}, 0.0f, 0.0f},
      {"flagged constant 0.25", 2, {dcs, nullptr, 2, 0, 3}, 0.25f, 0.25f},
  };
  harness::Events on;
  on.param(0, plug.id_of("sc_external"), 1.0);
  for (const Case& c : cases) {
    // One plug-in serves all cases, so each also checks that no key is left over from the case
    // before.
    float* ins[2] = {plug.in_l.data(), plug.in_r.data()};
    float* outs[2] = {plug.out_l.data(), plug.out_r.data()};
    clap_audio_buffer_t ib[2] = {{ins, nullptr, 2, 0, 0}, c.port};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    static const clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t pr{};
    pr.frames_count = 256;
    pr.audio_inputs = ib;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = c.inputs;
    pr.audio_outputs_count = 1;
    pr.in_events = &on.in;
    pr.out_events = &sink;
    ASSERT_NE(plug.p->process(plug.p, &pr), CLAP_PROCESS_ERROR) << c.what;
    EXPECT_EQ(plug.out_l[0], c.at0) << c.what;
    EXPECT_EQ(plug.out_l[7], c.at7) << c.what;
  }
}

TEST_F(GainPlug, BuildsThatLeaveAreFreedOnTheMainThreadAndSwappingAllocatesNothing) {
  // Five edits in a row: four tails fill, the fifth evicts the one that ran longest.
  for (int k = 0; k < 5; ++k) {
    plug->inst().set_state_text("{\"gain\":" + std::to_string(k) + "}");
    plug->inst().pump_edits(true);
    // Starts after the pump, because making the build on the main thread may allocate; the block
    // that swaps it in may not.
    testing_support::AllocCounter count;
    // Five blocks of 128 frames are 640, less than the 960 of a crossfade, so no tail ends by
    // itself and the fifth edit has to evict one.
    plug->run(128);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(count.frees(), 0u);
  }
  // The first build and five edits make six. The current one and four tails must be alive; the
  // evicted one may still wait to be freed.
  EXPECT_GE(testdev::live_gains(), 5);
  for (int k = 0; k < 20; ++k) plug->run(1024);  // every crossfade ends
  // The blocks just let go of finished builds; they are freed here, which leaves the current one,
  // with the last edit's gain of 4.
  plug->p->on_main_thread(plug->p);
  EXPECT_EQ(testdev::live_gains(), 1);
  EXPECT_NEAR(plug->out_l[1000], 4.0, 1e-5);
}

}  // namespace

namespace {

TEST(EditorNotes, ANoteOffTakenInAFlushStillReachesTheInstrument) {
  HARNESS_USE("kst:test-synth");
  harness::Plug plug("kst:test-synth");
  ASSERT_TRUE(plug.activate(48000, 512));
  auto sh = plug.inst().shared();
  sh->gui.push(rt::GuiEv{rt::GuiEv::NoteOn, 69, 100, 0, 0, 0});
  plug.run(512);
  EXPECT_GT(std::fabs(plug.out_l[100]) + std::fabs(plug.out_l[101]), 0.0f);
  sh->gui.push(rt::GuiEv{rt::GuiEv::NoteOff, 69, 0, 0, 0, 0});
  const auto* params = static_cast<const clap_plugin_params_t*>(plug.p->get_extension(plug.p, CLAP_EXT_PARAMS));
  harness::Events none;
  harness::OutEvents out;
  // A flush has no audio to play the note-off into, yet it takes it from the queue, so it must be
  // kept for the next block. If it were dropped the note would sound on without end.
  params->flush(plug.p, &none.in, &out.out);
  plug.run(512);
  EXPECT_EQ(plug.out_l[100], 0.0f);
  // Sleep is allowed once the output is silent and no note is held, so this also shows that the
  // held-note count went back to zero.
  EXPECT_EQ(plug.run(512), CLAP_PROCESS_SLEEP);  // silent, no note held
}

}  // namespace

namespace {

// What a note effect hands back: (status, data 1, data 2) of every MIDI event, in order.
std::vector<std::array<int, 3>> echoed(const harness::OutEvents& out) {
  std::vector<std::array<int, 3>> got;
  for (const auto& b : out.list) {
    // Reads just the header until the type is known, since the list can hold shorter or other
    // events.
    const auto* m = reinterpret_cast<const clap_event_midi_t*>(b.data());
    if (m->header.type == CLAP_EVENT_MIDI) got.push_back({m->data[0], m->data[1], m->data[2]});
  }
  return got;
}

TEST(NoteEffect, AHostNoteOnOfVelocityZeroStaysANoteOnAtVelocityOne) {
  HARNESS_USE("kst:test-notes");
  harness::Plug plug("kst:test-notes");
  ASSERT_TRUE(plug.activate(48000, 512));
  harness::Events ev;
  // In MIDI a note-on with velocity 0 means note-off, so a very soft note from the host has to
  // become 1 at least. NaN goes the same way, 0.5 becomes 64 (63.5 rounded up) and 7.0 is held at
  // 127. A note-off keeps its 0.
  ev.note(0, true, 40, 0.0);
  ev.note(1, true, 41, std::nan(""));
  ev.note(2, true, 42, 0.5);
  ev.note(3, true, 43, 1.0);
  ev.note(4, true, 44, 7.0);
  ev.note(5, false, 40, 0.0);
  harness::OutEvents out;
  plug.run(64, &ev, &out);
  const std::vector<std::array<int, 3>> want = {
      // The device echoes each note and adds its fifth above.
      {0x90, 40, 1},   {0x90, 47, 1},   {0x90, 41, 1},   {0x90, 48, 1},  {0x90, 42, 64}, {0x90, 49, 64},
      {0x90, 43, 127}, {0x90, 50, 127}, {0x90, 44, 127}, {0x90, 51, 127}, {0x80, 40, 0},  {0x80, 47, 0},
  };
  EXPECT_EQ(echoed(out), want);
}

TEST(NoteEffect, OnlyChannelMessagesReachTheDeviceNeverSystemOrSysexBytes) {
  HARNESS_USE("kst:test-notes");
  harness::Plug plug("kst:test-notes");
  ASSERT_TRUE(plug.activate(48000, 512));
  harness::Events ev;
  uint32_t frame = 0;
  // Every status class on channel 3, data bytes with their top bit set (it must be dropped), then
  // every system byte, data bytes posing as a status, and a sysex event.
  for (int kind = 0x80; kind <= 0xE0; kind += 0x10) ev.midi(frame++, uint8_t(kind | 3), 0x80 | 64, 0x80 | 5);
  for (int status = 0xF0; status <= 0xFF; ++status) ev.midi(frame++, uint8_t(status), 1, 2);
  // Values below 0x80 are data bytes, not a status, so both events must be dropped whole.
  ev.midi(frame++, 0x40, 60, 100);
  ev.midi(frame++, 0x7F, 60, 100);
  // add() copies the event struct but not the bytes it points to, so this buffer has to outlive
  // the run.
  static const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  clap_event_midi_sysex_t sx{};
  sx.header = {sizeof sx, frame++, 0, CLAP_EVENT_MIDI_SYSEX, 0};
  sx.buffer = sysex;
  sx.size = sizeof sysex;
  ev.add(sx);
  harness::OutEvents out;
  plug.run(64, &ev, &out);
  // Note-off and note-on gain the fifth, 64 + 7 = 71, and the other classes pass once. Program
  // change (0xC3) and channel pressure (0xD3) carry one data byte, so their second comes out as 0.
  const std::vector<std::array<int, 3>> want = {
      {0x83, 64, 5}, {0x83, 71, 5}, {0x93, 64, 5}, {0x93, 71, 5}, {0xA3, 64, 5},
      {0xB3, 64, 5}, {0xC3, 64, 0}, {0xD3, 64, 0}, {0xE3, 64, 5},
  };
  EXPECT_EQ(echoed(out), want);
}

}  // namespace
