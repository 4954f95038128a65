/*
 * Builds the table of comparisons the benchmark runs: a project device with its settings on one
 * side, LV2 plug-ins set up for a similar job on the other. rows() assembles the table afresh on
 * each call, taking the equaliser rows from eq_row and the plain compressor peers from
 * lsp_compressor. Settings are matched by hand, so a level in decibels goes through lin() where
 * the peer's control takes a linear factor. The two sample-based devices have no sound of their
 * own from parameters, so their rows carry a setup function that main calls after prepare and
 * set_params and before the first block. The sine that one of them plays is also written to a WAV
 * file for its peer.
 */
#include "bench/peers/rows.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <memory>

#include "bench/sampled_inst.h"
#include "engine/dsp/sampled/player/player.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace bench::peers {

namespace {

// Decibels to an amplitude factor: lin(-20) is 0.1, lin(12) about 3.98, lin(0) exactly 1.
float lin(double db) { return float(std::pow(10.0, db / 20.0)); }

const char* kLspEq = "http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo";
const char* kLspComp = "http://lsp-plug.in/plugins/lv2/compressor_stereo";

// Bell b of n: log-spaced from 60 Hz to 12 kHz (1 kHz alone), +4 and -5 dB in turn, Q 1.2.
double bell_freq(int b, int n) { return n == 1 ? 1000.0 : 60.0 * std::pow(200.0, double(b) / double(n - 1)); }
double bell_gain(int b) { return b % 2 ? -5.0 : 4.0; }
constexpr double kBellQ = 1.2;

// One row with n bells, all static or all dynamic, using the same frequencies, gains and Q for the
// device and for the peers that can take them. n must lie in 1 to 24, the number of slots written
// below.
Row eq_row(int n, bool dynamic) {
  Row row;
  row.device = fmt::format("EQ, {} {} bell{}", n, dynamic ? "dynamic" : "static", n == 1 ? "" : "s");
  row.id = "eq";
  // Just one of the two counts is non-zero. main derives the cost per extra static bell from rows
  // with bells above 0 and the dynamic one from rows with dyn_bells above 0, so a row must not
  // enter both slopes.
  row.bells = dynamic ? 0 : n;
  row.dyn_bells = dynamic ? n : 0;
  // Every slot is written, the ones past n as off, so the row does not depend on which bands the
  // device's defaults switch on. The device's names count from 1 (b1_ to b24_), the LSP symbols
  // below from 0.
  for (int b = 0; b < 24; ++b) {
    const std::string p = fmt::format("b{}_", b + 1);
    row.params[p + "on"] = b < n ? 1.0 : 0.0;
    if (b >= n) continue;
    row.params[p + "type"] = 0;  // bell
    row.params[p + "freq"] = bell_freq(b, n);
    row.params[p + "gain"] = bell_gain(b);
    row.params[p + "q"] = kBellQ;
    row.params[p + "place"] = 0;
    // Dynamic bells react to their band's level from -50 dB on, cutting 9 or lifting 6 dB.
    row.params[p + "dyn_thresh"] = -50.0;
    // Bells 0, 3, 6 and so on lift by 6 dB and the others cut by 9, so 24 dynamic bells are 8
    // lifting and 16 cutting. A single bell has b = 0 and lifts. Static rows get a range of 0.
    row.params[p + "dyn_range"] = dynamic ? (b % 3 ? -9.0 : 6.0) : 0.0;
  }

  // This peer has to stay first in the list: main takes peers.front() of the rows with the fewest
  // and the most static bells and prints the difference as one plug-in's slope.
  PeerSpec lsp{"LSP Para EQ x32", kLspEq, {{"mode", 0}}, 1, ""};
  for (int b = 0; b < n; ++b) {
    lsp.controls.push_back({fmt::format("ft_{}", b), 1});  // bell
    lsp.controls.push_back({fmt::format("fm_{}", b), 0});  // RLC, bilinear
    lsp.controls.push_back({fmt::format("s_{}", b), 0});
    lsp.controls.push_back({fmt::format("f_{}", b), float(bell_freq(b, n))});
    // The gain goes in as a factor: +4 dB becomes about 1.585 and -5 dB about 0.562.
    lsp.controls.push_back({fmt::format("g_{}", b), lin(bell_gain(b))});
    lsp.controls.push_back({fmt::format("q_{}", b), float(kBellQ)});
  }
  if (dynamic) lsp.note = "static bells: no dynamic EQ in the peer";
  row.peers.push_back(lsp);

  // A single bell needs one section, so the shelves and sections 2 to 4 are switched off. Unlike
  // the LSP and Calf equalisers, this one is given its gain in decibels, 4 for bell 0.
  if (n == 1 && !dynamic) {
    PeerSpec fil4{"x42 fil4", "http://gareus.org/oss/lv2/fil4#stereo",
                  {{"LSsec", 0}, {"HSsec", 0}, {"sec2", 0}, {"sec3", 0}, {"sec4", 0}, {"sec1", 1},
                   {"freq1", 1000}, {"gain1", float(bell_gain(0))}, {"q1", 1.0f}},
                  1, "width set as bandwidth"};
    row.peers.push_back(fil4);
  }
  // PeerChain::open gives up on a peer at the first symbol the plug-in does not have, so a bell
  // beyond its bands would lose the whole peer. The 24-bell row therefore goes without it.
  if (n <= 8 && !dynamic) {
    PeerSpec calf{"Calf EQ 12", "http://calf.sourceforge.net/plugins/Equalizer12Band", {}, 1, ""};
    for (int b = 0; b < n; ++b) {
      const std::string p = fmt::format("p{}_", b + 1);
      calf.controls.push_back({p + "active", 1});
      calf.controls.push_back({p + "freq", float(bell_freq(b, n))});
      calf.controls.push_back({p + "level", lin(bell_gain(b))});
      calf.controls.push_back({p + "q", float(kBellQ)});
    }
    row.peers.push_back(calf);
  }
  // The chain length is n, and PeerChain opens a second instance per stage for a mono plug-in, so
  // 24 bells run 48 instances. One control list serves every stage of a chain, which is why the
  // bells cannot be spread over different frequencies here.
  if (dynamic) {
    // One single-band dynamic EQ per bell, in series on each channel.
    PeerSpec zam{"ZamDynamicEQ x" + std::to_string(n), "urn:zamaudio:ZamDynamicEQ",
                 {{"togglepeak", 1}, {"thr", -50}, {"max", 9}, {"boostcut", 0}, {"targetwidth", 1.2f}},
                 n, "mono, one instance per bell and channel; every bell at 1 kHz"};
    row.peers.push_back(zam);
  }
  return row;
}

// The threshold and knee come in decibels and are converted here, the knee with its sign turned: 6
// dB is sent as lin(-6), about 0.5. in_gain is already a factor, so callers pass 1 for unity or
// lin() of a decibel value. The note is left empty for the caller to fill in.
PeerSpec lsp_compressor(float in_gain, float thresh_db, float ratio, float attack, float release, float knee_db) {
  return {"LSP Compressor", kLspComp,
          {{"g_in", in_gain}, {"al", lin(thresh_db)}, {"cr", ratio}, {"at", attack}, {"rt", release},
           {"kn", lin(-knee_db)}},
          1, ""};
}

const char* kCalf = "http://calf.sourceforge.net/plugins/";
const char* kGx = "http://guitarix.sourceforge.net/plugins/";
std::string calf(const char* name) { return std::string(kCalf) + name; }
// The name includes the fragment after '#', which is part of the URI and must match exactly for
// the plug-in to be found.
std::string gx(const char* name) { return std::string(kGx) + name; }

// The sample both sample players play: a 220 Hz sine at -10 dBFS, 16384 frames at 48 kHz, looped
// from frame 4096 to the end.
constexpr size_t kSampleFrames = 16384, kLoopStart = 4096;
// Both sides get their samples from here, sampled_setup directly and the peer through the WAV
// file, so a change to the waveform reaches both.
std::vector<float> sample_sine() {
  std::vector<float> v(kSampleFrames);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.3 * std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
  return v;
}

// The same sine as a WAV file for the peer (written once per process into the temporary folder).
std::string sample_file() {
  // The static local runs the lambda on the first call only; later calls return the stored path
  // without writing again. The process id in the name keeps two benchmarks running at once from
  // writing the same file.
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() / fmt::format("kst-peer-sine-{}.wav", ::getpid());
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    // Float samples keep the sine's values as computed, with no rounding to an integer format on
    // the peer's side.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info)) {
      const std::vector<float> v = sample_sine();
      sf_writef_float(f, v.data(), sf_count_t(v.size()));
      sf_close(f);
    }
    // The path is returned even when the file could not be opened; nothing is reported at this
    // point.
    return p.string();
  }();
  return path;
}

