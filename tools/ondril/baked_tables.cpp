// Writes the Ondril's baked wavetables: the 15 tables the resampled dubstep presets install as
// their first user table, as one JSON object of user-table records (32 frames × 512 harmonics,
// 4 bytes per harmonic: magnitude and phase, 16 bits each, little-endian, Base64).
//
//   baked_tables            the JSON text on standard output
//   baked_tables --cpp F    a C++ source defining dsp::ondril::presets::baked_text() over it
//
// Deterministic and self-contained (standard library only), so the build can run it before the
// engine exists. Each table is one drawn cycle of 2048 samples per frame, with the drawing's
// parameters swept across the 32 frames; the harmonics are the cycle's DFT bins 1..512, each
// frame normalised to its loudest harmonic: magnitude round(65535 |X| / max |X|), phase
// round(65536 arg X / 2π) mod 65536 (a cosine has phase 0, a sine 49152).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 32;
constexpr int kHarm = 512;
constexpr int kN = 2048;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// A cycle value at phase t (0..1) for frame position x (0..1).
using Draw = std::function<double(double t, double x)>;

struct Recipe {
  const char* key;
  const char* name;
  Draw draw;
};

double saw(double t) { return 2.0 * (t - std::floor(t + 0.5)); }
double tri(double t) { return 1.0 - 4.0 * std::abs(t - std::floor(t + 0.5)); }
double square(double t, double w) { return t - std::floor(t) < w ? 1.0 : -1.0; }
// A triangle wave folder: the input bounced back between -1 and 1.
double fold(double v) { return tri(0.25 * v + 0.25); }
double hash01(uint32_t n) {
  n ^= n >> 16;
  n *= 0x7feb352dU;
  n ^= n >> 15;
  n *= 0x846ca68bU;
  n ^= n >> 16;
  return double(n) / 4294967295.0;
}

// One recipe per table, each an aggressive bass timbre with its own motion across the frames.
const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> list = {
      // Gnash: a sine folded harder and harder, with a bias that adds even harmonics.
      {"Gnash", "Gnash", [](double t, double x) { return fold((1.0 + 7.0 * x) * std::sin(kTwoPi * t) + 0.3 * x); }},
      // Rivet Gun: a pulse whose width and a hard sync ratio both sweep.
      {"Rivet_Gun", "Rivet Gun",
       [](double t, double x) { return square(t * (1.0 + 5.0 * x), 0.1 + 0.4 * (1.0 - x)); }},
      // Furnace: a saw through tanh drive rising to heavy saturation.
      {"Furnace", "Furnace", [](double t, double x) { return std::tanh((1.0 + 12.0 * x) * saw(t)); }},
      // Scrap Metal: two-operator FM with an inharmonic ratio and a growing index.
      {"Scrap_Metal", "Scrap Metal",
       [](double t, double x) { return std::sin(kTwoPi * t + (0.5 + 6.0 * x) * std::sin(kTwoPi * 7.0 * t)); }},
      // Piston: a hard-synced saw, the slave ratio sweeping from 1 to 6.
      {"Piston", "Piston", [](double t, double x) { return saw(t * (1.0 + 5.0 * x)); }},
      // Anvil: a bell-like sum of high partials struck by a fold.
      {"Anvil", "Anvil",
       [](double t, double x) {
         const double v = std::sin(kTwoPi * t) + 0.6 * std::sin(kTwoPi * 5.0 * t) + 0.4 * std::sin(kTwoPi * 11.0 * t);
         return fold((0.8 + 4.0 * x) * v);
       }},
      // Molar: a saw with a formant peak that sweeps up the spectrum (a ring of the 2nd to 24th
      // harmonic against the fundamental).
      {"Molar", "Molar",
       [](double t, double x) {
         const double f = 2.0 + 22.0 * x;
         return 0.6 * saw(t) + 0.8 * std::sin(kTwoPi * std::round(f) * t) * (0.5 + 0.5 * std::cos(kTwoPi * t));
       }},
      // Chatterbox: phase distortion of a cosine, the knee moving towards the edge.
      {"Chatterbox", "Chatterbox",
       [](double t, double x) {
         const double k = 0.5 - 0.45 * x;
         const double ph = t < k ? 0.5 * t / k : 0.5 + 0.5 * (t - k) / (1.0 - k);
         return std::cos(kTwoPi * ph);
       }},
      // Hydraulic: a triangle pushed through an asymmetric clipper.
      {"Hydraulic", "Hydraulic",
       [](double t, double x) {
         const double v = (1.0 + 6.0 * x) * tri(t);
         return v > 0 ? std::tanh(v) : 0.4 * std::tanh(2.5 * v);
       }},
      // Coil: FM with the modulator an octave up and feedback-like index growth.
      {"Coil", "Coil",
       [](double t, double x) { return std::sin(kTwoPi * t + (1.0 + 8.0 * x * x) * std::sin(kTwoPi * 2.0 * t)); }},
      // Laser Grid: a saw bit-crushed to fewer and fewer levels.
      {"Laser_Grid", "Laser Grid",
       [](double t, double x) {
         const double levels = std::round(32.0 - 29.0 * x);
         return std::round(saw(t) * levels) / levels;
       }},
      // Bonesaw: a saw plus a detuned-sync saw, the pair sweeping apart.
      {"Bonesaw", "Bonesaw", [](double t, double x) { return 0.5 * saw(t) + 0.5 * saw(t * (1.5 + 3.5 * x)); }},
      // Grinder: a square folded, its drive sweeping.
      {"Grinder", "Grinder", [](double t, double x) { return fold((1.0 + 5.0 * x) * (0.7 * square(t, 0.5) + 0.3 * saw(t))); }},
      // Clatter: sparse hashed partials whose weights shift frame by frame.
      {"Clatter", "Clatter",
       [](double t, double x) {
         double v = 0.0;
         for (uint32_t k = 1; k <= 24; ++k) {
           const double w = hash01(k * 7919u + uint32_t(x * 31.0 + 0.5) * 104729u);
           if (w > 0.55) v += w * std::sin(kTwoPi * k * t + kTwoPi * hash01(k * 31u)) / std::sqrt(double(k));
         }
         return v + 0.3 * std::sin(kTwoPi * t);
       }},
      // Maw: a vowel-like double formant on a saw, both peaks sweeping.
      {"Maw", "Maw",
       [](double t, double x) {
         const double f1 = 3.0 + 6.0 * x, f2 = 9.0 + 14.0 * (1.0 - x);
         return 0.5 * saw(t) + 0.7 * std::sin(kTwoPi * std::round(f1) * t) + 0.5 * std::sin(kTwoPi * std::round(f2) * t);
       }},
  };
  return list;
}

