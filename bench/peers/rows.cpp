#include "bench/peers/rows.h"

#include <cmath>
#include <fmt/format.h>

namespace bench::peers {

namespace {

float lin(double db) { return float(std::pow(10.0, db / 20.0)); }

const char* kLspEq = "http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo";
const char* kLspComp = "http://lsp-plug.in/plugins/lv2/compressor_stereo";

// Bell b of n: log-spaced from 60 Hz to 12 kHz (1 kHz alone), +4 and -5 dB in turn, Q 1.2.
double bell_freq(int b, int n) { return n == 1 ? 1000.0 : 60.0 * std::pow(200.0, double(b) / double(n - 1)); }
double bell_gain(int b) { return b % 2 ? -5.0 : 4.0; }
constexpr double kBellQ = 1.2;

Row eq_row(int n, bool dynamic) {
  Row row;
  row.device = dynamic ? fmt::format("EQ, {} dynamic bells", n) : fmt::format("EQ, {} static bell{}", n, n == 1 ? "" : "s");
  row.id = "eq";
  row.bells = dynamic ? 0 : n;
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
    row.params[p + "dyn_range"] = dynamic ? (b % 3 ? -9.0 : 6.0) : 0.0;
  }

  PeerSpec lsp{"LSP Para EQ x32", kLspEq, {{"mode", 0}}, 1, ""};
  for (int b = 0; b < n; ++b) {
    lsp.controls.push_back({fmt::format("ft_{}", b), 1});  // bell
    lsp.controls.push_back({fmt::format("fm_{}", b), 0});  // RLC, bilinear
    lsp.controls.push_back({fmt::format("s_{}", b), 0});
    lsp.controls.push_back({fmt::format("f_{}", b), float(bell_freq(b, n))});
    lsp.controls.push_back({fmt::format("g_{}", b), lin(bell_gain(b))});
    lsp.controls.push_back({fmt::format("q_{}", b), float(kBellQ)});
  }
  if (dynamic) lsp.note = "static bells: no dynamic EQ in the peer";
  row.peers.push_back(lsp);

  if (n == 1 && !dynamic) {
    PeerSpec fil4{"x42 fil4", "http://gareus.org/oss/lv2/fil4#stereo",
                  {{"LSsec", 0}, {"HSsec", 0}, {"sec2", 0}, {"sec3", 0}, {"sec4", 0}, {"sec1", 1},
                   {"freq1", 1000}, {"gain1", float(bell_gain(0))}, {"q1", 1.0f}},
                  1, "width set as bandwidth"};
    row.peers.push_back(fil4);
  }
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
  if (dynamic) {
    // One single-band dynamic EQ per bell, in series on each channel.
    PeerSpec zam{"ZamDynamicEQ x" + std::to_string(n), "urn:zamaudio:ZamDynamicEQ",
                 {{"togglepeak", 1}, {"thr", -50}, {"max", 9}, {"boostcut", 0}, {"targetwidth", 1.2f}},
                 n, "mono, one instance per bell and channel; every bell at 1 kHz"};
    row.peers.push_back(zam);
  }
  return row;
}

PeerSpec lsp_compressor(float in_gain, float thresh_db, float ratio, float attack, float release, float knee_db) {
  return {"LSP Compressor", kLspComp,
          {{"g_in", in_gain}, {"al", lin(thresh_db)}, {"cr", ratio}, {"at", attack}, {"rt", release},
           {"kn", lin(-knee_db)}},
          1, ""};
}

}  // namespace

std::vector<Row> rows() {
  std::vector<Row> out;
  out.push_back(eq_row(1, false));
  out.push_back(eq_row(8, false));
  out.push_back(eq_row(24, false));
  out.push_back(eq_row(24, true));

  {
    Row r{"limiter (true peak)", "limiter", {{"gain_db", 12.0}, {"ceiling_db", -1.0}, {"release_ms", 120.0}}, {}, 0};
    r.peers.push_back({"LSP Limiter", "http://lsp-plug.in/plugins/lv2/limiter_stereo",
                       {{"g_in", lin(12)}, {"th", lin(-1)}, {"lk", 5}, {"at", 1.2f}, {"rt", 20}, {"alr", 0},
                        {"ovs", 5}},  // "Half x4(2L)": four-times true-peak detection
                       1, "release capped at 20 ms; 4x true-peak detection"});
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
    PeerSpec p = lsp_compressor(lin(24), -20.0f, 4.0f, 0.5f, 100.0f, 6.0f);
    p.note = "plain compressor: no saturation stage";
    r.peers.push_back(p);
    out.push_back(r);
  }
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
    r.peers.push_back({"LSP MB Compressor", "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
                       {{"cbe_1", 0}, {"cbe_2", 1}, {"sf_2", 150}, {"cbe_3", 0}, {"cbe_4", 1}, {"sf_4", 3000},
                        {"cbe_5", 0}, {"cbe_6", 0}, {"cbe_7", 0}, {"al_0", lin(-30)}, {"al_2", lin(-30)},
                        {"al_4", lin(-20)}, {"cr_0", 2}, {"cr_2", 2}, {"cr_4", 2}},
                       1, ""});
    out.push_back(r);
  }
  {
    Row r{"compressor", "compressor", {}, {}, 0};
    r.peers.push_back(lsp_compressor(1.0f, -18.0f, 3.0f, 10.0f, 120.0f, 6.0f));
    r.peers.push_back({"Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor",
                       {{"threshold", lin(-18)}, {"ratio", 3}, {"attack", 10}, {"release", 120}, {"knee", 2}}, 1,
                       ""});
    r.peers.push_back({"ZamCompX2", "urn:zamaudio:ZamCompX2",
                       {{"thr", -18}, {"rat", 3}, {"att", 10}, {"rel", 120}, {"kn", 6}}, 1, ""});
    out.push_back(r);
  }
  {
    Row r{"gate", "gate", {}, {}, 0};
    r.peers.push_back({"LSP Gate", "http://lsp-plug.in/plugins/lv2/gate_stereo",
                       {{"gt", lin(-45)}, {"gr", lin(-40)}, {"at", 1}, {"rt", 120}}, 1, "no hold"});
    r.peers.push_back({"Calf Gate", "http://calf.sourceforge.net/plugins/Gate",
                       {{"threshold", lin(-45)}, {"range", lin(-40)}, {"attack", 1}, {"release", 120}}, 1, "no hold"});
    r.peers.push_back({"ZamGateX2", "urn:zamaudio:ZamGateX2",
                       {{"thr", -45}, {"close", -40}, {"att", 1}, {"rel", 120}}, 1, "no hold"});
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
    r.peers.push_back({"Calf MB Enhancer", "http://calf.sourceforge.net/plugins/MultibandEnhancer",
                       {{"freq0", 120}, {"base0", -1}, {"base1", 0.5f}, {"base2", 0.5f}, {"base3", 0.5f}}, 1,
                       "four bands, harmonics off"});
    out.push_back(r);
  }
  return out;
}

}  // namespace bench::peers