// Gives the sampler an instrument with one zone and one velocity layer holding the looped sine.
// The cast below is unchecked, so this may only be the setup of a row whose id creates this
// Sampler type.
void sampled_setup(dsp::Processor& p) {
  namespace load = dsp::sampled::load;
  load::Layer layer;
  layer.vel_lo = 1;
  layer.vel_hi = 127;
  load::Smp smp;
  const std::vector<std::vector<float>> mono{sample_sine()};
  const auto pcm = dsp::tamblo::pcm::Pcm::encode(mono, 48000.0f);
  // The sample is mono: one encoded buffer, with the second place left null.
  smp.pcm = {pcm, nullptr};
  // The end is the frame count, 16384, while the loop span closes on the index of the last frame,
  // 16383.
  smp.end = kSampleFrames;
  smp.loop_span = std::pair<double, double>(double(kLoopStart), double(kSampleFrames - 1));
  layer.smps.push_back(smp);
  auto inst = bench_sampled::one_zone({layer}, 1);
  auto& s = static_cast<dsp::sampled::player::Sampler&>(p);
  s.slot()->key.store(1);
  // Publishing comes last, once the layer, the sample and the key are all in place.
  s.slot()->inst.publish(inst);
}

// Four pads (kick, snare, closed and open hi-hat notes), each a one-second stereo noise burst
// falling 60 dB, on one stereo mic.
constexpr uint8_t kPads[] = {36, 38, 42, 46};
// Builds a kit in memory, so the benchmark needs no sample files for this device. The cast at the
// end is unchecked, so this only suits a row whose id creates a Tamblo.
void tamblo_setup(dsp::Processor& p) {
  namespace kit = dsp::tamblo::kit;
  auto k = std::make_shared<kit::Kit>();
  // One generator runs on through all pads and channels, so each burst is different noise, yet
  // every run of the program gets the same kit. The seed must not be 0, because the xorshift steps
  // below would then yield 0 for ever.
  uint32_t seed = 7;
  for (uint8_t n : kPads) {
    std::vector<std::vector<float>> ch(2, std::vector<float>(48000));
    for (auto& c : ch)
      for (size_t i = 0; i < c.size(); ++i) {
        seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
        // The draw is scaled to -0.5 to 0.5 and then faded: the factor is 1 at the first frame,
        // about 0.032 (-30 dB) at frame 24000 and about 0.001 at the end.
        c[i] = float((double(seed) / 4294967296.0 - 0.5) * std::pow(10.0, -3.0 * double(i) / 48000.0));
      }
    const kit::Rr rr{{dsp::tamblo::pcm::Pcm::encode(ch, 48000.0f)}, {}, 1.0, 1.0f, 0.5f};
    kit::Pad pad;
    pad.note = n;
    pad.layers.push_back(kit::Layer{{rr}, 1, 127});
    // The map is written before the pad is added, so the current size is the index the pad is
    // about to get: note 36 maps to 0, 38 to 1, 42 to 2 and 46 to 3.
    k->note_map[n] = uint16_t(k->pads.size());
    k->pads.push_back(pad);
  }
  k->mic_ids.push_back(0);
  k->key = 1;
  // The kit is handed over only when complete, after its pads, map, microphone and key are set.
  static_cast<dsp::tamblo::sampler::Tamblo&>(p).slot->kit.publish(k);
}

}  // namespace