// The 4-byte records of one frame.
void frame_bytes(const Draw& draw, double x, std::vector<uint8_t>& out) {
  std::vector<double> cycle(kN);
  for (int n = 0; n < kN; ++n) cycle[size_t(n)] = draw(double(n) / kN, x);
  static const std::vector<std::complex<double>> twiddle = [] {
    std::vector<std::complex<double>> w(kN);
    for (int m = 0; m < kN; ++m) w[size_t(m)] = std::polar(1.0, -kTwoPi * m / kN);
    return w;
  }();
  std::array<std::complex<double>, kHarm> bins{};
  double peak = 0.0;
  for (int h = 1; h <= kHarm; ++h) {
    std::complex<double> acc = 0.0;
    for (int n = 0; n < kN; ++n) acc += cycle[size_t(n)] * twiddle[size_t((h * n) % kN)];
    bins[size_t(h - 1)] = acc;
    peak = std::max(peak, std::abs(acc));
  }
  for (const auto& b : bins) {
    const uint32_t m = peak > 0.0 ? uint32_t(std::lround(65535.0 * std::abs(b) / peak)) : 0u;
    const long p = std::lround(65536.0 * std::arg(b) / kTwoPi);
    const uint32_t ph = uint32_t(((p % 65536) + 65536) % 65536);
    out.push_back(uint8_t(m & 0xff));
    out.push_back(uint8_t(m >> 8));
    out.push_back(uint8_t(ph & 0xff));
    out.push_back(uint8_t(ph >> 8));
  }
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(k[(v >> s) & 63]);
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

std::string text() {
  std::vector<const Recipe*> sorted;
  for (const Recipe& r : recipes()) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [](const Recipe* a, const Recipe* b) { return std::string(a->key) < b->key; });
  std::string out = "{";
  for (const Recipe* r : sorted) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kFrames) * kHarm * 4);
    for (int f = 0; f < kFrames; ++f) frame_bytes(r->draw, double(f) / (kFrames - 1), bytes);
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(r->key) + "\":{\"name\":\"" + r->name + "\",\"about\":\"resampled for the " + r->name +
           " preset\",\"frames\":" + std::to_string(kFrames) + ",\"harm\":" + std::to_string(kHarm) + ",\"data\":\"" +
           base64(bytes) + "\"}";
  }
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string json = text();
  if (argc == 3 && std::string(argv[1]) == "--cpp") {
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream f(tmp, std::ios::binary);
      f << "// Generated at build time by tools/ondril/baked_tables.cpp.\n"
           "#include \"engine/dsp/ondril/embedded.h\"\n\n"
           "std::string_view dsp::ondril::presets::baked_text() {\n"
           "  static constexpr char kText[] = R\"kst(" << json << ")kst\";\n"
           "  return {kText, sizeof kText - 1};\n}\n";
      if (!f) return 1;
    }
    return std::rename(tmp.c_str(), argv[2]) == 0 ? 0 : 1;
  }
  if (argc != 1) {
    std::cerr << "usage: baked_tables [--cpp FILE]\n";
    return 2;
  }
  std::cout << json;
  return std::cout ? 0 : 1;
}
