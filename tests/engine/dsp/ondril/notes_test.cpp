// Note handling and voice allocation of the Ondril synth, as event scripts against its pool of
// voices: stealing with a polyphony limit, note-offs on any channel, the mono note stack, mono and
// legato slides, bend bytes, the sustain pedal, all-notes-off and the glide start after reset.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace dsp::ondril;
using synth::Ondril;
using voice::Voice;
namespace r = dsp::ondril::rows;

// Writes a row into all three arrays the shared state keeps for it, so whichever of them a voice
// reads, it finds the same setting.
void put(Ondril& o, uint32_t row, float v) {
  o.shared.set[row] = v;
  o.shared.effective[row] = v;
  o.shared.normalised[row] = to_norm(row, v);
}

// Every sounding voice renders `ms` milliseconds in 16-frame chunks.
void run(Ondril& o, double ms) {
  // Three chunks of 16 frames make 48, one millisecond at 48 kHz. The count is cut to a whole
  // number, so 4.5 ms runs 13 chunks, or 208 frames.
  float l[16], rr[16];
  for (int c = 0; c < int(ms * 3.0); ++c)
    for (Voice& v : o.voices) v.render(o.shared, l, 16, rr, 16);
}

// Counts every voice that is not free, so released and stolen voices still fading out are
// included.
uint32_t active(const Ondril& o) {
  uint32_t n = 0;
  for (const Voice& v : o.voices) n += v.state != Voice::Free;
  return n;
}
// Returns the first match in pool order, whatever its state, or null if the note is silent on that
// channel. The scripts dereference the result directly, so they should ask only for notes that
// must still sound.
const Voice* playing(const Ondril& o, uint8_t note, uint8_t ch) {
  for (const Voice& v : o.voices)
    if (v.state != Voice::Free && v.note == note && v.channel == ch) return &v;
  return nullptr;
}

// The channel is merged into the low four bits of the status byte, so it must stay within 0 to 15
// or it would change the message type.
void on(Ondril& o, uint8_t note, uint8_t ch = 0, uint8_t vel = 100) { o.midi(uint8_t(0x90 | ch), note, vel); }
void off(Ondril& o, uint8_t note, uint8_t ch = 0) { o.midi(uint8_t(0x80 | ch), note, 0); }

// One case: the rows are set on a new synth first, then the events run.
struct Script {
  const char* name;
  std::vector<std::pair<uint32_t, float>> rows;
  std::function<void(Ondril&)> run;
};

