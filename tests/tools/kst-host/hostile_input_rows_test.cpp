// Hostile files and extreme settings through the plug-in as a host drives it: a pipe named as an
// SFZ sample or as a slicer source is refused at once, a wide SFZ imports at once in little
// memory, the basic synth at 8 kHz is no louder than at 48 kHz, and a note-off on another channel
// ends the Ondril synth's note.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/env_guard.h"
#include "tests/support/fifo.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
namespace ts = testing_support;

TEST(HostileInputRows, APipeNamedAsASampleOrASourceIsRefusedAtOnce) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  write_wav(d / "a.wav", std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f), 44100);
  const Fifo pipe(d / "pipe.wav");
  std::ofstream(d / "piped.sfz") << "<region> sample=a.wav key=60\n<region> sample=pipe.wav key=62\n";
  const std::string expected = pipe.path.string() + " is not a regular file";

  const auto t0 = std::chrono::steady_clock::now();
  const HostRun sfz = kst_host("kst:sampled", "command " + module() + " sampled_import_sfz '{\"path\":\"" +
                                                  d / "piped.sfz" + "\",\"copy\":true}'");
  ASSERT_EQ(sfz.rc, 0) << sfz.err;
  EXPECT_EQ(sfz.j["error"], expected) << sfz.out;
  EXPECT_EQ(sfz.j["answer"], nullptr);

  const HostRun slicer =
      kst_host("kst:pelkin", "command " + module() + " pelkin '{\"source\":\"" + pipe.path.string() + "\"}'");
  ASSERT_EQ(slicer.rc, 0) << slicer.err;
  EXPECT_EQ(slicer.j["error"], expected) << slicer.out;
  EXPECT_EQ(slicer.j["state"], nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
}

TEST(HostileInputRows, AnSfzWithThousandsOfInheritedOpcodesImportsAtOnceInLittleMemory) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  write_wav(d / "a.wav", std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f), 44100);
  std::string body = "<global>";
  for (int i = 0; i < 4000; ++i) body += fmt::format(" x{}{}b=1", char('a' + i % 26), i / 26);
  body += "\n";
  for (int i = 0; i < 4000; ++i) body += fmt::format("<region> sample=a.wav key={}\n", i % 128);
  std::ofstream(d / "wide.sfz") << body;
  const std::string args = "{\"path\":\"" + d / "wide.sfz" + "\"}";

  // A whole host run, start-up included, on a shared machine: the engine's own test holds the
  // import itself to 2 s.
  const auto t0 = std::chrono::steady_clock::now();
  const HostRun r = kst_host("kst:sampled", "command " + module() + " sampled_import_sfz '" + args + "'");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["error"], nullptr) << r.out.substr(0, 400);
  EXPECT_EQ(r.j["answer"]["imported"][0]["report"]["imported_regions"], 4000);

  // The same import against one of a tiny file: the wide one costs far less than 200 MB more.
  std::ofstream(d / "tiny.sfz") << "<region> sample=a.wav key=60\n";
  const long tiny = peak_rss_kb("kst:sampled", {"command", module(), "sampled_import_sfz",
                                                "{\"path\":\"" + d / "tiny.sfz" + "\"}"});
  int status = -1;
  const long wide = peak_rss_kb("kst:sampled", {"command", module(), "sampled_import_sfz", args}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_LT(wide - tiny, 200 * 1024) << wide << " kB against " << tiny << " kB";
}

// The loudest output sample of notes KEY (velocity 1) held over 0.3 s at `rate`, with the
// cleaned-sample counts of the run.
struct Loudest {
  double peak = 0.0;
  nlohmann::json cleaned;
};
Loudest synth_notes(const Dir& d, int rate, int key, const char* wave) {
  const std::string out = d / fmt::format("s{}-{}-{}.wav", rate, key, wave);
  const HostRun r = kst_host("kst:synth", fmt::format("render {} --seconds 0.4 --rate {} --out {} --set wave={} "
                                                      "--note {}:1@0:0.3",
                                                      module(), rate, out, wave, key));
  EXPECT_EQ(r.rc, 0) << r.err;
  return {ts::peak(read_left(out)), r.j["cleaned"]};
}

TEST(HostileInputRows, TheBasicSynthAt8kHzIsNoLouderThanAt48kHz) {
  Dir d;
  for (const char* wave : {"0", "1"})
    for (const int key : {100, 110, 127}) {
      const Loudest at48 = synth_notes(d, 48000, key, wave);
      const Loudest at8 = synth_notes(d, 8000, key, wave);
      EXPECT_GT(at48.peak, 0.01) << key;
      EXPECT_LE(at8.peak, at48.peak * 1.12) << "key " << key << " wave " << wave;
      EXPECT_EQ(at8.cleaned, at48.cleaned) << at8.cleaned.dump();
    }
  // Note 127 (12.5 kHz) lies above half of 8 kHz: it sounds nothing there.
  EXPECT_EQ(synth_notes(d, 8000, 127, "0").peak, 0.0);
}

TEST(HostileInputRows, ANoteOffOnAnotherChannelEndsTheOndrilNote) {
  Dir d;
  // Key 60 held on channels 1 and 2, released by one note-off on channel 1 at 0.5 s.
  const HostRun r = kst_host("kst:ondril", "render " + module() + " --seconds 2 --out " + d / "o.wav" +
                                               " --midi 903c64@0.1 --midi 913c64@0.1 --midi 803c00@0.5");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav");
  EXPECT_GT(ts::peak(l, 9600, 24000), 0.05);
  EXPECT_LT(ts::peak(l, 72000), 1e-4);
}

}  // namespace
