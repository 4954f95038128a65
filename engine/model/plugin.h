#pragma once
// The device model a command edits and a panel reads: one device instance as the editor holds it.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/dsp/params.h"

namespace model {

struct Plugin {
  std::string instance_id;           // "plugin" for every instance in the plug-in editor
  std::string device_id;             // e.g. "eq", "ondril", "kst:lorvex-blaster"
  std::string name;
  std::optional<std::string> state;  // the device's own JSON state text, replaced as a whole
  std::string sidechain;             // "host" while the external sidechain is on, else empty
  dsp::ParamMap params;              // ordered by name
  // Three one-byte flags; the second is `bypass` (panels draw a bypassed device dim and show no
  // live data). The plug-in editor builds models with all three clear.
  uint8_t flag0 = 0;
  uint8_t bypass = 0;
  uint8_t flag2 = 0;
};

}  // namespace model