TEST(OndrilNotes, EventScripts) {
  const Script scripts[] = {
      {"voices 1: a second note steals the first and plays on a free voice",
       {{r::voices, 1}},
       [](Ondril& o) {
         on(o, 60);
         run(o, 20);
         on(o, 64);
         // The stolen voice fades out on its own while the new note starts on another, so for a
         // moment two voices sound under a limit of one.
         EXPECT_EQ(active(o), 2u);
         EXPECT_EQ(playing(o, 60, 0)->state, Voice::Stolen);
         EXPECT_EQ(playing(o, 64, 0)->state, Voice::Held);
         run(o, 4.5);
         EXPECT_EQ(active(o), 1u);
         EXPECT_EQ(playing(o, 60, 0), nullptr);
       }},
      {"the oldest released voice is stolen first, else the oldest held",
       {{r::voices, 3}},
       [](Ondril& o) {
         on(o, 60), on(o, 62), on(o, 64);
         off(o, 62);
         // The notes so far took voices 0, 1 and 2, so the stolen 62 is on voice 1 and 65 starts
         // on voice 3.
         on(o, 65);  // 62 released: it goes
         EXPECT_EQ(playing(o, 62, 0)->state, Voice::Stolen);
         EXPECT_EQ(playing(o, 60, 0)->state, Voice::Held);
         // Long enough for the stolen voice to finish its fade and become free again.
         run(o, 5);
         on(o, 67);  // every one held: the oldest, 60, goes
         EXPECT_EQ(playing(o, 60, 0)->state, Voice::Stolen);
         EXPECT_EQ(playing(o, 64, 0)->state, Voice::Held);
         EXPECT_EQ(&o.voices[1], playing(o, 67, 0));  // the first free voice, where 62 was
       }},
      {"a note-off on any channel releases every held voice of that note",
       {},
       [](Ondril& o) {
         on(o, 60, 1), on(o, 60, 2), on(o, 62);
         off(o, 60, 1);
         EXPECT_EQ(playing(o, 60, 1)->state, Voice::Released);
         EXPECT_EQ(playing(o, 60, 2)->state, Voice::Released);
         EXPECT_EQ(playing(o, 62, 0)->state, Voice::Held);
         // The same key twice on one channel takes two voices, 3 and 4, because the released ones
         // before them are not free yet. One note-off must release both.
         on(o, 70), on(o, 70);
         off(o, 70);
         EXPECT_EQ(o.voices[3].state, Voice::Released);
         EXPECT_EQ(o.voices[4].state, Voice::Released);
         on(o, 64, 3);
         off(o, 64, 9);  // a channel no voice of the note is on
         EXPECT_EQ(playing(o, 64, 3)->state, Voice::Released);
       }},
      {"mono: repeated note-ons keep one stack entry",
       {{r::mode, 1}},
       [](Ondril& o) {
         on(o, 60), on(o, 60), on(o, 60);
         // A repeated key does not add a second entry; otherwise one note-off would leave a copy
         // behind and the note would hang.
         EXPECT_EQ(o.stack_count, 1u);
         EXPECT_EQ(active(o), 1u);
       }},
      {"mono: the 33rd held note drops the oldest",
       {{r::mode, 1}},
       [](Ondril& o) {
         // Notes 40 to 72 are 33 keys for a stack of 32. The oldest, 40, falls out, so 41 is at
         // the bottom and the newest, 72, is on top and is the one playing.
         for (uint8_t n = 0; n < 33; ++n) on(o, uint8_t(40 + n));
         EXPECT_EQ(o.stack_count, 32u);
         EXPECT_EQ(o.stack[0].note, 41);
         EXPECT_EQ(o.stack[31].note, 72);
         EXPECT_EQ(o.voices[0].note, 72);
       }},
      {"mono: releasing the newer of two notes slides back and retriggers",
       {{r::mode, 1}},
       [](Ondril& o) {
         on(o, 60);
         run(o, 500);
         on(o, 64);
         // The second note restarts the envelope in mono mode, so it needs time to reach sustain
         // again before the release is tested.
         run(o, 500);
         EXPECT_EQ(o.voices[0].envs[0].stage, voice::Env::Sustain);
         // Letting go of the top key uncovers 60, which is still held: the same voice slides back
         // to it and its envelope starts over.
         off(o, 64);
         EXPECT_EQ(o.voices[0].note, 60);
         EXPECT_EQ(o.voices[0].state, Voice::Held);
         EXPECT_EQ(o.voices[0].envs[0].stage, voice::Env::Attack);
         EXPECT_EQ(o.last_note, 60.0f);
         EXPECT_EQ(active(o), 1u);
       }},
      {"legato: the same slide runs on without retriggering",
       {{r::mode, 2}},
       [](Ondril& o) {
         on(o, 60);
         run(o, 500);
         on(o, 64);
         // No time passes after the second note, so finding sustain here means the envelope was
         // never restarted.
         EXPECT_EQ(o.voices[0].envs[0].stage, voice::Env::Sustain);
         off(o, 64);
         EXPECT_EQ(o.voices[0].note, 60);
         EXPECT_EQ(o.voices[0].envs[0].stage, voice::Env::Sustain);
         // With the last key up there is nothing left to slide back to, so the voice is released.
         off(o, 60);
         EXPECT_EQ(o.voices[0].state, Voice::Released);
       }},
      {"bend bytes",
       {},
       [](Ondril& o) {
         // The two data bytes form a 14-bit number, low part first, centred on 8192: (64 * 128 -
         // 8192) / 8192 = 0. The highest value, 16383, gives 8191 / 8192, so the upper end stays
         // just short of 1.
         o.midi(0xE0, 0, 0);
         EXPECT_EQ(o.bend_target, -1.0f);
         o.midi(0xE0, 0, 64);
         EXPECT_EQ(o.bend_target, 0.0f);
         o.midi(0xE0, 127, 127);
         EXPECT_EQ(o.bend_target, 8191.0f / 8192.0f);
         // On a channel other than 0 the bend goes to that channel's own entry and leaves the
         // common target alone.
         o.midi(0xE3, 0, 0);
         EXPECT_EQ(o.shared.channel_bend[3], -1.0f);
         EXPECT_EQ(o.bend_target, 8191.0f / 8192.0f);
       }},
      {"controllers and pressure",
       {},
       [](Ondril& o) {
         o.midi(0xB0, 1, 127);
         EXPECT_EQ(o.modwheel_target, 1.0f);
         o.midi(0xB5, 74, 127);
         EXPECT_EQ(o.shared.channel_slide[5], 1.0f);
         o.midi(0xD0, 127, 0);
         EXPECT_EQ(o.aftertouch_target, 1.0f);
         o.midi(0xD4, 127, 0);
         EXPECT_EQ(o.shared.channel_pressure[4], 1.0f);
         on(o, 60, 4);  // a note on its own channel starts without pressure
         EXPECT_EQ(o.shared.channel_pressure[4], 0.0f);
         // Key pressure carries its amount in the second data byte and sets the common target even
         // when it arrives on another channel, taking it from 1 to 0 here.
         o.midi(0xA2, 60, 0);
         EXPECT_EQ(o.aftertouch_target, 0.0f);
       }},
      {"pedal: CC 64 at 63 releases the marked notes, keys still held keep sounding",
       {},
       [](Ondril& o) {
         o.midi(0xB0, 64, 127);
         on(o, 60), on(o, 64);
         // While the pedal is down a note-off only marks the voice, which stays held until the
         // pedal comes up.
         off(o, 60);
         EXPECT_EQ(playing(o, 60, 0)->state, Voice::Held);
         // 63 is the highest value that counts as pedal up. Key 64 never had a note-off, so only
         // 60 is released.
         o.midi(0xB0, 64, 63);
         EXPECT_EQ(playing(o, 60, 0)->state, Voice::Released);
         EXPECT_EQ(playing(o, 64, 0)->state, Voice::Held);
         EXPECT_FALSE(o.sustain);
       }},
      {"CC 120 and 123 release everything and empty the stack",
       {{r::mode, 1}},
       [](Ondril& o) {
         // The second round also shows that notes play normally again after the first message
         // cleared everything.
         for (uint8_t cc : {uint8_t(120), uint8_t(123)}) {
           on(o, 60), on(o, 62);
           o.midi(0xB0, cc, 0);
           EXPECT_EQ(o.stack_count, 0u);
           EXPECT_EQ(o.held_count, 0u);
           EXPECT_EQ(o.voices[0].state, Voice::Released);
         }
       }},
      {"after reset a mono note with glide on starts gliding from note 60",
       {{r::mode, 1}, {r::glide_ms, 200}},
       [](Ondril& o) {
         on(o, 72);
         off(o, 72);
         run(o, 300);
         // Without the reset the glide would start from the last note, 72; resetting puts the
         // starting point back to 60.
         o.reset_notes();
         on(o, 67);
         EXPECT_EQ(o.voices[0].pitch, 60.0f);
         EXPECT_EQ(o.voices[0].target, 67.0f);
         // The distance is seven semitones over 200 ms, so the rate is 0.035 semitones per
         // millisecond.
         EXPECT_NEAR(o.voices[0].glide_rate, 7.0f / 200.0f, 1e-6f);
       }},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // Every script gets its own synth, so no voice, pedal or stack state carries over from one to
    // the next.
    Ondril o;
    for (auto [row, v] : s.rows) put(o, row, v);
    s.run(o);
  }
}

