#pragma once
// What the peer benchmark measures: for each row, one of the project's devices with its settings
// and the free LV2 plug-ins set up to do the same job, each with a note where the pairing is not
// like for like.
#include <string>
#include <vector>

#include "engine/dsp/params.h"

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
};

struct Row {
  std::string device;   // as printed
  std::string id;       // the device's id
  dsp::ParamMap params; // over the device's defaults
  std::vector<PeerSpec> peers;
  int bells = 0;        // for the EQ's static-bell rows: how many bells are on
};

std::vector<Row> rows();

}  // namespace bench::peers
