// The demo's own material and its report.
//
//   kst-demo-signal make <out.wav>
//       8 s of a drum-like test signal at 48 kHz, stereo: kick, snare and hats over a soft pad.
//   kst-demo-signal summary <in.wav> <out.wav> [move ...]
//       one line of JSON comparing the two files, with the parameter moves that were applied.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Synthesises a short stereo drum loop as a WAV file, or measures two WAV files against each other
// and prints the result as JSON. For the loop, make_signal adds a pad and timed hits into one
// shared buffer, scales it to a fixed peak and hands it to write_wav. The noise source is passed
// by reference from hit to hit, so the order of the calls is part of the sound. For the report,
// read_wav loads both files and summary compares them sample by sample. The exit status tells the
// caller whether it worked.
constexpr int kRate = 48000;
constexpr double kSeconds = 8.0;
constexpr double kBeat = 0.5;  // 120 BPM

struct Stereo {
  std::vector<float> l, r;
};

// A small deterministic noise source, so the file is the same on every run.
struct Noise {
  // Must not be zero: the shifts and XORs would then yield zero forever.
  uint32_t s;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Maps the 32-bit state to the range from -1 to 1.
    return float(s) / 2147483648.0f - 1.0f;
  }
};

void add_kick(Stereo& out, double at, float level) {
  const size_t start = size_t(at * kRate);
  double phase = 0;
  // Hits are cut off at the end of the buffer, so one may start close to it.
  for (size_t i = 0; i < size_t(0.45 * kRate) && start + i < out.l.size(); ++i) {
    const double t = double(i) / kRate;
    const double freq = 48 + 110 * std::exp(-t / 0.035);
    // The pitch falls from 158 Hz towards 48 Hz, so phase is summed sample by sample; multiplying
    // the current frequency by t would bend the sweep.
    phase += 2 * M_PI * freq / kRate;
    // The one-millisecond ramp starts the body from zero.
    const double env = std::exp(-t / 0.16) * std::min(1.0, t / 0.001);
    const double click = std::exp(-t / 0.002) * 0.4;
    const float v = level * float(std::sin(phase) * env + click * std::sin(phase * 7));
    // Samples are added, not assigned, so hits and pad overlap freely.
    out.l[start + i] += v;
    out.r[start + i] += v;
  }
}

void add_snare(Stereo& out, double at, float level, Noise& n) {
  const size_t start = size_t(at * kRate);
  double phase = 0, hp = 0, prev = 0;
  for (size_t i = 0; i < size_t(0.3 * kRate) && start + i < out.l.size(); ++i) {
    const double t = double(i) / kRate;
    phase += 2 * M_PI * (185 + 40 * std::exp(-t / 0.01)) / kRate;
    const double x = n.next();
    hp = 0.82 * (hp + x - prev);  // one-pole high-pass: the rattle without the rumble
    prev = x;
    const double body = std::sin(phase) * std::exp(-t / 0.045);
    const double rattle = hp * std::exp(-t / 0.09);
    // The half-millisecond ramp applies to body and rattle together, and the slightly lower left
    // level sets the drum a little off centre.
    const float v = level * float(0.55 * body + 0.6 * rattle) * float(std::min(1.0, t / 0.0005));
    out.l[start + i] += v * 0.95f;
    out.r[start + i] += v;
  }
}

void add_hat(Stereo& out, double at, float level, double decay, Noise& n) {
  const size_t start = size_t(at * kRate);
  double prev = 0, prev2 = 0;
  // Runs for six decay times, where the envelope is down to e^-6, about -52 dB, so the cut is
  // hardly audible. An open hat with decay 0.12 lasts 0.72 s.
  for (size_t i = 0; i < size_t(decay * 6 * kRate) && start + i < out.l.size(); ++i) {
    const double t = double(i) / kRate;
    const double x = n.next();
    const double bright = x - 2 * prev + prev2;  // second difference: only the top octaves
    prev2 = prev;
    prev = x;
    // The second difference has a gain of up to 4 at the highest frequencies, which the 0.25 takes
    // back.
    const float v = level * float(0.25 * bright * std::exp(-t / decay));
    out.l[start + i] += v * 0.8f;
    out.r[start + i] += v * 1.1f;
  }
}

