#pragma once
// The amp-capture panel's state between frames and the rows of its rig list.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/host/panel_host.h"
#include "panels/kavori/derived.h"

namespace kavori {

// One row of the rig list, from the answer of "kavori_rigs".
struct RigRow {
  std::optional<double> score;
  std::string name;
  std::string instrument;
  std::string detail;
  bool user = false;
};

// The text under `key` of a JSON object when it is one, else empty.
std::string text_of(const nlohmann::json& object, std::string_view key);

// The line under a row's name: "NAM capture: {nam}" when the row has one; a user rig's
// "captured from {source}", else "{voicing} voicing" with blanks for '_'; a starting rig's
// "about".
std::string rig_detail(const nlohmann::json& row, bool user);
// A row from one entry of the answer; members of other types than expected give empty texts and
// no score, and an entry that is no object gives a row of empty texts.
RigRow rig_row(const nlohmann::json& row, bool user);
// The rows of an answer: its "user_rigs", then its "starting_rigs"; none for an error.
std::vector<RigRow> rig_rows(const host::Outcome& answer);

// What the panel keeps while the editor is open.
struct KavoriUi {
  std::string shown_id;                  // the instance the state was prepared for
  std::string save_name;                 // the name typed in the rig list
  Derived derived;                       // the view of the rig, refreshed every frame
  std::string nam_instrument;            // the instrument word the next NAM load sends
  std::optional<std::vector<RigRow>> rigs;  // absent until the list's answer, and after a save
  float rig_scroll = 0.0f;
  bool rigs_pending = false;             // the list's request is out
  bool cab_pending = false;              // the cabinet switch's request is out
  std::optional<std::string> address;    // the checked web address behind "kv_open", none when refused
  bool address_read = false;
};

// Opens the file dialog of a NAM load, sending the rig's instrument with the file it picks.
template <host::PanelHost H>
void pick_nam(H& host, KavoriUi& st) {
  st.nam_instrument = std::string(st.derived.instrument());
  static const std::string kExt[] = {"nam"};
  host.pick_file("kv_pick_nam", "Load a NAM capture", "NAM capture", std::span<const std::string>(kExt));
}

}  // namespace kavori
