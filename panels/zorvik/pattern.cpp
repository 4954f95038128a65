/*
 * Turns parameter values, grid height and tap words into the numbers the pattern card draws and
 * sends. The Sequencer tab runs recording first, then reads the pattern, fits the pitch scale to
 * it and hands that scale to the column drags. Recording progress lives in the caller's ZorvikUi,
 * so these functions keep no editing state.
 */
#include "panels/zorvik/pattern.h"

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/zorvik/params.h"

namespace zorvik {

namespace {

// The literal is split because D is a hex digit and would otherwise join the \xB7 escape.
constexpr std::array<std::string_view, 5> kArpModes{"Up", "Down", "Up\xC2\xB7" "Dn", "Order", "Rand"};
constexpr std::array<std::string_view, 4> kArpOctaves{"1", "2", "3", "4"};

}  // namespace

const std::array<std::string_view, 2> kPatternTabs{"Arp", "Sequencer"};
const std::array<std::string_view, 7> kStepRates{"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};

const std::array<ArpRow, 3> kArpRows{{{"arp_mode", "MODE", kArpModes, 0},
                                      {"arp_rate", "RATE", kStepRates, 0},
                                      {"arp_octaves", "OCTAVES", kArpOctaves, 1}}};

std::string_view step_name(size_t i, StepField f) {
  if (i >= 16) dsp::common::broken_invariant("a sequencer step past the sixteenth");
  // Relies on five consecutive rows per step in StepField order: step 2's accent is row 5 * 2 + 3
  // = 13 past kStepRow0.
  return dsp::zorvik::row_spec(dsp::zorvik::kStepRow0 + 5 * i + size_t(f)).name;
}

int step_note(double v) {
  if (!std::isfinite(v)) return 0;
  return int(std::round(std::clamp(v, -128.0, 127.0)));
}

int pattern_length(double v) {
  if (!std::isfinite(v)) return 16;
  return int(std::round(std::clamp(v, 1.0, 16.0)));
}

PitchScale pitch_scale(const Pattern& pt, float gy0, float gy1) {
  int lowest = 0;
  for (const dsp::zorvik::seq::Step& s : pt.steps) lowest = std::min(lowest, int(s.note));
  PitchScale sc;
  sc.span = lowest < -12 ? 24 : 12;
  // The 12 is a 6-point margin at each end: a 156-point grid with span 12 gives 144 / 36 = 4
  // points per semitone.
  sc.semitone = (gy1 - gy0 - 12) / float(24 + sc.span);
  sc.top = gy0 + 6;
  sc.p24 = 24 * sc.semitone;
  sc.zero = sc.top + sc.p24;
  return sc;
}

double step_drag(double start, float dy, float p24, int span, bool fine) {
  const double move = double(dy) * 24 / std::max(double(p24), 1e-6) / (fine ? 3 : 1);
  // A start already below -span becomes the lower limit, so pressing on a note of -30 doesn't make
  // it jump.
  return std::clamp(std::round(start - move), std::min(start, double(-span)), 24.0);
}

std::optional<RecordedKey> record_key(ZorvikUi& st, float count, float last_key, std::optional<int>& root, int length) {
  if (!st.seq_rec) return std::nullopt;
  if (st.rec_step >= 16) {  // nothing left to write: armed past the last step
    st.seq_rec = false;
    return std::nullopt;
  }
  // A negative count marks a fresh arming; this frame only takes the baseline, so earlier keys
  // write nothing.
  if (st.rec_count < 0) {
    st.rec_count = count;
    return std::nullopt;
  }
  if (count == st.rec_count || !std::isfinite(count)) return std::nullopt;
  const int key = std::isfinite(last_key) ? int(std::lround(std::clamp(last_key, 0.0f, 127.0f))) : 0;
  if (st.rec_step == 0) root = key;
  const int ref = root ? *root : key;
  const uint32_t n = st.rec_step + 1;
  st.seq_rec = n < 16;
  st.rec_step = n;
  st.rec_count = count;
  // Keys 60 then 67 record 0 then 7.
  return RecordedKey{n - 1, std::clamp(key - ref, -24, 24), std::max(length, int(n))};
}

float pattern_word(const dsp::tap::FxTap* tap, int word) { return tap ? tap->load(word) : 0.0f; }

int step_word(const dsp::tap::FxTap* tap) {
  const float v = pattern_word(tap, dsp::zorvik::synth::kWordStep);
  // The range test also keeps lround's result within int.
  return std::isfinite(v) && v > -1e6f && v < 1e6f ? int(std::lround(v)) : -1;
}

const dsp::ParamSpec& pattern_row(std::string_view name) {
  const dsp::ParamSpec* row = spec(name);
  if (!row) dsp::common::broken_invariant("the pattern card names a parameter the synth does not have");
  return *row;
}

std::string_view length_cell_name(size_t i) {
  static const std::array<std::string, 16> names = [] {
    std::array<std::string, 16> n;
    for (size_t k = 0; k < n.size(); ++k) n[k] = "qw_len." + std::to_string(k);
    return n;
  }();
  return names.at(i);
}

}  // namespace zorvik