TEST(OndrilNotes, EventsAllocateNothing) {
  Ondril o;
  // The counter starts after construction, which may allocate the voices' memory.
  testing_support::AllocCounter count;
  for (int i = 0; i < 64; ++i) {
    on(o, uint8_t(30 + i), uint8_t(i % 16));
    run(o, 1);
    // Aims at the note started two steps earlier, on a different channel. At i = 0 it names note
    // 28, which was never started, so a note-off without a matching voice is covered too.
    if (i % 3 == 0) off(o, uint8_t(30 + i - 2), uint8_t(i % 16));
  }
  o.midi(0xB0, 64, 127);
  o.midi(0xB0, 123, 0);
  // Changing to mono and pressing 40 keys goes past the 32 stack entries, so dropping the oldest
  // note is measured as well.
  put(o, r::mode, 1);
  for (int i = 0; i < 40; ++i) on(o, uint8_t(40 + i));
  o.reset_notes();
  EXPECT_EQ(count.allocations(), 0u);
}

TEST(OndrilNotes, VoiceFiltersHaveMemoryBeforePrepare) {
  Ondril o;
  // The filter memory exists as soon as the synth is constructed, so voices can render before
  // prepare_voices() is called, as the scripts above do. At 96 kHz it grows from 4096 to 8192
  // samples, and the check on voice 39 shows that later voices get it too.
  EXPECT_EQ(o.voices[0].filter1.memory.size(), 4096u);
  o.prepare_voices(96000.0f);
  EXPECT_EQ(o.voices[39].filter2.memory.size(), 8192u);
}

}  // namespace