// A soft minor-ninth pad of detuned saws through a gentle low-pass, fading in.
void add_pad(Stereo& out) {
  const double notes[] = {110.0, 164.81, 196.0, 246.94, 261.63};
  std::vector<double> ph(20, 0.0);
  double lp_l = 0, lp_r = 0;
  // One-pole low-pass coefficient for a 1100 Hz corner, about 0.134 at 48 kHz.
  const double a = 1 - std::exp(-2 * M_PI * 1100.0 / kRate);
  for (size_t i = 0; i < out.l.size(); ++i) {
    const double t = double(i) / kRate;
    double sl = 0, sr = 0;
    for (size_t k = 0; k < 5; ++k)
      for (int d = 0; d < 2; ++d) {
        // The two voices of a note sit 7 cents below and above it and drift slowly by up to 2
        // cents. The lower one goes left and the higher one right, which gives the pad its width.
        const double cents = (d ? 7.0 : -7.0) + 2.0 * std::sin(t * 0.3 + double(k));
        const double f = notes[k] * std::exp2(cents / 1200);
        // Each voice keeps its own phase between samples, at index k * 2 + d.
        double& p = ph[k * 2 + size_t(d)];
        p += f / kRate;
        // Wrapping to 0..1 gives the saw its jump and keeps the phase precise over the whole run.
        p -= std::floor(p);
        const double saw = 2 * p - 1;
        (d ? sr : sl) += saw;
      }
    lp_l += a * (sl - lp_l);
    lp_r += a * (sr - lp_r);
    // The fade-out over the last half second is tied to kSeconds, so the buffer must not be longer
    // than that or the envelope turns negative.
    const double env = std::min(1.0, t / 1.5) * std::min(1.0, (kSeconds - t) / 0.5);
    out.l[i] += float(0.035 * lp_l * env);
    out.r[i] += float(0.035 * lp_r * env);
  }
}

Stereo make_signal() {
  const size_t n = size_t(kSeconds * kRate);
  Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
  Noise noise{0x2545f491u};
  add_pad(s);
  // Four bars of four beats at 0.5 s make exactly the 8 s of kSeconds; the two change together.
  for (int bar = 0; bar < 4; ++bar) {
    const double b = bar * 4 * kBeat;
    for (double k : {0.0, 1.75, 2.0}) add_kick(s, b + k * kBeat, 0.8f);
    if (bar % 2 == 1) add_kick(s, b + 3.5 * kBeat, 0.55f);
    add_snare(s, b + 1 * kBeat, 0.6f, noise);
    add_snare(s, b + 3 * kBeat, 0.65f, noise);
    for (int e = 0; e < 8; ++e) {
      // The last eighth of the first and third bars rings longer.
      const bool open = e == 7 && bar % 2 == 0;
      add_hat(s, b + e * kBeat / 2, e % 2 ? 0.35f : 0.5f, open ? 0.12 : 0.025, noise);
    }
  }
  // Peak at -1 dBFS.
  float peak = 0;
  // One peak is taken over both channels and one gain applied, so the stereo balance is unchanged.
  for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
  // The target is 10^(-1/20) = 0.891, and the floor avoids dividing by zero on silence.
  const float g = float(std::pow(10.0, -1.0 / 20)) / std::max(peak, 1e-9f);
  for (size_t i = 0; i < n; ++i) {
    s.l[i] *= g;
    s.r[i] *= g;
  }
  return s;
}

bool write_wav(const std::string& path, const Stereo& s) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> inter(s.l.size() * 2);
  for (size_t i = 0; i < s.l.size(); ++i) {
    inter[i * 2] = s.l[i];
    inter[i * 2 + 1] = s.r[i];
  }
  // The call counts frames, not single samples, so a short write shows up as a smaller number.
  const bool ok = sf_writef_float(f, inter.data(), sf_count_t(s.l.size())) == sf_count_t(s.l.size());
  // The close comes first in the expression so that it runs even after a failed write.
  return sf_close(f) == 0 && ok;
}

