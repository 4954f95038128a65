// The EQ's settled bands against a straightforward reference: each band in turn, one frame at a
// time, through its designed sections with the band's placement, then the output gain.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "tests/support/signals.h"

namespace {

using namespace dsp::eq;

// One static band, used on both sides of the comparison: params_of() writes it into the EQ's
// parameter map and reference() fills a BandCfg from it. A field added here has to go into both,
// or the two outputs part.
struct BandSetup {
  BandType type;
  double freq, gain, q, slope;
  Place place;
};

// Starts from defaults() so that the map is complete and bands beyond the list keep their default
// switch. Entry i becomes band i + 1, since parameter names count from 1. Values are written
// directly, not through put(), so nothing is clamped or snapped here, and a list longer than 24
// would write names the table does not hold.
dsp::ParamMap params_of(const std::vector<BandSetup>& bands, double output_db) {
  dsp::ParamMap p = defaults();
  for (size_t i = 0; i < bands.size(); ++i) {
    const BandSetup& s = bands[i];
    const std::string k = fmt::format("b{}_", i + 1);
    p[k + "on"] = 1;
    p[k + "type"] = s.type.index();
    p[k + "freq"] = s.freq;
    p[k + "gain"] = s.gain;
    p[k + "q"] = s.q;
    p[k + "slope"] = s.slope;
    p[k + "place"] = s.place.index();
  }
  p["output_db"] = output_db;
  return p;
}

// One frame at a time per band, the band's cascade mixed in at full fade, as the EQ evaluates a
// settled band.
void reference(const std::vector<BandSetup>& bands, double output_db, std::vector<float>& l, std::vector<float>& r) {
  // The samples are widened to double for the whole chain and go back to float once, after the
  // output gain, so rounding to float does not build up from band to band. l and r are overwritten
  // in place.
  std::vector<double> a(l.begin(), l.end()), b(r.begin(), r.end());
  for (const BandSetup& s : bands) {
    BandCfg cfg;
    cfg.type = s.type;
    cfg.freq = s.freq;
    cfg.gain = s.gain;
    cfg.q = s.q;
    // BandCfg::from_params() snaps the slope by itself; this BandCfg is filled by hand, so the
    // step has to be made here to get the same number of sections.
    cfg.slope = snap_slope(s.slope);
    cfg.place = s.place;
    cfg.on = true;
    Sections sec;
    // design() takes the gain as an argument of its own. Types that have no gain get 0, so a stray
    // value in the setup cannot reach the sections.
    const int count = design(cfg, sec, 48000.0, cfg.type.gainless() ? 0.0 : cfg.gain).value_or(0);
    // State for two channels with two values per section, zeroed for this band. It lives outside
    // the frame loop because the filters have to carry on from one frame to the next.
    double st[2][kMaxSections][2] = {};
    const bool ms = s.place == Place::mid || s.place == Place::side;
    // For mid and side bands the pair is converted before filtering, so the first channel then
    // holds mid and the second side. That is why mid goes with left here and side with right.
    const bool use_a = s.place == Place::stereo || s.place == Place::left || s.place == Place::mid;
    const bool use_b = s.place == Place::stereo || s.place == Place::right || s.place == Place::side;
    // Runs one sample through the sections in order, the output of one feeding the next, and
    // advances their state. A one-pole section is looked for at position 0 and uses one state
    // value; i = 1 then makes the loop start behind it. For 18 dB/oct, section 0 goes through
    // tick_one_pole() and section 1 through tick().
    auto cascade = [&](double x, double (*state)[2]) {
      int i = 0;
      if (sec[0].one_pole) x = sec[0].tick_one_pole(x, state[0][0]), i = 1;
      for (; i < count; ++i) x = sec[size_t(i)].tick(x, state[i][0], state[i][1]);
      return x;
    };
    for (size_t j = 0; j < a.size(); ++j) {
      double x = a[j], y = b[j];
      if (ms) {
        // The halving happens on the way in, so a plain sum and difference restore the pair: 1.0
        // and 0.5 become 0.75 and 0.25, and these give back 0.75 + 0.25 = 1.0 and 0.75 - 0.25 =
        // 0.5.
        const double m = 0.5 * (x + y), sd = 0.5 * (x - y);
        x = m, y = sd;
      }
      if (use_a) x += 1.0 * (cascade(x, st[0]) - x);
      if (use_b) y += 1.0 * (cascade(y, st[1]) - y);
      if (ms) a[j] = x + y, b[j] = x - y;
      else a[j] = x, b[j] = y;
    }
  }
  const double g = std::pow(10.0, output_db / 20.0);
  for (size_t j = 0; j < a.size(); ++j) {
    l[j] = float(g * a[j]);
    r[j] = float(g * b[j]);
  }
}

// Takes the largest absolute difference over the length of x, so y must be at least as long. The
// floor of 1e-30 keeps the logarithm finite when the signals are identical.
double worst_db(const std::vector<float>& x, const std::vector<float>& y) {
  double worst = 0;
  for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(double(x[i]) - double(y[i])));
  return testing_support::to_db(std::max(worst, 1e-30));
}

