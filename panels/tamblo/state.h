#pragma once
// The drum machine panel's state record and its view of the device state: `TambloUi`, which the
// frame, the kit browser, the pad grid, the pad editor and the kit bus and mic mixer cards read
// and write, and `Derived`, the parsed device state with the kit's effective manifest, the kit's
// values with the selected mix applied and the load key, rebuilt by `tb_derive` only when the
// state text, the sample rate or the kit library changed (or every 3 seconds, so that an edited
// kit.json shows).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/state/state.h"
#include "engine/model/plugin.h"
#include "panels/ui/geom.h"

namespace panels::tamblo {

namespace tk = dsp::tamblo::kit;

// The device state as the panel's views read it.
struct Derived {
  dsp::tamblo::state::State state;        // the parsed state text
  std::optional<std::string> text;        // the text `state` was parsed from
  std::optional<tk::Manifest> manifest;  // kit.json with the user's samples applied; none when not found
  dsp::tamblo::Base base;                 // the kit's values with the selected mix; empty without a manifest
  double rate = 0.0;                      // the rate `key` was made for
  uint64_t key = 0;                       // the load key; 0 without a load request
  double at = 0.0;                        // host time of the last rebuild
  uint64_t generation = 0;                // the kit library's install generation then
  bool any_solo = false;                  // some pad's effective solo is on
  bool found = false;                     // the kit folder resolved (kit.json may still not read)
};

// Where the panel asks for the status of a load key (the process's kit load cache; tests give
// their own).
using StatusOf = tk::Status (*)(uint64_t key);
// Where the panel reads the kit library's install generation (acquire; tests give their own).
using GenerationOf = uint64_t (*)();

// One shown drum panel's state, made with the panel and dropped with it. Nothing of it is saved.
struct TambloUi {
  std::optional<std::pair<size_t, size_t>> sel_hit;  // the pad editor's cell (layer, hit)
  std::optional<std::pair<ui::Rect, double>> pads_area;  // the pad grid's content box and its time
  std::string search;                                // the browser's search text
  std::vector<float> flash;                          // per note, 0..1; 128 from the first frame
  std::vector<float> pad_gr;                         // per note, the pad compressor's reduction in dB
  std::vector<double> hit_times;                     // per note, the host time of the last click that played it
  std::string save_name;                             // the browser's save-as name
  Derived derived;
  std::optional<std::string> picked_kit;             // the browser's selection
  std::optional<nlohmann::json> kits;                // the last answer of tamblo_kits
  unsigned bank = 0;                                 // the pad grid's bank
  unsigned category = 0;                             // the browser's category chip
  double kits_asked_at = 0.0;                        // host time of the last kit list request
  float list_scroll = 0.0f;                          // the browser's list scroll
  std::optional<uint8_t> sel_pad;                    // the selected pad's note
  bool browser_open = false;                         // the browser shows in place of the pad editor
  bool download_tab = false;                         // the browser's tab
  bool kits_pending = false;                         // a kit list request is out
  bool online_asked = false;                         // the browser asked for the online list once
  uint8_t pick_note = 0;                             // the pad a pending sample file pick is for

  StatusOf status_of = &tk::status;
  GenerationOf generation_of = &dsp::tamblo::library::generation;
};

// Brings `s.derived` up to date for the model's state text at `rate` (see the file comment).
void tb_derive(TambloUi& s, const model::Plugin& model, double rate, double now);

// The pad's base values: the Base's entry for the note, else the 39 row defaults.
dsp::tamblo::PadValues pad_base(const Derived& d, uint8_t note);
// The pad's effective values: its base values with the user's stored values for the note.
dsp::tamblo::PadValues pad_effective(const Derived& d, uint8_t note);

// The selected pad for the effective pad list: `selected` while a pad has that note; else 36
// when the list is empty or holds 36; else the first pad's note.
uint8_t select_pad(const std::vector<tk::PadDef>& pads, std::optional<uint8_t> selected);

}  // namespace panels::tamblo
