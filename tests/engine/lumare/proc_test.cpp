// The chord processor as the plug-in layer drives it: trigger keys to voiced chords (struck,
// strummed, accented, humanised, latched), the sounding counts, scale lock and keys outside the
// map, channel-16 notes, all-notes-off, audition cues on the link, the meter words, prebuilt
// data, allocation on the audio thread and repeatability after `reset`.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/dsp/merge.h"
#include "engine/dsp/registry.h"
#include "engine/lumare/proc/lumare.h"
#include "tests/engine/lumare/proc_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using lumare::proc::Cue;
using lumare::proc::Lumare;

using namespace lumare_rig;

// Key 48 plays slot 0 of the default state: the bass 45 below the voicing 60, 64, 67, 71, which
// spells an Am9. The note-offs come out in the same order as the note-ons.
TEST(LumareProc, ADefaultChordKeySendsTheVoicedMainChordAndItsReleaseEndsIt) {
  Rig r;
  const auto first = r.block(512, {on(10, 48)});
  ASSERT_EQ(first.size(), 5u);
  const uint8_t want[] = {45, 60, 64, 67, 71};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(first[i], (Sent{10, 0x90, want[i], 100})) << i;
  // Word 8 has a bit for each of the first twelve slots, word 9 does the same for the next twelve,
  // and word 10 holds the number of the last slot played plus one.
  EXPECT_EQ(uint32_t(r.word(8)), 1u);
  EXPECT_EQ(r.word(10), 1.0f);
  const lumare::proc::Activity a = lumare::proc::read_tap(*r.p->tap());
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(a.keys[size_t(k)], k == 48) << k;
    EXPECT_EQ(a.notes[size_t(k)], std::count(want, want + 5, k) == 1) << k;
  }
  EXPECT_TRUE(a.slots[0]);
  const auto second = r.block(512, {off(3, 48)});
  ASSERT_EQ(second.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(second[i], (Sent{515, 0x80, want[i], 0})) << i;
  EXPECT_EQ(r.word(8), 0.0f);
  EXPECT_EQ(r.word(10), 1.0f);  // the last slot stays
  for (int w = 0; w < 8; ++w) EXPECT_EQ(r.word(w), 0.0f);
  // Nothing in, nothing out, block after block.
  for (int b = 0; b < 8; ++b) EXPECT_TRUE(r.block(256).empty());
}

// 10 ms at 48 kHz is 480 frames, so four voices start at 0, 480, 960 and 1440. The bass stands
// outside the strum and starts at 0 in both directions, which is why the cases with a bass have
// five starts.
TEST(LumareProc, StrumOffsetsFollowTheDirectionAndTheBassStaysOnTheBeat) {
  struct Case {
    double dir, bass;
    std::vector<uint64_t> starts;  // of the notes in ascending order
  };
  const Case cases[] = {
      {0, 0, {0, 480, 960, 1440}},
      {1, 0, {1440, 960, 480, 0}},
      {0, 1, {0, 0, 480, 960, 1440}},
      {1, 1, {0, 1440, 960, 480, 0}},
  };
  for (const Case& c : cases) {
    Rig r({{"strum_ms", 10}, {"strum_dir", c.dir}, {"bass", c.bass}, {"voices", 4}});
    r.block(4096, {on(0, 48)});
    const auto ons = ons_by_note(r.sent);
    ASSERT_EQ(ons.size(), c.starts.size()) << c.dir << " " << c.bass;
    size_t i = 0;
    for (const auto& [note, e] : ons) EXPECT_EQ(e.at, c.starts[i++]) << c.dir << " " << c.bass << " note " << int(note);
  }
  // Alternating: up, down, up.
  Rig r({{"strum_ms", 10}, {"strum_dir", 2}, {"bass", 0}, {"voices", 4}});
  for (int chord = 0; chord < 3; ++chord) {
    r.sent.clear();
    const uint64_t t0 = r.at;
    r.block(4096, {on(0, 48)});
    r.block(64, {off(0, 48)});
    const auto ons = ons_by_note(r.sent);
    ASSERT_EQ(ons.size(), 4u);
    // The direction turns with each chord, starting upwards, so of these three the second alone
    // starts from its top note.
    const bool up = chord != 1;
    EXPECT_EQ(ons.begin()->second.at - t0, up ? 0u : 1440u) << chord;
    EXPECT_EQ(ons.rbegin()->second.at - t0, up ? 1440u : 0u) << chord;
  }
}