TEST(EqNull, SettledBandsMatchTheFrameByFrameReference) {
  // The factor 200^(b / 23) spaces the bells evenly in pitch, from 60 Hz at b = 0 to 12000 Hz at b
  // = 23. Gains alternate between +4 and -5 dB, so neighbouring bells pull in opposite directions.
  const std::vector<BandSetup> bells = [] {
    std::vector<BandSetup> v;
    for (int b = 0; b < 24; ++b)
      v.push_back({BandType::bell, 60.0 * std::pow(200.0, b / 23.0), b % 2 ? -5.0 : 4.0, 1.2, 12, Place::stereo});
    return v;
  }();
  // The eight band types all occur here. Cuts of 96, 48 and 24 dB/oct bring cascades of 8, 4 and 2
  // sections, and two bells sit near the ends of the spectrum, at 25 and 20000 Hz. Placements are
  // stereo, left and right; mid and side are in the next list.
  const std::vector<BandSetup> mixed = {
      {BandType::low_cut, 30, 0, 0.7071, 96, Place::stereo},   {BandType::high_cut, 16000, 0, 0.9, 48, Place::stereo},
      {BandType::low_shelf, 120, 3, 0.7, 12, Place::left},     {BandType::high_shelf, 8000, -4, 0.7, 12, Place::right},
      {BandType::notch, 3000, 0, 4, 12, Place::stereo},        {BandType::band_pass, 700, 0, 0.5, 12, Place::left},
      {BandType::tilt, 1000, 2, 0.5, 12, Place::stereo},       {BandType::bell, 25, 9, 3, 12, Place::right},
      {BandType::bell, 20000, -9, 0.3, 12, Place::stereo},     {BandType::low_cut, 80, 0, 0.7071, 24, Place::right},
  };
  // Mid and side bands and an odd slope (a one-pole section) take the sub-block path; they
  // must agree as well.
  const std::vector<BandSetup> other_paths = {
      {BandType::bell, 400, 6, 1, 12, Place::mid}, {BandType::high_shelf, 5000, 3, 0.7, 12, Place::side},
      {BandType::low_cut, 40, 0, 0.7071, 18, Place::stereo}};
  struct Case {
    const char* name;
    const std::vector<BandSetup>* bands;
    double output_db;
  };
  // Index 10 is the bell near 601 Hz. The three below lie near 95, 477 and 6012 Hz with +4, -5 and
  // +4 dB. Together with the full set this covers one, three and 24 bands running at once.
  const std::vector<BandSetup> one = {bells[10]};
  const std::vector<BandSetup> three = {bells[2], bells[9], bells[20]};
  const Case cases[] = {{"one bell", &one, 0.0},
                        {"three bells", &three, 1.0},
                        {"24 bells", &bells, -3.0},
                        {"mixed types and placements", &mixed, 2.0},
                        {"mid, side and one-pole bands", &other_paths, 0.0}};
  for (const Case& c : cases) {
    const size_t n = 20000;
    auto l = testing_support::noise(n, 31, 0.5), r = testing_support::noise(n, 32, 0.4);
    // A slow sine on the left channel alone, 0.003 radians per frame or about 23 Hz at 48 kHz,
    // puts energy into the range of the lowest bands.
    for (size_t i = 0; i < n; ++i) l[i] += float(0.3 * std::sin(0.003 * double(i)));
    // The copies have to be taken before the EQ runs, because process() works in place and the
    // reference needs the same input.
    auto rl = l, rr = r;
    Eq eq;
    eq.prepare(1024, 48000.0f);
    // The parameters go in before the first block and the comparison starts at frame 0, so the EQ
    // has to begin settled: a fade or glide away from the defaults would show up as a difference.
    eq.set_params(params_of(*c.bands, c.output_db));
    // Uneven host blocks, none above the 1024 given to prepare(). One round adds up to 2199
    // frames; after nine rounds 209 frames are left, and std::min() cuts the last block to that.
    // The filter state has to carry across these borders, since the reference knows no blocks.
    const size_t sizes[] = {1024, 333, 1, 64, 777};
    for (size_t at = 0, k = 0; at < n; ++k) {
      const size_t m = std::min(sizes[k % 5], n - at);
      eq.process(l.data() + at, r.data() + at, uint32_t(m), dsp::ProcessCtx{});
      at += m;
    }
    reference(*c.bands, c.output_db, rl, rr);
    EXPECT_LT(worst_db(l, rl), -120.0) << c.name;
    EXPECT_LT(worst_db(r, rr), -120.0) << c.name;
    EXPECT_GT(worst_db(rl, testing_support::noise(n, 31, 0.5)), -40.0) << c.name << ": the bands do change the signal";
  }
}

// 24 dynamic bands on every placement (bells and low shelves), gliding to new frequencies while
// one band fades out and back in: every 256th frame of the output, as the sub-block evaluation
// gave it before settled fades, glides and detectors were skipped.
dsp::ParamMap dynamic_params(double shift, bool second_on) {
  // shift multiplies the frequencies, and second_on switches the band at b == 1, which is named
  // b2_. Low shelves sit at b = 5, 11, 17 and 23. The dynamic range is +6 dB where b is divisible
  // by 3 and -9 dB elsewhere, so the bands move in both directions.
  dsp::ParamMap p = defaults();
  for (int b = 0; b < 24; ++b) {
    const std::string k = fmt::format("b{}_", b + 1);
    p[k + "on"] = (b == 1 && !second_on) ? 0 : 1;
    p[k + "type"] = b % 6 == 5 ? 1 : 0;
    p[k + "freq"] = shift * 60.0 * std::pow(200.0, double(b) / 23.0);
    p[k + "gain"] = b % 2 ? -5.0 : 4.0;
    p[k + "q"] = 1.2;
    p[k + "place"] = b % 5;
    p[k + "dyn_thresh"] = -40.0;
    p[k + "dyn_range"] = b % 3 ? -9.0 : 6.0;
  }
  return p;
}

