#pragma once
// The panel side of a live spectrum: once per editor frame it analyses the newest samples of a
// device's tap ring (while they keep arriving) and smooths one level per display column toward
// the band level under that column, so a plot can draw the curve behind its own shapes.
//
//   an.update(ring, axis, count, rate, dt, tilt);   // then
//   auto pts = an.points(plot, -90, 6);             // when !an.silent()
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dsp/tap/frequency_levels.h"
#include "engine/dsp/tap/tap_ring.h"
#include "panels/kitx/freq_axis.h"

namespace kitx {

class Analyzer {
 public:
  static constexpr uint32_t kSize = 8192;
  static constexpr float kFloor = -140.0f;
  static constexpr float kActive = 0.15f;  // seconds of no new samples before the transform stops
  static constexpr float kRise = 30.0f;    // fraction of the gap per second
  static constexpr float kFall = 26.0f;    // dB per second
  static constexpr float kSilent = -120.0f;

  Analyzer() : spectrum_(kSize) {}
  // A new analyser: 8192-point spectrum, no levels, nothing seen yet.
  static Analyzer make_default() { return Analyzer(); }

  // Runs the spectrum while the ring grows and moves `count` column levels toward their band
  // levels (rising by min(30 dt, 1) of the gap, falling at 26 dB/s); once the ring has stood
  // still for 0.15 s every level sinks toward -140 dB. `tilt` (dB per octave) pivots at 1 kHz
  // and leaves the transform's -140 dB floor (no signal) where it is.
  void update(const dsp::tap::TapRing& ring, const FreqAxis& axis, uint32_t count, float sample_rate, float dt,
              float tilt);
  // One screen point per level: column centres across `rect`, levels from db_lo (bottom) to
  // db_hi (top), held within -0.02 .. 1 of the height.
  std::vector<ui::Vec2> points(ui::Rect rect, float db_lo, float db_hi) const;
  // True when every level is below -120 dB (and when there are none).
  bool silent() const;

  const std::vector<float>& levels() const { return levels_; }
  const dsp::tap::Spectrum& spectrum() const { return spectrum_; }
  float idle() const { return idle_; }

 private:
  // Where a column reads the bins: the two nearest bins and the fraction between them for a
  // narrow band, the bins [s, e) for a wide one, none at all (the floor); and its tilt in dB.
  struct Column {
    enum Kind : uint8_t { Narrow, Wide, None } kind;
    uint32_t s, e;  // Narrow: j and j + 1 (held to the last bin)
    float fr;
    float tilt;
  };
  // The columns' reads depend only on the axis, the count, the rate, the bins and the tilt: they
  // are made again when one of those changes.
  struct ColumnsKey {
    double left = 0, width = 0, lo = 0, hi = 0;
    uint32_t count = 0;
    float rate = 0, tilt = 0;
    size_t bins = 0;
    bool operator==(const ColumnsKey&) const = default;
  };
  void make_columns(const ColumnsKey& key);

  dsp::tap::Spectrum spectrum_;
  std::vector<float> levels_;
  std::vector<float> power_;  // scratch: bin powers of this frame
  std::vector<Column> columns_;
  size_t wide_from_ = 0;  // the first bin a wide column reads (the powers below it go unused)
  std::optional<ColumnsKey> columns_key_;
  uint64_t last_ = 0;
  float idle_ = 0.0f;
};

// How a spectrum is drawn: a fill fading from `fill_top` at the curve to `fill_bottom` at the
// plot's bottom, and the curve in `line`, `width` points wide.
struct SpectrumLook {
  ui::Color fill_top, fill_bottom, line;
  float width = 1.0f;
};
// The analyser's curve across `rect` (db_lo at the bottom, db_hi at the top) over its fill;
// nothing while the analyser is silent.
void draw_spectrum(ui::Painter& p, ui::Rect rect, const Analyzer& an, float db_lo, float db_hi, const SpectrumLook& look);

}  // namespace kitx
