#pragma once
// The rig: everything that defines the amp-capture device's sound, kept as its state text. A
// rig is a parametric amp (one of the voicings, driven by gain, tightness, push and sag), a
// NAM capture or a learned amp model, followed by a cabinet curve and an output level.
//
//   auto rig = kavori::Rig::parse(state);         // none for no text or an unreadable one
//   std::string text = rig->to_state();           // compact, keys in field order
//   kavori::Rig crunch = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
//
// Documents come from projects and presets others share: reading goes through the core
// reader's limits, and the embedded capture and learned model are only type-checked here; they
// are checked in full when their networks are built, and a rig whose network is refused keeps
// its document as it was, so saving writes back exactly what was loaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/reader.h"
#include "engine/json/writer.h"
#include "engine/kavori/instrument.h"
#include "engine/kavori/nam/capture.h"
#include "engine/kavori/neural/learned.h"
#include "engine/kavori/report.h"
#include "engine/kavori/voicing.h"

namespace kavori {

// Whether a rig made from a NAM capture gets the instrument's cabinet curve: always, never, or
// when the capture does not hold a cabinet of its own.
enum class CabChoice : uint8_t { On, Off, Auto };

struct Levelling;

struct Rig {
  uint32_t format = 1;
  std::string name;
  Instrument instrument;
  std::string voicing;
  double gain_db = 0;
  double tight_hz = 0;
  double push_db = 0;
  double sag = 0;
  double low_clean = 0;
  std::vector<float> cab_db;  // exactly 60 points on the sixth-octave grid from 25 Hz
  double level_db = 0;
  std::optional<Report> report;
  std::optional<std::string> target;  // key of the captured target section
  double target_rms = 0;
  std::optional<neural::Learned> learned;
  std::optional<nam::Capture> nam;

  bool operator==(const Rig&) const = default;

  // None for no text, any reading failure, or a cabinet curve of other than 60 points.
  static std::optional<Rig> parse(std::optional<std::string_view> text);
  // Compact JSON, absent report, target, learned and nam left out; a number that is not finite
  // is written as null (and such a text no longer reads).
  std::string to_state() const;

  // The voicing the rig plays.
  const Voicing& voicing_record() const { return voicing_of(instrument, voicing); }

  // The starter rig of a voicing (resolved as `voicing_of` does).
  static Rig starter(Instrument instrument, std::string_view voicing_id);
  // A rig that plays a NAM capture: no gain stages, neutral settings, levelled by `levelling`
  // (how, in `how` when given).
  static Rig from_nam(const nam::Capture& capture, Instrument instrument, CabChoice cab,
                      Levelling* how = nullptr);
};

// The eight factory rigs: the starter rig of every guitar voicing, then every bass voicing.
std::vector<Rig> factory();

// The output level that brings a rig to a common loudness: the built-in phrase of its
// instrument, at -24 dB active loudness, is rendered through it with neutral knobs; a result
// measured at o dB gives -20 - o, clamped to -36 .. +36, and 0 when o (or any sample) is not
// finite. Renders up to 15 s of audio through the rig: never on the audio thread.
//
// The rendering is bounded by a cost: a capture whose network takes more than
// kMaxLevelMultiplyAdds over the whole phrase is levelled from excerpts of it (up to eight
// pieces spread over the phrase, as many samples as the budget pays for), so a load of the
// heaviest capture still answers within seconds. `seconds` says how much of the phrase was used.
struct Levelling {
  double level_db = 0;
  double seconds = 0;        // of the phrase rendered
  double whole_seconds = 0;  // the phrase's length
  std::optional<double> share;  // of one core, measured for the rig's network (none without one)
  bool shortened() const { return seconds < whole_seconds; }
};
inline constexpr uint64_t kMaxLevelMultiplyAdds = 20'000'000'000;
Levelling levelling(const Rig& rig);
double level_for(const Rig& rig);
double level_from_loudness(float rendered_db);
// The note a load gives when the levelling used only part of the phrase; none when it used all.
std::optional<std::string> levelling_note(const Levelling& how);

namespace detail {
inline bool absent_report(const std::optional<Report>& v) { return !v; }
inline bool absent_text(const std::optional<std::string>& v) { return !v; }
inline bool absent_learned(const std::optional<neural::Learned>& v) { return !v; }
inline bool absent_nam(const std::optional<nam::Capture>& v) { return !v; }
}  // namespace detail

inline auto json_fields(const Rig*) {
  return json::fields<Rig>(
      "Rig", json::required("format", &Rig::format), json::required("name", &Rig::name),
      json::required("instrument", &Rig::instrument), json::required("voicing", &Rig::voicing),
      json::required("gain_db", &Rig::gain_db), json::required("tight_hz", &Rig::tight_hz),
      json::required("push_db", &Rig::push_db), json::required("sag", &Rig::sag),
      json::field("low_clean", &Rig::low_clean), json::required("cab_db", &Rig::cab_db),
      json::required("level_db", &Rig::level_db), json::field("report", &Rig::report).omit_if(detail::absent_report),
      json::field("target", &Rig::target).omit_if(detail::absent_text), json::field("target_rms", &Rig::target_rms),
      json::field("learned", &Rig::learned).omit_if(detail::absent_learned),
      json::field("nam", &Rig::nam).omit_if(detail::absent_nam));
}

}  // namespace kavori