TEST(EqNull, MovingDynamicBandsMatchTheirRecordedOutput) {
  static constexpr float kRecorded[][2] = {
      {0.117383324, -0.126411304},
      {-0.19292666, -0.111370355},
      {-0.0673980266, -0.066401653},
      {-0.175602078, 0.00322765321},
      {0.0177848432, 0.110188216},
      {0.166963398, -0.0311156921},
      {0.0534480996, -0.0286318157},
      {-0.169293284, -0.0428977348},
      {0.0451123975, -0.0924160704},
      {0.0278906077, -0.0550153479},
      {-0.113903783, -0.112682514},
      {0.0262645259, -0.0975752175},
      {0.05016445, 0.0557028763},
      {-0.146013275, -0.0375241488},
      {0.0171590652, 0.109555699},
      {0.0888357982, -0.0275440998},
      {-0.0404620543, -0.145575941},
      {0.0460602902, 0.0389993116},
      {0.0970686004, -0.139108017},
      {-0.0228377394, 0.0818556175},
      {-0.0165913794, -0.113738894},
      {0.000333441829, -0.0926432312},
      {0.0420156196, 0.183392256},
      {0.00062407006, -0.00902480446},
      {-0.126273647, -0.0317173973},
      {-0.0218936261, 0.0521566235},
      {0.0343005508, -0.100791529},
      {-0.0981268212, -0.0600862652},
      {-0.0693341568, 0.112335749},
      {0.0412134118, -0.0517760441},
      {0.0334511511, 0.058436688},
      {-0.040870294, -0.0390870944},
  };
  const size_t n = 8192;
  std::vector<float> l(n), r(n);
  uint32_t seed = 7;
  for (size_t i = 0; i < n; ++i) {
    // The generator is written out here because the recorded values hold for this exact input. The
    // unsigned product wraps at 2^32, which the language defines. Left draws first, then right;
    // another order, seed or constant gives another signal and the table no longer fits.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, which a
    // float holds exactly. Less 0.5 and times 0.6, the noise spans -0.3 to 0.3.
    l[i] = 0.6f * (float(seed >> 8) / 16777216.0f - 0.5f);
    seed = seed * 1664525u + 1013904223u;
    r[i] = 0.4f * (float(seed >> 8) / 16777216.0f - 0.5f) + 0.3f * float(std::sin(0.002 * double(i)));
  }
  Eq eq;
  eq.prepare(512, 48000.0f);
  eq.set_params(dynamic_params(1.0, true));
  for (size_t at = 0; at < n; at += 512) {
    // Both positions are multiples of 512, so the loop lands on them; with another block size the
    // equality could miss and the change would not happen. At 2048 the frequencies rise by 30
    // percent and the second band goes off, and at 5120 it comes back.
    if (at == 2048) eq.set_params(dynamic_params(1.3, false));
    if (at == 5120) eq.set_params(dynamic_params(1.3, true));
    eq.process(l.data() + at, r.data() + at, 512, dsp::ProcessCtx{});
  }
  double worst = 0;
  for (size_t k = 0; k < std::size(kRecorded); ++k) {
    // The last frame of each stretch of 256: 255, 511 and so on. With 32 rows the highest index is
    // 255 + 256 * 31 = 8191, the end of the buffer, so a longer table would read past it.
    const size_t i = 255 + 256 * k;
    worst = std::max({worst, std::abs(double(l[i]) - kRecorded[k][0]), std::abs(double(r[i]) - kRecorded[k][1])});
  }
  EXPECT_LT(testing_support::to_db(std::max(worst, 1e-30)), -120.0);
}


// Dynamic bands that stay on (the bells and shelves a mastering session keeps working), gliding
// after a parameter change half-way, on stereo, left and right placements: every 191st frame.
// With `cuts`, bands 1, 2, 23 and 24 of the mixed set are low and high cuts of 96, 24, 48 and
// 12 dB/oct, whose frequencies stay. With `ms`, the mixed bands take all five placements, the
// cuts mid and side.
struct DynCase {
  const char* name;
  bool mixed;       // types and placements vary; else 24 stereo bells
  uint32_t block;   // host block size
  bool cuts = false;
  bool ms = false;
};