TEST(LumareProc, AKeyReleasedBeforeItsStrumEndsCancelsTheNotesNotYetStarted) {
  Rig r({{"strum_ms", 10}, {"bass", 0}, {"voices", 4}});
  r.block(512, {on(0, 48)});
  r.block(512, {off(500 - 512 + 512, 48)});  // the release at 1012: two notes have started
  // Runs past frame 1440, where the fourth note would have started, to show that it was dropped
  // and not merely late.
  r.block(4096);
  const auto ons = notes_of(r.sent, 0x90), offs = notes_of(r.sent, 0x80);
  ASSERT_EQ(ons.size(), 3u);  // 0, 480 and 960
  // Each note that started is ended once, and the cancelled one gets no note-off. Multisets leave
  // the order out of the comparison.
  EXPECT_EQ(std::multiset<uint8_t>(ons.begin(), ons.end()), std::multiset<uint8_t>(offs.begin(), offs.end()));
  for (const Sent& e : r.sent)
    if (e.status == 0x80) {
      EXPECT_EQ(e.at, 1012u);
    }
}

TEST(LumareProc, AccentAndFixedVelocityShapeTheChordAndScaleLockKeepsThePlayedVelocity) {
  auto velocities = [](const dsp::ParamMap& m, uint8_t vel) {
    Rig r(m);
    r.block(512, {on(0, 48, vel)});
    std::vector<int> v;
    for (const auto& [note, e] : ons_by_note(r.sent)) v.push_back(e.d2);
    return v;
  };
  // At full accent the top note rises from 100 to 118 and the other voices drop to 80, while an
  // added bass gets 90. The velocities are listed from the lowest note up.
  EXPECT_EQ(velocities({{"accent", 1}, {"bass", 0}, {"voices", 4}}, 100), (std::vector<int>{80, 80, 80, 118}));
  EXPECT_EQ(velocities({{"accent", 1}, {"bass", 1}, {"voices", 4}}, 100), (std::vector<int>{90, 80, 80, 80, 118}));
  EXPECT_EQ(velocities({{"velocity", 64}}, 20), (std::vector<int>(5, 64)));
  // Mode 1 is the scale lock. It sends one note for the key and does not apply the fixed velocity
  // 64, so the played 20 goes through.
  EXPECT_EQ(velocities({{"velocity", 64}, {"mode", 1}}, 20), (std::vector<int>{20}));

  Rig r({{"humanize_vel", 1}, {"bass", 0}});
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    for (const Sent& e : r.block(64, {on(0, 48, 120)}))
      if (e.status == 0x90) {
        EXPECT_GE(e.d2, 100);
        EXPECT_LE(e.d2, 127);
        seen.insert(e.d2);
      }
    r.block(64, {off(0, 48)});
  }
  EXPECT_GT(seen.size(), 10u);  // the draws vary
}

TEST(LumareProc, ANoteHeldByTwoChordsSoundsOnceIsReStruckAndEndsWithTheLast) {
  // Find a second trigger key whose chord shares a note with the first one's.
  for (uint8_t k = 49; k < 72; ++k) {
    // A new rig for each candidate, so that chords held from an earlier attempt do not add to the
    // sounding counts.
    Rig r;
    const auto a = notes_of(r.block(64, {on(0, 48)}), 0x90);
    const auto second = r.block(64, {on(0, k)});
    const auto b = notes_of(second, 0x90);
    std::vector<uint8_t> shared;
    for (uint8_t n : b)
      if (std::count(a.begin(), a.end(), n)) shared.push_back(n);
    if (shared.empty()) continue;
    const uint8_t n = shared[0];
    // Re-struck: its note-off, then its note-on, at the second chord's frame.
    auto off_at = std::find(second.begin(), second.end(), Sent{64, 0x80, n, 0});
    auto on_at = std::find(second.begin(), second.end(), Sent{64, 0x90, n, 100});
    ASSERT_NE(off_at, second.end());
    ASSERT_NE(on_at, second.end());
    // Both iterators point into one block's output, so this checks the sending order at an equal
    // frame. The other way round, the note-off would silence the note just struck.
    EXPECT_LT(off_at, on_at);
    const auto first_off = notes_of(r.block(64, {off(0, 48)}), 0x80);
    // The second chord still holds n, so releasing the first lowers its count without a note-off.
    // The last release brings the count to zero and sends one.
    EXPECT_EQ(std::count(first_off.begin(), first_off.end(), n), 0);
    EXPECT_TRUE(lumare::proc::read_tap(*r.p->tap()).notes[n]);
    const auto last_off = notes_of(r.block(64, {off(0, k)}), 0x80);
    EXPECT_EQ(std::count(last_off.begin(), last_off.end(), n), 1);
    for (int w = 0; w < 8; ++w) EXPECT_EQ(r.word(w), 0.0f);
    return;
  }
  // Reached when no key from 49 to 71 shares a note with the first chord, so the test cannot pass
  // without having checked anything.
  FAIL() << "no two chords share a note";
}

