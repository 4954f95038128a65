#pragma once
// What the peer benchmark measures: for each row, one of the project's devices with its settings
// and the free LV2 plug-ins set up to do the same job, each with a note where the pairing is not
// like for like.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"

namespace bench::peers {

struct Control {
  std::string symbol;
  float value = 0.0f;
};

struct PeerSpec {
  std::string label;
  std::string uri;
  std::vector<Control> controls;
  int chain = 1;     // instances in series (on each channel, for a mono plug-in)
  std::string note;  // what differs from the device, empty when like for like
  // Path properties (property URI, file) sent as patch:Set before the first block.
  std::vector<std::pair<std::string, std::string>> paths = {};
  bool sidechain_hears_main = false;  // further audio inputs get the main pair instead of silence
};

// What an instrument row plays, the same for the device and its peers: `keys` struck at
// `velocity` (MIDI) on the first frame and held, or, with `every_ms` above 0, struck again every
// `every_ms` with no note-off (drum pads).
struct Notes {
  std::vector<uint8_t> keys;
  uint8_t velocity = 100;
  double every_ms = 0.0;
};

struct Row {
  std::string device;   // as printed
  std::string id;       // the device's id
  dsp::ParamMap params; // over the device's defaults
  std::vector<PeerSpec> peers;
  int bells = 0;        // for the EQ's static-bell rows: how many bells are on
  Notes notes = {};     // an instrument row: no keys for an effect
  double tone_hz = 0.0; // above 0: both sides hear a harmonic tone of this pitch instead of noise
  int dyn_bells = 0;    // for the EQ's dynamic-bell rows: how many bells are on
  // Run once after the parameters are set, for a device that needs more than its rows (the
  // sample player's instrument, the drum machine's kit).
  std::function<void(dsp::Processor&)> setup = {};
};

std::vector<Row> rows();

}  // namespace bench::peers
