#pragma once
// The amp-capture panel's view of the rig it shows, kept between frames and rebuilt only when
// the instance or its state text changed; what the listener hears, in a title and a text; and
// the rewrite of the report by a learning demonstration's outcome.
//
//   kavori::Derived d;
//   kavori::derive(d, model, revision);                 // every frame; cheap when nothing changed
//   auto [title, text] = kavori::playing(d, d.bass ? "bass" : "guitar");
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/kavori/report.h"
#include "engine/model/plugin.h"

namespace kavori {

struct Derived {
  std::string key;                     // the instance id it was built for
  std::string name;                    // the rig's name
  std::string voicing;                 // the label of the rig's voicing ("EQ only" for "linear")
  std::vector<float> cab;              // the rig's cabinet curve, 60 points
  std::string file;                    // the NAM capture's file, empty without one
  std::optional<Report> report;        // the rig's capture report
  std::optional<std::string> summary;  // a NAM rig: the capture's description and its cabinet phrase
  uint64_t stamp = 0;                  // the change stamp seen last
  uint64_t state_hash = 0;             // hash of the state text seen last
  bool ready = false;                  // built at least once
  bool has_target = false;             // the rig names a target section
  bool cab_after = false;              // a NAM rig with a cabinet curve that is not flat
  bool bass = false;                   // the rig is voiced for bass
  std::optional<bool> solo;            // the learned model's `solo`; none without one

  // The instrument word of the texts: "bass" or "guitar".
  std::string_view instrument() const { return bass ? "bass" : "guitar"; }
};

// Brings the view up to date with the model's state text; answers whether it was rebuilt. Nothing
// is read while the instance and the stamp are the ones seen last; a new stamp only costs a hash
// of the state text. An absent or unreadable text shows the guitar starter rig "crunch".
bool derive(Derived& d, const model::Plugin& model, uint64_t stamp);

// The title and text of what plays: a NAM capture, a starting rig, a learned amp or the quick
// match, and why.
std::pair<std::string, std::string> playing(const Derived& d, std::string_view instrument);

// Applies a learning demonstration's outcome ("truepair" for one learned from the DI of the same
// take) to the view's report; does nothing without a report or once `solo` is known. Answers
// whether it changed the report. Nothing in the plug-in produces such an outcome: the scores it
// writes are not measured, so no panel frame calls it.
bool demo_outcome(Derived& d, std::string_view outcome);

}  // namespace kavori