TEST(LumareProc, LatchHoldsAChordUntilTheNextOneOrUntilLatchGoesOff) {
  Rig r({{"latch", 1}});
  const auto first = notes_of(r.block(64, {on(0, 48)}), 0x90);
  EXPECT_TRUE(r.block(64, {off(0, 48)}).empty());
  const auto next = r.block(64, {on(5, 50)});
  // The latched chord's note-offs come first, at the new chord's frame.
  size_t offs = 0;
  for (const Sent& e : next) {
    EXPECT_EQ(e.at, 133u);
    if (e.status == 0x80) {
      // The distance of e from the start of the vector is its index, which equals the number of
      // note-offs seen so far only while nothing else has come before.
      EXPECT_EQ(offs, size_t(&e - next.data())) << "a note-off after a note-on";
      ++offs;
    }
  }
  EXPECT_EQ(offs, first.size());
  const auto held = notes_of(next, 0x90);
  EXPECT_TRUE(r.block(64, {off(0, 50)}).empty());
  // Turning latch off frees a chord whose key is already up. Its note-offs come at the first frame
  // of the next block, which is r.at - 64 once that block has run.
  r.p->set_params({{"latch", 0}});
  const auto ended = r.block(64);
  EXPECT_EQ(notes_of(ended, 0x80), held);
  for (const Sent& e : ended) EXPECT_EQ(e.at, r.at - 64);
}

TEST(LumareProc, ScaleLockOutsideKeysChannel16AndAllNotesOff) {
  {
    // These two notes lie outside C major and go down to the scale: 61 to 60 and 66 to 65. The
    // release of 61 has to end 60, the note it sounded.
    Rig r({{"key", 0}, {"scale", 0}, {"mode", 1}});
    EXPECT_EQ(r.block(64, {on(0, 61, 33)}), (std::vector<Sent>{{0, 0x90, 60, 33}}));
    EXPECT_EQ(r.block(64, {on(0, 66, 90)}), (std::vector<Sent>{{64, 0x90, 65, 90}}));
    EXPECT_EQ(r.block(64, {off(0, 61)}), (std::vector<Sent>{{128, 0x80, 60, 0}}));
  }
  struct Case {
    double outside;
    std::vector<Sent> want;
  };
  // Key 30 lies outside the trigger map: 0 ignores it, 1 passes it through and 2 moves it into the
  // scale, from F# to F. An ignored key is not shown as held either.
  for (const Case& c : {Case{0, {}}, Case{1, {{0, 0x90, 30, 100}}}, Case{2, {{0, 0x90, 29, 100}}}}) {
    Rig r({{"key", 0}, {"scale", 0}, {"outside", c.outside}});
    EXPECT_EQ(r.block(64, {on(0, 30)}), c.want) << c.outside;
    EXPECT_EQ(lumare::proc::read_tap(*r.p->tap()).keys[30], c.outside != 0) << c.outside;
    EXPECT_EQ(r.block(64, {off(0, 30)}).size(), c.want.size()) << c.outside;
  }
  {
    Rig r;
    // Channels count from 0 here, so 15 is channel 16. Its notes pass through on the first channel
    // and light no slot, although 48 is a trigger key.
    EXPECT_EQ(r.block(64, {on(2, 48, 90, 15)}), (std::vector<Sent>{{2, 0x90, 48, 90}}));
    EXPECT_EQ(r.word(8), 0.0f);
    EXPECT_EQ(r.block(64, {off(2, 48, 15)}), (std::vector<Sent>{{66, 0x80, 48, 0}}));
  }
  // Controllers 120 and 123 are MIDI's all sound off and all notes off. The chord is latched with
  // its key up and part of its strum still waiting, so sounding and pending notes both have to go.
  // The note-offs precede the controller, which is passed on at 64 + 64 + 7 = 135.
  for (uint8_t cc : {120, 123}) {
    Rig r({{"strum_ms", 100}, {"latch", 1}});
    const auto struck = notes_of(r.block(64, {on(0, 48)}), 0x90);  // the lowest note only, so far
    r.block(64, {off(0, 48)});
    const auto stop = r.block(64, {{7, 0xB3, cc, 0, 3}});
    ASSERT_EQ(stop.size(), struck.size() + 1);
    EXPECT_EQ(stop.back(), (Sent{135, 0xB3, cc, 0}));
    EXPECT_EQ(notes_of(stop, 0x80), struck);
    EXPECT_TRUE(r.block(48000).empty());  // the strum is cancelled
    EXPECT_EQ(r.word(8), 0.0f);
  }
}