// run_dynamic() calls this with shift 1.0 for the first half and 1.1 for the second. Outside the
// cuts, shift scales gain as well as frequency: 60 Hz becomes 66 Hz and +4 dB becomes +4.4 dB, so
// both have to glide.
dsp::ParamMap settled_dynamic(bool mixed, double shift, bool cuts, bool ms) {
  dsp::ParamMap p = defaults();
  for (int b = 0; b < 24; ++b) {
    const std::string k = fmt::format("b{}_", b + 1);
    p[k + "on"] = 1;
    // Types repeat with b: 1, 5, 9 and so on are low shelves, 3, 7, 11 and so on high shelves, 6,
    // 14 and 22 tilts, the rest bells. With cuts, b = 0, 1, 22 and 23 are overwritten below, which
    // leaves tilts at 6 and 14.
    p[k + "type"] = mixed ? (b % 4 == 1 ? 1 : (b % 4 == 3 ? 2 : (b % 8 == 6 ? 7 : 0))) : 0;
    p[k + "freq"] = shift * 60.0 * std::pow(200.0, double(b) / 23.0);
    if (cuts && (b < 2 || b > 21)) {
      p[k + "type"] = b < 2 ? 3 : 4;
      p[k + "slope"] = b == 0 ? 96 : (b == 1 ? 24 : (b == 22 ? 48 : 12));
      p[k + "freq"] = b < 2 ? 30.0 + 10.0 * b : 15000.0 + 1000.0 * (b - 22);
      p[k + "gain"] = 0;
      // 3 + b % 2 puts even b on mid and odd b on side, so low and high cuts appear on both.
      // Without ms, b % 3 gives stereo, left, left and right for b = 0, 1, 22 and 23.
      p[k + "place"] = ms ? 3 + b % 2 : b % 3;
      // Skips the lines below, so the cuts keep q, threshold and range from defaults().
      continue;
    }
    p[k + "gain"] = (b % 2 ? -5.0 : 4.0) * shift;
    p[k + "q"] = 1.2;
    p[k + "place"] = mixed ? b % (ms ? 5 : 3) : 0;
    p[k + "dyn_thresh"] = mixed ? -40.0 : -50.0;
    // In the mixed set b = 4, 9, 14 and 19 get a range of 0, so bands without dynamics run among
    // dynamic ones. With ms these are also the four whose place is 4, the side.
    p[k + "dyn_range"] = mixed && b % 5 == 4 ? 0.0 : (b % 3 ? -9.0 : 6.0);
  }
  return p;
}

// Input, EQ and parameters are built anew on each call, so one case cannot influence the next.
// Output frames are kept from index every - 1 onwards, at a step of every.
std::vector<std::array<float, 2>> run_dynamic(const DynCase& c, size_t n, size_t every) {
  std::vector<float> l(n), r(n);
  uint32_t seed = 11;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    l[i] = 0.5f * (float(seed >> 8) / 16777216.0f - 0.5f) + 0.2f * float(std::sin(0.001 * double(i)));
    seed = seed * 1664525u + 1013904223u;
    r[i] = 0.3f * (float(seed >> 8) / 16777216.0f - 0.5f);
  }
  Eq eq;
  eq.prepare(c.block, 48000.0f);
  eq.set_params(settled_dynamic(c.mixed, 1.0, c.cuts, c.ms));
  for (size_t at = 0; at < n; at += c.block) {
    // A window one block wide instead of an equality, because the midpoint need not be a block
    // start. Blocks step by c.block, so exactly one start falls inside: for n = 16384 that is 8192
    // with blocks of 512 or 1024, 8325 with 333 and 8547 with 777.
    if (at >= n / 2 && at < n / 2 + c.block) eq.set_params(settled_dynamic(c.mixed, 1.1, c.cuts, c.ms));
    // The last block is cut to what remains, 67 frames for 333 as well as for 777.
    eq.process(l.data() + at, r.data() + at, uint32_t(std::min<size_t>(c.block, n - at)), dsp::ProcessCtx{});
  }
  std::vector<std::array<float, 2>> out;
  for (size_t i = every - 1; i < n; i += every) out.push_back({l[i], r[i]});
  return out;
}

