/*
 * Turns tap readings, kit load state and kit list replies into the values and texts that the panel
 * shows, without painting or sending commands itself. Each frame, read_tap feeds update_meters,
 * which keeps the decaying levels in TambloUi and in the caller's peaks. Because taking the peaks
 * clears them, a second read in the same frame would lose them for the meters.
 */
#include "panels/tamblo/panel.h"

#include <cmath>

#include "panels/ui/text_layout.h"

namespace panels::tamblo {

namespace meter = dsp::tamblo::sampler::meter;
namespace trace = dsp::tamblo::sampler::trace;

namespace {

// Non-finite readings become 0 because NaN can pass through std::min and std::max, and the header
// casts the voice count to unsigned.
float finite_or_0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

TapRead read_tap(dsp::tap::FxTap* tap) {
  TapRead t;
  if (!tap) return t;
  if (const dsp::tap::TapRing* r = tap->ring(trace::kPadLevels)) r->read_newest(t.hits);
  if (const dsp::tap::TapRing* r = tap->ring(trace::kPadReductions)) r->read_newest(t.reductions);
  t.peak_left = finite_or_0(tap->take(meter::kPeakLeft));
  t.peak_right = finite_or_0(tap->take(meter::kPeakRight));
  t.voices = finite_or_0(tap->load(meter::kActive));
  t.ready = finite_or_0(tap->load(meter::kKitState));
  t.bus_gr = finite_or_0(tap->load(meter::kGlue));
  return t;
}

// The flash, pad_gr and hit_times vectors must already hold 128 entries; panel() sizes them before
// calling.
bool update_meters(TambloUi& s, std::array<float, 2>& peaks, const TapRead& t, double now) {
  peaks[0] = std::max(std::min(t.peak_left, 4.0f), peaks[0] * 0.88f);
  peaks[1] = std::max(std::min(t.peak_right, 4.0f), peaks[1] * 0.88f);
  bool lit = false;
  for (size_t n = 0; n < 128; ++n) {
    s.pad_gr[n] = std::max(t.reductions[n], s.pad_gr[n] * 0.9f);
    // A click at `now` gives 1, one 0.125 s old gives 0.5, and from 0.25 s on it gives 0.
    const float clicked = std::clamp(float((s.hit_times[n] - now + 0.25) * 4), 0.0f, 1.0f);
    s.flash[n] = std::max({t.hits[n] * 1.6f, clicked, s.flash[n] * 0.86f});
    lit = lit || s.flash[n] > 0.01f;
  }
  return lit;
}

std::string kit_status_text(const tk::Status& status, float ready) {
  if (status.loading()) return fmt::format("LOADING {:.0f}%", status.progress() * 100);
  if (status.failed()) return "KIT FAILED TO LOAD";
  if (const std::shared_ptr<const tk::Kit> k = status.kit()) {
    size_t hits = 0;
    for (const tk::Pad& p : k->pads)
      for (const tk::Layer& l : p.layers) hits += l.rrs.size();
    const size_t mics = k->mic_ids.size();
    return fmt::format("{:.1f} MB  \u00b7  {} hits  \u00b7  {} mic{}", double(k->bytes) / double(1 << 20), hits, mics,
                       mics == 1 ? "" : "s");
  }
  return ready > 0.25f ? "LOADING" : "";
}

float meter_fraction(float peak) {
  // The bar spans -48 to 0 dB: a peak of 0.5 is about -6 dB and fills 0.875. The 1e-7 floor keeps
  // log10 away from zero.
  return std::clamp((20 * std::log10(std::max(peak, 1e-7f)) + 48) / 48, 0.0f, 1.0f);
}

ui::Color meter_colour(float peak) {
  return peak <= 0.35f ? palette::kInPhase : peak <= 0.7f ? palette::kTambloMeterMid : palette::kOutOfPhase;
}

// The pointers refer into `kits`, so they are valid only until that list is replaced or reset.
std::vector<const Json*> installed_kits(const std::optional<Json>& kits) {
  std::vector<const Json*> out;
  if (!kits || !kits->is_object()) return out;
  auto it = kits->find("installed");
  if (it == kits->end() || !it->is_array()) return out;
  for (const Json& e : *it)
    if (e.is_object()) out.push_back(&e);
  return out;
}

std::optional<std::string> step_target(const std::vector<const Json*>& installed, const std::string* current, int dir) {
  const size_t n = installed.size();
  if (n == 0) return std::nullopt;
  size_t target = 0;
  if (current)
    for (size_t p = 0; p < n; ++p) {
      auto id = installed[p]->find("id");
      if (id != installed[p]->end() && id->is_string() && id->get_ref<const std::string&>() == *current) {
        // Adding n before subtracting avoids unsigned wraparound: with three kits, stepping back
        // from index 0 gives (0 + 3 - 1) % 3 = 2.
        target = dir < 0 ? (p + n - 1) % n : (p + 1) % n;
        break;
      }
    }
  auto path = installed[target]->find("path");
  return path != installed[target]->end() && path->is_string() ? path->get<std::string>() : std::string();
}

// The header estimates text width per character, so counting bytes would overstate texts
// containing the two-byte middle dot.
size_t char_count(std::string_view text) {
  size_t n = 0;
  ui::for_each_char(text, [&](std::string_view, char32_t) { ++n; });
  return n;
}

std::string_view download_verb(std::string_view stage) {
  if (stage == "done") return "Loading";
  if (stage == "verifying") return "Checking";
  if (stage == "unpacking") return "Unpacking";
  return "Getting";
}

std::string download_bytes(uint64_t done, uint64_t total) {
  constexpr double kMiB = double(1 << 20);
  if (total == 0 && done == 0) return "starting";
  // With no total known, only the amount received can be shown.
  if (total == 0) return fmt::format("{:.0f} MB", double(done) / kMiB);
  return fmt::format("{:.0f} / {:.0f} MB", double(done) / kMiB, double(total) / kMiB);
}

}  // namespace panels::tamblo