TEST(LumareProc, CuesPlaySlotsOnTheirOwnKeysAndTheRingHoldsTwoHundredFiftySix) {
  Rig by_key, by_cue;
  const auto want = notes_of(by_key.block(64, {on(0, 48 + 12 + 10)}), 0x90);  // slot 23's key
  // The cue asks for slot 30, beyond the 24 there are, and is taken as the last one, 23: bit 11 of
  // word 9, and 24 in word 10.
  ASSERT_TRUE(by_cue.p->link()->send(Cue::slot_cue(30, 100, true)));
  EXPECT_EQ(notes_of(by_cue.block(64), 0x90), want);
  EXPECT_EQ(uint32_t(by_cue.word(9)), 1u << 11);
  EXPECT_EQ(by_cue.word(10), 24.0f);
  ASSERT_TRUE(by_cue.p->link()->send(Cue::stop()));
  EXPECT_EQ(notes_of(by_cue.block(64), 0x80).size(), want.size());

  Rig r;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(r.p->link()->send(Cue::slot_cue(0, 100, i % 2 == 0))) << i;
  // A full ring refuses the cue by returning false, so a sender has to check the result. One
  // processed block makes room again.
  EXPECT_FALSE(r.p->link()->send(Cue::slot_cue(0, 100, true)));
  r.block(64);
  EXPECT_TRUE(r.p->link()->send(Cue::slot_cue(0, 100, true)));
}

TEST(LumareProc, TheLinkListFindsLiveProcessorsOnly) {
  auto a = std::make_unique<Lumare>();
  EXPECT_EQ(lumare::proc::link_for(a->tap()), a->link());
  // A weak pointer, so the test does not keep the tap alive itself; its expiry after a.reset()
  // shows that the link list does not either.
  std::weak_ptr<dsp::tap::FxTap> gone = a->tap();
  a.reset();
  auto b = dsp::create("lumare");
  ASSERT_TRUE(b);
  EXPECT_TRUE(gone.expired());
  // The list is shared between processors, so its mutex is held for the walk. The newest link
  // stands at the back, which is why b's is the last.
  std::lock_guard lock(lumare::proc::LINKS.mutex);
  for (const auto& l : lumare::proc::LINKS.links) EXPECT_FALSE(l->tap().expired());
  EXPECT_EQ(lumare::proc::LINKS.links.back()->tap().lock(), b->tap());
}