TEST(EqNull, SettledDynamicBandsMatchTheirRecordedOutput) {
  // As the band-by-band sub-block evaluation gave them.
  static constexpr float kBells[][2] = {
      {0.180739641f, 0.0647621676f},
      {0.168023974f, 0.0281447805f},
      {0.180234656f, 0.043119844f},
      {0.23333019f, -0.00160685054f},
      {0.161651596f, -0.0363034718f},
      {0.103749849f, 0.0924427658f},
      {0.108990714f, 0.0774105713f},
      {0.10639219f, 0.0468244255f},
      {0.138200581f, -0.0340156369f},
      {0.00106103125f, 0.00373593927f},
      {-0.0727899969f, 0.0366654024f},
      {-0.222569928f, -0.00133665185f},
      {-0.109401278f, -0.034250211f},
      {-0.169714391f, 0.0347274244f},
      {-0.219206095f, 0.00665866164f},
      {-0.260882348f, -0.075577274f},
      {-0.0947559252f, -0.0330202468f},
      {0.0545901731f, 0.0579411015f},
      {0.0164841004f, 0.0130655617f},
      {0.0239472929f, 0.00850322098f},
      {0.128554672f, 0.0908702686f},
      {0.220011711f, 0.0325219408f},
      {0.199248374f, 0.0666850582f},
      {0.122132964f, -0.0246136356f},
      {0.134946719f, -0.00299747381f},
      {0.288451523f, 0.00655264314f},
      {0.0960297734f, -0.0248321481f},
      {0.0674809739f, 4.51374253e-05f},
      {0.0257877354f, -2.21219198e-05f},
      {-0.0654957369f, -0.0555135235f},
      {-0.0639926419f, 0.0470086224f},
      {-0.18088454f, -0.0637295768f},
      {-0.224815696f, 0.00292344042f},
      {-0.10153538f, -0.0266357921f},
      {-0.106058449f, -0.0675567538f},
      {-0.112911783f, 0.0154724848f},
      {-0.0673089027f, 0.0459548496f},
      {0.057684198f, -0.014081602f},
      {0.129655421f, 0.0175653938f},
      {0.165458992f, 0.0504739843f},
      {0.218116134f, 0.0533744097f},
      {0.203337118f, 0.0315658525f},
      {0.0898879468f, -0.0183424503f},
      {0.0853203386f, -0.0698778555f},
      {0.0510907732f, 0.0408679694f},
      {-0.153571978f, 0.00869216584f},
      {0.0526612364f, -0.0362454802f},
      {-0.202015713f, -0.020922184f},
  };
  // Taken with blocks of 512. Row k, counted from 0, holds frame 341 * (k + 1) - 1, left then
  // right, so the parameter change at frame 8192 falls between the 24th row, frame 8183, and the
  // 25th, frame 8524.
  static constexpr float kMixed[][2] = {
      {0.0159838442f, 0.0197015796f},
      {0.105673626f, -0.00667549158f},
      {0.0107604591f, 0.053616371f},
      {0.100253254f, -0.02813695f},
      {-0.0790883154f, 0.0352783985f},
      {-0.132358819f, -0.0118803363f},
      {0.0334853753f, 0.0196396839f},
      {-0.164310142f, -0.0261778608f},
      {-0.0351726785f, 0.0571515933f},
      {0.0861802846f, -0.0388048179f},
      {-0.0195381343f, 0.022828199f},
      {0.0129592763f, -0.0781351924f},
      {0.0232996736f, 0.0123908371f},
      {-0.0596954934f, -0.0370483659f},
      {-0.0268258974f, -0.026114624f},
      {-0.0320959799f, -0.0381121822f},
      {0.00347956922f, 0.00218160148f},
      {-0.00517791091f, 0.0141142383f},
      {0.056432128f, 0.022107698f},
      {0.0496639125f, -0.0368172154f},
      {0.0135878585f, 0.0154729569f},
      {0.0470375195f, 0.0528968833f},
      {0.137318969f, 0.00690412056f},
      {-0.110599063f, -0.0324389599f},
      {0.040108081f, 0.0570680462f},
      {-0.0266738739f, 0.103795305f},
      {-0.0382172614f, 0.00382599095f},
      {-0.0436616354f, -0.0178942829f},
      {-0.111230053f, -0.0581687056f},
      {-0.139502734f, 0.00601675408f},
      {0.0517214052f, 0.00206807628f},
      {-0.064608112f, -0.0238978118f},
      {-0.0311675332f, 0.0856697485f},
      {-0.0646456182f, -0.0459812172f},
      {-0.0536061749f, 0.0152485548f},
      {-0.0758392289f, 0.0180734247f},
      {-0.134348586f, -0.0667309612f},
      {0.116125688f, -0.00862387102f},
      {-0.0125611909f, 0.0426162183f},
      {0.0618286505f, 0.00293820957f},
      {0.0916122496f, 0.00457378617f},
      {0.00237444835f, 0.0660306662f},
      {-0.00751640601f, 0.0595611855f},
      {0.0449249968f, -0.0105544673f},
      {0.052051004f, 0.0284565594f},
      {0.0672887638f, -0.0657631308f},
      {0.0387359634f, 0.0236417409f},
      {-0.0542843156f, 0.0809305087f},
  };
  // Host blocks that end on a part of a sub-block.
  static constexpr float kBells333[][2] = {
      {0.180765182f, 0.0647941083f},
      {0.168065041f, 0.0281456169f},
      {0.180236772f, 0.0431167856f},
      {0.233321801f, -0.0016020902f},
      {0.16165629f, -0.0363113247f},
      {0.103742547f, 0.0924435779f},
      {0.10898637f, 0.0774108768f},
      {0.10639444f, 0.0468260907f},
      {0.138201773f, -0.0340155698f},
      {0.00106049667f, 0.00373436487f},
      {-0.0727918446f, 0.03666557f},
      {-0.222571895f, -0.00133664114f},
      {-0.109400287f, -0.0342506878f},
      {-0.169715032f, 0.0347272567f},
      {-0.219206065f, 0.00665909424f},
      {-0.260881424f, -0.0755770728f},
      {-0.0947553441f, -0.0330201797f},
      {0.0545897186f, 0.0579416305f},
      {0.016484037f, 0.0130655942f},
      {0.0239472855f, 0.00850389618f},
      {0.12855415f, 0.0908698589f},
      {0.220012084f, 0.0325220078f},
      {0.199248224f, 0.0666851476f},
      {0.12213289f, -0.0246135667f},
      {0.134504586f, -0.00288522732f},
      {0.289753348f, 0.00620186375f},
      {0.095746465f, -0.0245808177f},
      {0.0682001114f, -0.000199466565f},
      {0.0259455945f, 0.000102577833f},
      {-0.0654278174f, -0.0555927642f},
      {-0.0639178678f, 0.0470392704f},
      {-0.180890158f, -0.0637517199f},
      {-0.22483021f, 0.00293406262f},
      {-0.101541825f, -0.0266421922f},
      {-0.106058598f, -0.0675572827f},
      {-0.112932198f, 0.0154686105f},
      {-0.0673109591f, 0.0459543914f},
      {0.0576837733f, -0.0140814027f},
      {0.129656002f, 0.017565148f},
      {0.165459543f, 0.0504744425f},
      {0.218114674f, 0.0533747375f},
      {0.203335926f, 0.0315656736f},
      {0.0898887888f, -0.0183428135f},
      {0.0853212178f, -0.069877848f},
      {0.0510940142f, 0.0408652313f},
      {-0.153569221f, 0.00869228039f},
      {0.0526621975f, -0.0362455361f},
      {-0.202015355f, -0.0209226646f},
  };
  // The first two rows, frames 340 and 681, equal those of kMixed; they lie within the first block
  // of 777. At the 25th row, frame 8524, the parameter change is still to come here, at 8547,
  // while with blocks of 512 it came at 8192: the left value is 0.0551 against 0.0401.
  static constexpr float kMixed777[][2] = {
      {0.0159838442f, 0.0197015796f},
      {0.105673626f, -0.00667549158f},
      {0.00994030759f, 0.0535530895f},
      {0.101235777f, -0.0279696323f},
      {-0.0789996684f, 0.0353445336f},
      {-0.132449806f, -0.0117838513f},
      {0.0335236564f, 0.0195756014f},
      {-0.163955286f, -0.0261677075f},
      {-0.0353979208f, 0.0567733645f},
      {0.0859122425f, -0.039713949f},
      {-0.0193447117f, 0.0227962006f},
      {0.0130313812f, -0.0781431571f},
      {0.0237033162f, 0.0124025503f},
      {-0.0597174205f, -0.0367296301f},
      {-0.0267849062f, -0.0263383482f},
      {-0.0320888199f, -0.0381487496f},
      {0.0034283523f, 0.00226876722f},
      {-0.00511386944f, 0.0140789365f},
      {0.0560479388f, 0.0220485535f},
      {0.0498345234f, -0.0368108302f},
      {0.0138264699f, 0.0156621188f},
      {0.0472966544f, 0.0528429113f},
      {0.137346432f, 0.00697393855f},
      {-0.110639609f, -0.0324190296f},
      {0.055105228f, 0.056919314f},
      {-0.0287844669f, 0.10424421f},
      {-0.0347897224f, 0.00746356463f},
      {-0.0416339524f, -0.0181952119f},
      {-0.111924f, -0.0585393533f},
      {-0.139938921f, 0.00551742315f},
      {0.0522486083f, 0.00266112131f},
      {-0.0642105266f, -0.0236922652f},
      {-0.0313938037f, 0.0858438462f},
      {-0.0652302504f, -0.0456451327f},
      {-0.0537602864f, 0.0156369694f},
      {-0.0758846924f, 0.017917715f},
      {-0.133522719f, -0.0669031516f},
      {0.116142713f, -0.0086014038f},
      {-0.0127923349f, 0.0428218804f},
      {0.0615496002f, 0.00300661614f},
      {0.091759488f, 0.00470303232f},
      {0.00229876023f, 0.0660842508f},
      {-0.00765987486f, 0.0596558265f},
      {0.0444988534f, -0.0106053529f},
      {0.0521632358f, 0.0284476839f},
      {0.0666321889f, -0.0658200905f},
      {0.0380103514f, 0.0233703945f},
      {-0.0542372763f, 0.0812185332f},
  };
  // With steep cuts among them, whose several sections stay.
  static constexpr float kCuts1024[][2] = {
      {-0.0133518437f, -0.00899341051f},
      {0.021581728f, -0.0199964978f},
      {-0.0226686113f, 0.0537960231f},
      {0.0792566538f, -0.00516645331f},
      {-0.0266338643f, 0.0392947905f},
      {-0.04743075f, -0.00696808938f},
      {-0.00779329287f, -0.0254357178f},
      {-0.0978028178f, -0.031250231f},
      {-0.0244277269f, 0.0656539798f},
      {0.0918403566f, -0.0876804367f},
      {0.0292689949f, -0.0169571005f},
      {-0.0101580434f, -0.093546696f},
      {-0.0376277752f, 0.0437110402f},
      {-0.0226465799f, -0.00750484364f},
      {-0.0330345258f, -0.0517379753f},
      {-0.04641762f, -0.0104042822f},
      {-0.0202874783f, 0.0187019799f},
      {0.0168604515f, -0.0270306505f},
      {0.0825005397f, -0.00711622508f},
      {0.0814124048f, -0.0167703051f},
      {0.0380536839f, -0.0346493013f},
      {0.0620846301f, -0.00870894548f},
      {0.012825788f, 0.00033783968f},
      {-0.104960285f, -0.0579449795f},
      {0.0930632874f, 0.0424852185f},
      {-0.00965746772f, 0.0962117165f},
      {0.0498311557f, -0.0165943727f},
      {0.00286136358f, 0.0101757115f},
      {-0.141451403f, -0.0725007132f},
      {-0.0569869019f, 0.0323289521f},
      {0.010140595f, 0.000817963446f},
      {0.0102725672f, -0.0218790658f},
      {0.0189561862f, 0.052120503f},
      {-0.110415548f, -0.0421290733f},
      {-0.0620935038f, 0.0412427597f},
      {-0.0532137454f, 0.0182904676f},
      {-0.137078434f, -0.0549314022f},
      {0.065730378f, -0.0127251828f},
      {-0.0632359609f, 0.0306446608f},
      {0.0230733082f, 0.00602054968f},
      {0.0446982011f, 0.0174993202f},
      {-0.0105450545f, 0.042836301f},
      {-0.0173814222f, 0.0847545266f},
      {0.0764929503f, 0.00743494136f},
      {-0.040720012f, -0.0117350947f},
      {0.0894451067f, -0.0757499635f},
      {0.10494975f, 0.0615512878f},
      {-0.0486492999f, 0.107099935f},
  };
  // The settings are those of kCuts1024, but the block size moves the parameter change from frame
  // 8192 to 8325, so rows after the midpoint see the glide at an earlier stage.
  static constexpr float kCuts333[][2] = {
      {-0.0134869609f, -0.00895833783f},
      {0.0215669312f, -0.0198146459f},
      {-0.0224329475f, 0.0537454598f},
      {0.0795484856f, -0.00495235994f},
      {-0.0266814344f, 0.0394297242f},
      {-0.0476646237f, -0.00695642503f},
      {-0.00775574474f, -0.0254601445f},
      {-0.0978052318f, -0.0312617719f},
      {-0.0249834042f, 0.0653757229f},
      {0.0916430056f, -0.0878794864f},
      {0.029063886f, -0.0170107838f},
      {-0.0103092371f, -0.0934999138f},
      {-0.037495736f, 0.0437220968f},
      {-0.0225775f, -0.00744369766f},
      {-0.0331136659f, -0.0517453812f},
      {-0.0467399657f, -0.0104030212f},
      {-0.0203349441f, 0.0186881442f},
      {0.0174735989f, -0.0270515792f},
      {0.0821347609f, -0.00728913117f},
      {0.081345655f, -0.0167704131f},
      {0.0384113081f, -0.0357900821f},
      {0.0620373301f, -0.00871807057f},
      {0.0127318734f, 5.48712487e-05f},
      {-0.104981892f, -0.0577842817f},
      {0.0979337022f, 0.0423245504f},
      {-0.00962250773f, 0.0972480699f},
      {0.05062351f, -0.0157246795f},
      {0.0031975999f, 0.0103577245f},
      {-0.141206846f, -0.0726393908f},
      {-0.0568593219f, 0.0323060229f},
      {0.0102432091f, 0.000538439723f},
      {0.0106344894f, -0.0218784716f},
      {0.0189471934f, 0.0521064922f},
      {-0.11037492f, -0.0422008112f},
      {-0.0621218123f, 0.0411678292f},
      {-0.0529778004f, 0.0183108263f},
      {-0.136615798f, -0.0549088381f},
      {0.0656482652f, -0.0127520161f},
      {-0.0629627034f, 0.0299728047f},
      {0.0234434996f, 0.00606137747f},
      {0.044991944f, 0.0173969362f},
      {-0.0106714079f, 0.0429495834f},
      {-0.0172968172f, 0.0849029422f},
      {0.0763082355f, 0.00735375006f},
      {-0.0406870171f, -0.0119140763f},
      {0.0893501341f, -0.075721994f},
      {0.104954146f, 0.0618505888f},
      {-0.0485989749f, 0.107139058f},
  };
  // On all five placements, the cuts on mid and side.
  static constexpr float kMs1024[][2] = {
      {-0.0107268309f, 0.000172533822f},
      {0.0581073426f, -0.0119698578f},
      {-0.0390362665f, 0.0173921809f},
      {0.0119562624f, 0.00485612638f},
      {-0.0175732467f, 0.00993138831f},
      {-0.0174316186f, -0.0126453917f},
      {0.00668213982f, -0.0113560408f},
      {-0.0460012965f, -0.0609977171f},
      {-0.0384852141f, -0.0308859237f},
      {0.093199648f, 0.0149347465f},
      {0.0224578902f, -0.00705488166f},
      {0.000915108889f, -0.0523128062f},
      {-0.000211446037f, -0.0172469132f},
      {0.0019753098f, -0.0147374226f},
      {-0.0197814852f, 0.00980184693f},
      {-0.0391617827f, -0.00833789352f},
      {-0.00713607203f, 0.00251375651f},
      {-0.00929984916f, -0.0251362864f},
      {0.0373523012f, 0.0443475544f},
      {0.0264306795f, -0.00377897942f},
      {0.01480217f, 0.0790341347f},
      {0.0491410717f, 0.0100098578f},
      {0.0163208563f, -0.0468396954f},
      {-0.0366997011f, -0.0387498625f},
      {0.0803951621f, 0.0516651832f},
      {0.0137176802f, 0.0434383154f},
      {0.0303687844f, 0.0307927597f},
      {-0.0735553429f, 0.00171126518f},
      {-0.0820947513f, -0.0576017387f},
      {-0.0493820831f, -0.0224237852f},
      {0.0414550491f, 0.0421408378f},
      {-0.00645737862f, 0.0182450321f},
      {0.0436171778f, -0.0070020319f},
      {-0.0433769636f, -0.0500399508f},
      {-0.0282265507f, -0.00533006247f},
      {-0.0151379919f, -0.0184613056f},
      {-0.0629934669f, -0.00593564706f},
      {0.0334448069f, 0.0132397758f},
      {0.00790889561f, -0.0013811168f},
      {0.00344845746f, 0.0288541466f},
      {-0.00105806941f, 0.00779147306f},
      {-0.0103046512f, 0.00690326234f},
      {-0.0292046294f, 0.00828567799f},
      {0.0239323732f, -0.0222616047f},
      {0.0180006847f, -0.0221669264f},
      {0.0334323123f, 0.0271902625f},
      {-0.0191989914f, 0.0255919434f},
      {-0.0325961225f, 0.0124226213f},
  };
  // Already the first row differs from kMs1024, by about 0.00026 on the left, so one table cannot
  // stand in for the other.
  static constexpr float kMs333[][2] = {
      {-0.0104646366f, 0.0004608983f},
      {0.057897158f, -0.0124121532f},
      {-0.0386978574f, 0.017597774f},
      {0.0116446232f, 0.00433814526f},
      {-0.0178692974f, 0.00987128448f},
      {-0.0165220089f, -0.011887392f},
      {0.00671164505f, -0.0112991435f},
      {-0.0460597388f, -0.0611209683f},
      {-0.0382816754f, -0.0306237824f},
      {0.0929104388f, 0.0146810571f},
      {0.0223983303f, -0.00700857956f},
      {0.00102061755f, -0.052220948f},
      {-0.000103104852f, -0.0172020327f},
      {0.0023012422f, -0.0144088482f},
      {-0.0196652859f, 0.00991033949f},
      {-0.0390717387f, -0.00823841523f},
      {-0.00696750451f, 0.00265623932f},
      {-0.00886995438f, -0.0250955839f},
      {0.0374369621f, 0.0444443896f},
      {0.0265710466f, -0.00367877795f},
      {0.0149539048f, 0.079232201f},
      {0.049195528f, 0.00999813061f},
      {0.0163107272f, -0.0467778742f},
      {-0.0368411057f, -0.0388329066f},
      {0.0818693116f, 0.0528670624f},
      {0.012999611f, 0.0434600823f},
      {0.0308550261f, 0.0312529691f},
      {-0.0735433325f, 0.00178685284f},
      {-0.0816676617f, -0.0575775914f},
      {-0.0489896201f, -0.0221434943f},
      {0.0415672511f, 0.0422110669f},
      {-0.00643897196f, 0.0182630457f},
      {0.0437077619f, -0.00697713764f},
      {-0.0431362242f, -0.0499519967f},
      {-0.0282535776f, -0.00533624087f},
      {-0.0149664981f, -0.0184447244f},
      {-0.062574096f, -0.00589490449f},
      {0.03337292f, 0.0131972842f},
      {0.00798684917f, -0.00139123353f},
      {0.00339167542f, 0.0287464354f},
      {-0.000785091484f, 0.00792543031f},
      {-0.0103109041f, 0.00685248943f},
      {-0.028991038f, 0.00844434835f},
      {0.0238478426f, -0.0222372022f},
      {0.0178409219f, -0.0223394465f},
      {0.0333247148f, 0.0269666258f},
      {-0.0194756836f, 0.0253353436f},
      {-0.0324752815f, 0.0125081614f},
  };
  // values points at a table's first row and no longer knows its length, so count carries it along
  // from std::size().
  struct Recorded {
    DynCase c;
    const float (*values)[2];
    size_t count;
  };
  // The flags and block size of a case must be those its table was recorded with. Trailing fields
  // left out take false from the defaults in DynCase.
  const Recorded cases[] = {{{"24 stereo bells", false, 1024}, kBells, std::size(kBells)},
                            {{"bells, shelves and tilts on stereo, left and right", true, 512}, kMixed, std::size(kMixed)},
                            {{"24 stereo bells, blocks of 333", false, 333}, kBells333, std::size(kBells333)},
                            {{"bells, shelves and tilts, blocks of 777", true, 777}, kMixed777, std::size(kMixed777)},
                            {{"with cuts", true, 1024, true}, kCuts1024, std::size(kCuts1024)},
                            {{"with cuts, blocks of 333", true, 333, true}, kCuts333, std::size(kCuts333)},
                            {{"mid and side", true, 1024, true, true}, kMs1024, std::size(kMs1024)},
                            {{"mid and side, blocks of 333", true, 333, true, true}, kMs333, std::size(kMs333)}};
  for (const Recorded& r : cases) {
    // 16384 frames at a step of 341 give 48 rows, the last one at frame 16367. Another length or
    // step would no longer meet the recorded frames.
    const auto out = run_dynamic(r.c, 16384, 341);
    // Ends the test if the counts differ, since the loop below indexes out by the table's length.
    ASSERT_EQ(out.size(), r.count) << r.c.name;
    double worst = 0;
    for (size_t k = 0; k < r.count; ++k)
      worst = std::max({worst, std::abs(double(out[k][0]) - r.values[k][0]), std::abs(double(out[k][1]) - r.values[k][1])});
    EXPECT_LT(testing_support::to_db(std::max(worst, 1e-30)), -120.0) << r.c.name;
  }
}

}  // namespace