// The order here is the order of the printed table. main applies its --only filter to the finished
// list, so every row is built, and the WAV file written, even when few are wanted. Device
// parameters listed in a row override the defaults; those not listed keep them.
std::vector<Row> rows() {
  std::vector<Row> out;
  // The cost of one more bell is taken between the smallest and the largest count, so 1 and 24
  // bells give a difference divided by 23. The dynamic rows below use the same two counts.
  out.push_back(eq_row(1, false));
  out.push_back(eq_row(8, false));
  out.push_back(eq_row(24, false));
  out.push_back(eq_row(1, true));
  out.push_back(eq_row(24, true));

  {
    // With noise peaking at -12 dBFS, 12 dB of gain brings the peaks to about 0 dBFS, above the -1
    // dB ceiling, so the limiters have something to reduce.
    Row r{"limiter (true peak)", "limiter", {{"gain_db", 12.0}, {"ceiling_db", -1.0}, {"release_ms", 120.0}}, {}, 0};
    r.peers.push_back({"LSP Limiter", "http://lsp-plug.in/plugins/lv2/limiter_stereo",
                       {{"g_in", lin(12)}, {"th", lin(-1)}, {"lk", 5}, {"at", 1.2f}, {"rt", 20}, {"alr", 0},
                        {"ovs", 5}},  // "Half x4(2L)": four-times true-peak detection
                       1, "release capped at 20 ms; 4x true-peak detection"});
    // This peer takes gain and threshold in decibels, and its release of 0.12 is the device's 120
    // ms in seconds.
    r.peers.push_back({"x42 dpl", "http://gareus.org/oss/lv2/dpl#stereo",
                       {{"gain", 12}, {"threshold", -1}, {"release", 0.12f}, {"truepeak", 1}}, 1, ""});
    r.peers.push_back({"Calf Limiter", "http://calf.sourceforge.net/plugins/Limiter",
                       {{"level_in", lin(12)}, {"limit", lin(-1)}, {"attack", 5}, {"release", 120}, {"asc", 0},
                        {"oversampling", 4}, {"auto_level", 0}},
                       1, "4x oversampling of the whole signal"});
    out.push_back(r);
  }

  // The character compressors against the plain compressor: the closest free peer.
  {
    Row r{"opto", "opto", {{"peak_reduction", 0.8}}, {}, 0};
    PeerSpec p = lsp_compressor(1.0f, -20.0f, 3.0f, 10.0f, 300.0f, 6.0f);
    p.note = "plain compressor: no program-dependent release, no colour";
    r.peers.push_back(p);
    out.push_back(r);
  }
  {
    Row r{"FET", "fet", {{"input_db", 24.0}}, {}, 0};
    // The device's 24 dB of input gain has to be converted for the peer, to a factor of about
    // 15.8.
    PeerSpec p = lsp_compressor(lin(24), -20.0f, 4.0f, 0.5f, 100.0f, 6.0f);
    p.note = "plain compressor: no saturation stage";
    r.peers.push_back(p);
    out.push_back(r);
  }
  // The shape value also picks the label: 0.3 is listed as soft and 0 as hard. The peer is set the
  // same in both rows, so only the device's side changes.
  for (const double shape : {0.3, 0.0}) {
    Row r{shape > 0 ? "clipper, soft" : "clipper, hard", "clipper", {{"shape", shape}, {"input_db", 12.0}}, {}, 0};
    r.peers.push_back({"Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator", {{"level_in", lin(12)}}, 1,
                       "a saturator, not a clipper: no look-ahead ceiling"});
    out.push_back(r);
  }
  {
    Row r{"multiband", "multiband", {{"low_threshold_db", -30.0}, {"mid_threshold_db", -30.0}}, {}, 0};
    r.peers.push_back({"ZaMultiCompX2", "urn:zamaudio:ZaMultiCompX2",
                       {{"xover1", 150}, {"xover2", 3000}, {"thr1", -30}, {"thr2", -30}, {"thr3", -20}, {"rat1", 2},
                        {"rat2", 2}, {"rat3", 2}, {"att1", 15}, {"att2", 15}, {"att3", 15}, {"rel1", 150},
                        {"rel2", 150}, {"rel3", 150}, {"toggle1", 1}, {"toggle2", 1}, {"toggle3", 1}},
                       1, ""});
    // Bands 2 and 4 are switched on to start at 150 and 3000 Hz, the same crossovers as the peer
    // above. With band 0 below them this makes three bands, and the remaining splits are switched
    // off.
    r.peers.push_back({"LSP MB Compressor", "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
                       {{"cbe_1", 0}, {"cbe_2", 1}, {"sf_2", 150}, {"cbe_3", 0}, {"cbe_4", 1}, {"sf_4", 3000},
                        {"cbe_5", 0}, {"cbe_6", 0}, {"cbe_7", 0}, {"al_0", lin(-30)}, {"al_2", lin(-30)},
                        {"al_4", lin(-20)}, {"cr_0", 2}, {"cr_2", 2}, {"cr_4", 2}},
                       1, ""});
    out.push_back(r);
  }
  {
    // No parameters are listed, so the device runs on its defaults. The peers' numbers are fixed
    // here and do not follow if those defaults change.
    Row r{"compressor", "compressor", {}, {}, 0};
    r.peers.push_back(lsp_compressor(1.0f, -18.0f, 3.0f, 10.0f, 120.0f, 6.0f));
    // The knee is a factor on this plug-in: 2 is about 6 dB, the value the other two peers get.
    r.peers.push_back({"Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor",
                       {{"threshold", lin(-18)}, {"ratio", 3}, {"attack", 10}, {"release", 120}, {"knee", 2}}, 1,
                       ""});
    r.peers.push_back({"ZamCompX2", "urn:zamaudio:ZamCompX2",
                       {{"thr", -18}, {"rat", 3}, {"att", 10}, {"rel", 120}, {"kn", 6}}, 1, ""});
    out.push_back(r);
  }
  {
    // The threshold above the noise's -12 dBFS peaks: the gate works closed, 40 dB down.
    Row r{"gate", "gate", {{"threshold_db", -10.0}}, {}, 0};
    // Closed means a factor of 0.01, not silence. The output therefore stays well above the 1e-6
    // level under which the warm-up would drop a subject as silent.
    r.peers.push_back({"LSP Gate", "http://lsp-plug.in/plugins/lv2/gate_stereo",
                       {{"gt", lin(-10)}, {"gr", lin(-40)}, {"at", 1}, {"rt", 120}}, 1, "no hold"});
    r.peers.push_back({"Calf Gate", "http://calf.sourceforge.net/plugins/Gate",
                       {{"threshold", lin(-10)}, {"range", lin(-40)}, {"attack", 1}, {"release", 120}}, 1, "no hold"});
    r.peers.push_back({"ZamGateX2", "urn:zamaudio:ZamGateX2",
                       {{"thr", -10}, {"close", -40}, {"att", 1}, {"rel", 120}}, 1, "no hold"});
    out.push_back(r);
  }
  {
    Row r{"de-esser", "deesser", {}, {}, 0};
    r.peers.push_back({"Calf De-esser", "http://calf.sourceforge.net/plugins/Deesser",
                       {{"f1_freq", 6000}, {"threshold", lin(-30)}}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"transient", "transient", {{"attack_db", 6.0}, {"sustain_db", -6.0}}, {}, 0};
    r.peers.push_back({"Calf Transient Designer", "http://calf.sourceforge.net/plugins/TransientDesigner",
                       {{"attack_boost", 0.5f}, {"release_boost", -0.5f}}, 1, "band-limited detector"});
    out.push_back(r);
  }
  {
    Row r{"imager", "imager", {{"width", 1.5}, {"mono_below", 120.0}}, {}, 0};
    r.peers.push_back({"Calf Stereo Tools", "http://calf.sourceforge.net/plugins/StereoTools",
                       {{"stereo_base", 0.5f}}, 1, "no mono-below filter"});
    // The lowest band, under 120 Hz, is narrowed with -1 to do the work of the device's
    // mono_below, while the upper three are widened by the same 0.5 as the peer above.
    r.peers.push_back({"Calf MB Enhancer", "http://calf.sourceforge.net/plugins/MultibandEnhancer",
                       {{"freq0", 120}, {"base0", -1}, {"base1", 0.5f}, {"base2", 0.5f}, {"base3", 0.5f}}, 1,
                       "four bands, harmonics off"});
    out.push_back(r);
  }
  {
    // The threshold under the noise's -17 dBFS level: about 10 dB of reduction.
    Row r{"bus compressor", "buscomp", {{"threshold_db", -30.0}}, {}, 0};
    PeerSpec p = lsp_compressor(1.0f, -30.0f, 4.0f, 10.0f, 600.0f, 6.0f);
    p.note = "no automatic release";
    r.peers.push_back(p);
    r.peers.push_back({"Calf Compressor", calf("Compressor"),
                       {{"threshold", lin(-30)}, {"ratio", 4}, {"attack", 10}, {"release", 600}, {"knee", 2}}, 1,
                       "no automatic release"});
    out.push_back(r);
  }
  {
    Row r{"ott", "ott", {}, {}, 0};
    PeerSpec p{"Calf MB Compressor", calf("MultibandCompressor"), {{"freq0", 120}, {"freq1", 2500}, {"freq2", 10000}},
               1, "four downward bands, no upward compression"};
    // The three crossover frequencies make four bands, all given the same settings; bypass 0 keeps
    // each of them working.
    for (int b = 0; b < 4; ++b) {
      p.controls.push_back({fmt::format("threshold{}", b), lin(-30)});
      p.controls.push_back({fmt::format("ratio{}", b), 4});
      p.controls.push_back({fmt::format("attack{}", b), 10});
      p.controls.push_back({fmt::format("release{}", b), 120});
      p.controls.push_back({fmt::format("bypass{}", b), 0});
    }
    r.peers.push_back(p);
    out.push_back(r);
  }

  for (const int stages : {6, 12}) {
    Row r{fmt::format("phaser, {} stages", stages), "phaser", {{"stages", double(stages)}}, {}, 0};
    r.peers.push_back({"Calf Phaser", calf("Phaser"),
                       {{"stages", float(stages)}, {"base_freq", 800}, {"mod_rate", 0.4f}, {"mod_depth", 3000},
                        {"feedback", 0.3f}, {"stereo", 90}},
                       1, ""});
    out.push_back(r);
  }
  {
    Row r{"flanger", "flanger", {}, {}, 0};
    r.peers.push_back({"Calf Flanger", calf("Flanger"),
                       {{"min_delay", 0.5f}, {"mod_depth", 2}, {"mod_rate", 0.25f}, {"feedback", 0.5f}, {"stereo", 0}},
                       1, ""});
    // For a peer with one output channel, PeerChain runs a second instance on the right channel,
    // so its cost covers both channels as a stereo plug-in's does.
    r.peers.push_back(
        {"guitarix flanger", gx("gx_flanger#_flanger"), {{"freq", 0.25f}, {"feedback", 0.5f}}, 1, "mono"});
    out.push_back(r);
  }
  {
    Row r{"tremolo", "tremolo", {}, {}, 0};
    r.peers.push_back({"Calf Pulsator", calf("Pulsator"),
                       {{"timing", 2}, {"hz", 4}, {"amount", 0.6f}, {"offset_r", 0}}, 1, ""});
    r.peers.push_back({"guitarix tremolo", gx("gx_tremolo#_tremolo"), {{"freq", 4}, {"depth", 0.6f}, {"dry_wet", 100}},
                       1, "mono"});
    out.push_back(r);
  }
  {
    Row r{"chorus", "chorus", {}, {}, 0};
    r.peers.push_back({"Calf Multi Chorus", calf("MultiChorus"),
                       {{"voices", 2}, {"min_delay", 10.5f}, {"mod_depth", 3}, {"mod_rate", 0.8f}, {"amount", 0.4f}},
                       1, "2 voices"});
    // An empty control list changes nothing, so this peer is timed with the settings it starts
    // with.
    r.peers.push_back({"guitarix chorus", gx("gx_chorus_stereo#_chorus_stereo"), {}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"autowah", "autowah", {}, {}, 0};
    r.peers.push_back({"Calf Envelope Filter", calf("EnvelopeFilter"), {{"lower", 350}, {"upper", 3000}}, 1, ""});
    r.peers.push_back({"guitarix autowah", gx("gxautowah#autowah"), {}, 1, "mono"});
    out.push_back(r);
  }
  // The style selects the device's mode, the Calf peer's medium and its note together. The
  // guitarix delay has no matching setting here and is the same in both rows.
  for (const int style : {0, 1}) {
    Row r{style == 0 ? "delay, digital" : "delay, tape", "delay", {{"style", double(style)}}, {}, 0};
    r.peers.push_back({"Calf Vintage Delay", calf("VintageDelay"),
                       {{"timing", 1}, {"ms", 350}, {"time_l", 1}, {"time_r", 1}, {"subdiv", 1}, {"feedback", 0.35f},
                        {"amount", 0.25f}, {"medium", float(style == 0 ? 0 : 1)}},
                       1, style == 0 ? "plain medium" : "tape medium"});
    r.peers.push_back({"guitarix digital delay", gx("gx_digital_delay_st_#_digital_delay_st_"), {}, 1, ""});
    out.push_back(r);
  }
  {
    // Each algorithm against a peer of its kind; "space" holds an 8 s tail against a hall's.
    struct Algo {
      int algo;
      const char* name;
      PeerSpec peer;
      // Seconds, for the device only. The peer carries its own decay among its controls, so the
      // two have to be kept equal by hand.
      double decay;
    };
    const PeerSpec plate{"Dragonfly Plate", "urn:dragonfly:plate", {{"decay", 1.8f}, {"predelay", 20}}, 1, ""};
    // The pre-delay control is called delay on this plug-in but predelay on the plate and room.
    // Using the wrong one would make the peer fail to open.
    const PeerSpec hall{"Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb",
                        {{"decay", 1.8f}, {"delay", 20}}, 1, ""};
    const PeerSpec room{"Dragonfly Room", "urn:dragonfly:room", {{"decay", 1.8f}, {"predelay", 20}}, 1, ""};
    PeerSpec long_hall = hall;
    // This replaces the copied list as a whole, so the pre-delay has to be given again beside the
    // longer decay and the size.
    long_hall.controls = {{"decay", 8.0f}, {"delay", 20}, {"size", 60}};
    long_hall.note = "8 s, largest hall";
    const Algo algos[] = {
        {0, "reverb, classic", {"Calf Reverb", calf("Reverb"), {{"decay_time", 1.8f}}, 1, ""}, 1.8},
        {1, "reverb, plate", plate, 1.8},
        {2, "reverb, hall", hall, 1.8},
        {3, "reverb, room", room, 1.8},
        {4, "reverb, chamber", room, 1.8},
        {5, "reverb, space", long_hall, 8.0},
    };
    for (const Algo& a : algos) {
      Row r{a.name, "reverb", {{"algo", double(a.algo)}, {"decay_s", a.decay}}, {}, 0};
      r.peers.push_back(a.peer);
      out.push_back(r);
    }
  }
  {
    Row r{"shimmer", "shimmer", {}, {}, 0};
    r.peers.push_back({"guitarix shimmizita", gx("gx_shimmizita_#_shimmizita_"), {{"T60M", 6}, {"T60DS", 6}}, 1, ""});
    out.push_back(r);
  }
  // The device's oversample value is a choice, not a factor: 0 is labelled 2x and 1 is labelled
  // 4x. The peer is identical in both rows.
  for (const int os : {0, 1}) {
    Row r{os == 0 ? "saturator tube, 2x" : "saturator tube, 4x", "saturator", {{"oversample", double(os)}}, {}, 0};
    r.peers.push_back({"Calf Saturator", calf("Saturator"), {{"drive", 5}}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"distortion, tube 4x", "distortion", {{"type", 1.0}, {"quality", 2.0}}, {}, 0};
    r.peers.push_back({"Calf Saturator", calf("Saturator"), {{"drive", 5}}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"retro (tape)", "retro", {}, {}, 0};
    r.peers.push_back({"Calf Tape Simulator", calf("TapeSimulator"), {}, 1, ""});
    r.peers.push_back({"guitarix tape", gx("gxtape_st#tape"), {}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"bass enhancer", "bassenh", {}, {}, 0};
    r.peers.push_back({"Calf Bass Enhancer", calf("BassEnhancer"), {{"freq", 100}}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"amp, model 2", "amp", {{"model", 2.0}}, {}, 0};
    r.peers.push_back({"guitarix amp (stereo)", gx("gx_amp_stereo#GUITARIX_ST"), {}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"kavori, default rig", "kavori", {}, {}, 0};
    r.peers.push_back({"guitarix amp (stereo)", gx("gx_amp_stereo#GUITARIX_ST"), {}, 1, ""});
    out.push_back(r);
  }
  {
    // A tone 30 cents sharp of A3: the corrector has a pitch to pull to the scale.
    Row r{"tune", "tune", {}, {}, 0};
    // A value above 0 makes main build a tone for this row in place of the noise. This is about
    // 223.85 Hz; Source rounds it to whole cycles per 8192-frame loop, here 38, so about 222.7 Hz
    // is played, still some 21 cents above A3.
    r.tone_hz = 220.0 * std::pow(2.0, 0.3 / 12.0);
    r.peers.push_back({"x42 fat1", "http://gareus.org/oss/lv2/fat1", {}, 1, "mono, one instance per channel"});
    out.push_back(r);
  }
  {
    // The device plays its own carrier, a held chord; the peer's carrier input hears the same
    // noise as its modulator.
    Row r{"vocoder", "vocoder", {{"notes", 1.0}}, {}, 0};
    PeerSpec p{"Calf Vocoder", calf("Vocoder"), {{"bands", 2}}, 1, "16 bands, noise as carrier"};
    // Without this the carrier input would get silence, leaving the vocoder nothing to shape.
    p.sidechain_hears_main = true;
    r.peers.push_back(p);
    out.push_back(r);
  }

  // The instruments, through the same notes on both sides.
  const PeerSpec synthv1{"synthv1", "http://synthv1.sourceforge.net/lv2", {}, 1, "two oscillators per voice"};
  const PeerSpec zyn{"ZynAddSubFX", "http://zynaddsubfx.sourceforge.net", {}, 1, "default patch, one voice per note"};
  {
    Row r{"zorvik, one held note", "zorvik", {}, {}, 0};
    // Keys, velocity and repeat period. A period of 0 strikes the keys once, on the first warm-up
    // block, and they are never released, so the timed rounds measure a note that has been held
    // since then. Having keys also makes main feed silence as audio input.
    r.notes = {{60}, 100, 0.0};
    r.peers.push_back(synthv1);
    r.peers.push_back(zyn);
    r.peers.push_back({"Calf Monosynth", calf("Monosynth"), {}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"ondril, four held notes", "ondril", {}, {}, 0};
    r.notes = {{48, 55, 60, 64}, 100, 0.0};
    r.peers.push_back(synthv1);
    r.peers.push_back(zyn);
    out.push_back(r);
  }
  {
    Row r{"sampled, 8 looped notes", "sampled", {}, {}, 0};
    // Held notes need the loop: unlooped, and at its recorded pitch, the 16384-frame sample would
    // run out within the 20480 frames of the warm-up.
    r.notes = {{60, 61, 62, 63, 64, 65, 66, 67}, 100, 0.0};
    r.setup = sampled_setup;
    // The peer takes its loop points as fractions of the sample: 4096 of 16384 is 0.25, and 1 is
    // the end.
    PeerSpec p{"samplv1",
               "http://samplv1.sourceforge.net/lv2",
               {{"GEN1_LOOP", 1},
                {"GEN1_LOOP_1", float(kLoopStart) / float(kSampleFrames)},
                {"GEN1_LOOP_2", 1},
                {"DCF1_ENABLED", 0},
                {"LFO1_ENABLED", 0}},
               1,
               "same sine, filter and LFO off"};
    // Calling sample_file() here writes the file while the table is being built, before main opens
    // the peer that is told to load it.
    p.paths = {{"http://samplv1.sourceforge.net/lv2#P101_SAMPLE_FILE", sample_file()}};
    r.peers.push_back(p);
    out.push_back(r);
  }
  {
    Row r{"tamblo, 4 pads every 250 ms", "tamblo", {}, {}, 0};
    // The notes come from the same array as the kit's pads, so each strike finds a pad. 250 ms is
    // 12000 frames, so the second strike falls on frame 736 of block 11. The bursts last a second,
    // longer than the period, so strikes overlap.
    r.notes = {{kPads[0], kPads[1], kPads[2], kPads[3]}, 100, 250.0};
    r.setup = tamblo_setup;
    r.peers.push_back({"AVLDrums", "http://gareus.org/oss/lv2/avldrums#BlackPearl", {}, 1, "its own kit samples"});
    out.push_back(r);
  }
  return out;
}

}  // namespace bench::peers