struct Read {
  bool ok = false;
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
};

Read read_wav(const std::string& path) {
  Read r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return r;
  r.rate = info.samplerate;
  r.channels = info.channels;
  r.samples.resize(size_t(info.frames) * size_t(info.channels));
  // A file that yields fewer frames than its header announces counts as unreadable.
  r.ok = sf_readf_float(f, r.samples.data(), info.frames) == info.frames;
  sf_close(f);
  return r;
}

// Zero gives -200 instead of minus infinity, which JSON cannot hold. NaN fails the comparison too
// and also gives -200.
double db(double x) { return x > 0 ? 20 * std::log10(x) : -200.0; }

std::string json_string(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    // Control characters are dropped rather than escaped. The cast keeps UTF-8 bytes from 0x80 up,
    // which would look negative where char is signed.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    o += c;
  }
  return o + "\"";
}

int summary(const std::string& in_path, const std::string& out_path, const std::vector<std::string>& moves) {
  const Read in = read_wav(in_path), out = read_wav(out_path);
  if (!in.ok || !out.ok) {
    std::fprintf(stderr, "demo: cannot read '%s' or '%s'\n", in_path.c_str(), out_path.c_str());
    return 1;
  }
  double in_peak = 0, out_peak = 0, in_sq = 0, out_sq = 0, diff_sq = 0;
  bool finite = true;
  // Levels and difference cover only the shared length. The samples are interleaved, so they line
  // up only if both files have the same channel count.
  const size_t n = std::min(in.samples.size(), out.samples.size());
  // Checks the whole output, including any tail beyond the shared length.
  for (size_t i = 0; i < out.samples.size(); ++i) finite = finite && std::isfinite(out.samples[i]);
  for (size_t i = 0; i < n; ++i) {
    const double a = in.samples[i], b = out.samples[i];
    in_peak = std::max(in_peak, std::fabs(a));
    out_peak = std::max(out_peak, std::fabs(b));
    in_sq += a * a;
    out_sq += b * b;
    diff_sq += (a - b) * (a - b);
  }
  // At least 1, so empty files do not divide by zero.
  const double count = double(std::max<size_t>(n, 1));
  std::string m = "[";
  for (size_t i = 0; i < moves.size(); ++i) {
    if (i) m += ',';
    m += json_string(moves[i]);
  }
  m += "]";
  std::printf(
      "{\"plugin\":\"kst:lorvex-blaster\",\"in\":%s,\"out\":%s,\"rate\":%d,\"channels\":%d,\"seconds\":%.3f,"
      "\"in_peak_dbfs\":%.2f,\"out_peak_dbfs\":%.2f,\"in_rms_dbfs\":%.2f,\"out_rms_dbfs\":%.2f,"
      "\"difference_rms_dbfs\":%.2f,\"finite\":%s,\"moves\":%s}\n",
      json_string(in_path).c_str(), json_string(out_path).c_str(), out.rate, out.channels,
      double(out.samples.size()) / double(std::max(out.channels, 1)) / double(std::max(out.rate, 1)), db(in_peak),
      db(out_peak), db(std::sqrt(in_sq / count)), db(std::sqrt(out_sq / count)), db(std::sqrt(diff_sq / count)),
      finite ? "true" : "false", m.c_str());
  // The report is printed either way, but a NaN or infinity in the output makes the command fail.
  return finite ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "make" && argc == 3) {
    if (write_wav(argv[2], make_signal())) return 0;
    std::fprintf(stderr, "demo: cannot write '%s'\n", argv[2]);
    return 1;
  }
  // With no moves given the range is empty and the report holds an empty list.
  if (cmd == "summary" && argc >= 4) return summary(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  std::fprintf(stderr, "usage: kst-demo-signal make <out.wav> | summary <in.wav> <out.wav> [move ...]\n");
  return 2;
}