TEST(LumareProc, TheAudioThreadAllocatesNothingAndResetRepeatsTheOutput) {
  Rig r({{"strum_ms", 30}, {"accent", 0.5}});
  struct Other : dsp::Prebuilt {};
  dsp::PrebuiltPtr other = std::make_unique<Other>();
  dsp::PrebuiltPtr built = std::make_unique<lumare::proc::Built>(lumare::proc::build({{"latch", 1}}, {}));
  std::vector<dsp::MidiEvent> burst;
  // Even frames press a key and the next frame releases it, stepping through the 24 keys from 48,
  // which makes 2048 presses in one block.
  for (uint32_t f = 0; f < 4096; ++f) burst.push_back(f % 2 ? off(f, uint8_t(48 + (f / 2) % 24)) : on(f, uint8_t(48 + (f / 2) % 24)));
  {
    dsp::MidiOutList out(r.store.data(), 4096);
    const dsp::ProcessCtx ctx;
    // Counting starts here, so whatever needs memory, such as the burst, the output store and the
    // prebuilt objects, has to exist already.
    testing_support::AllocCounter counter;
    EXPECT_FALSE(r.p->install_prebuilt(other));
    r.p->process_midi(4096, ctx, burst, false, out);
    EXPECT_TRUE(r.p->install_prebuilt(built));
    out.clear();
    r.p->process_midi(4096, ctx, burst, false, out);
    r.p->reset();
    out.clear();
    r.p->process_midi(4096, ctx, burst, false, out);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(out.size(), 1000u);
  }
  // reset() ran after the install, so this shows that it keeps the installed settings.
  EXPECT_TRUE(r.p->installed().latch);

  Rig s({{"strum_ms", 7}, {"accent", 1}});
  const std::vector<dsp::MidiEvent> phrase = {on(0, 48), on(100, 52), off(900, 48), on(1000, 55), off(2000, 52)};
  auto run = [&] {
    std::vector<Sent> all;
    for (int b = 0; b < 4; ++b)
      for (Sent e : s.block(1024, b == 0 ? phrase : std::vector<dsp::MidiEvent>{})) {
        // s.at has already moved past the block, so s.at - 1024 is the block's start and e.at
        // becomes a frame within it. The rig's clock runs on between the two runs, which could not
        // compare equal without this.
        e.at -= s.at - 1024 * 1;
        all.push_back(e);
      }
    return all;
  };
  const auto a = run();
  s.p->reset();
  EXPECT_EQ(run(), a);
}

TEST(LumareProc, AFullOutputListKeepsTheCountOfANoteWhoseNoteOffWasLost) {
  Rig r;
  r.block(64, {on(0, 48)});
  // Room for two of the five note-offs: 45 and 60 get out, while 64, 67 and 71 keep their counts,
  // so the later all-notes-off can still end them.
  r.capacity = 2;
  EXPECT_EQ(r.block(64, {off(0, 48)}).size(), 2u);
  EXPECT_EQ(lumare::proc::read_tap(*r.p->tap()).notes[67], true);
  r.capacity = 4096;
  const auto stop = r.block(64, {{0, 0xB0, 123, 0, 3}});
  EXPECT_EQ(notes_of(stop, 0x80), (std::vector<uint8_t>{64, 67, 71}));
  for (int w = 0; w < 8; ++w) EXPECT_EQ(r.word(w), 0.0f);
}

TEST(LumareProc, TheRecordBuildsThroughPrebuildAndStartsFromTheDefaultState) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Lumare");
  EXPECT_EQ(info->params.size(), 27u);
  EXPECT_FALSE(info->instrument);
  ASSERT_TRUE(info->plugin);
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::NoteEffect);
  ASSERT_TRUE(info->default_state);
  EXPECT_EQ(info->default_state(), lumare::default_state());
  auto data = dsp::prebuild("lumare", {{"strum_ms", 400}, {"arp_octaves", 9}}, std::string_view("{\"set\":\"deep-house\"}"));
  ASSERT_TRUE(data && *data);
  const auto* b = dynamic_cast<const lumare::proc::Built*>(data->get());
  ASSERT_TRUE(b);
  // Values out of range are clamped instead of refused: 400 ms to 250, and 9 octaves to 4.
  EXPECT_EQ(b->strum_ms, 250.0f);
  EXPECT_EQ(b->arp_octaves, 4);
  EXPECT_EQ(b->count, 24u);
  // Bit n stands for pitch class n counted from C, not from the tonic A: bits 0, 2, 4, 6, 7, 9 and
  // 11 are set.
  EXPECT_EQ(b->scale_mask, 0b1010'1101'0101);  // A dorian: A B C D E F# G
  // The choice rows whose help texts do not list their values in order carry their own labels.
  auto labels = [&](const char* name) {
    const int row = dsp::find_row(info->params, name);
    return std::vector<std::string_view>(info->params[size_t(row)].labels.begin(), info->params[size_t(row)].labels.end());
  };
  EXPECT_EQ(labels("bass"), (std::vector<std::string_view>{"the set's choice", "off", "an octave below", "two octaves below"}));
  EXPECT_EQ(labels("top")[3], "the 3rd");
  EXPECT_EQ(labels("key")[2], "D");
  EXPECT_EQ(labels("key")[10], "Bb");
}

}  // namespace
