#pragma once
// The device's meters as render --meters writes them after every block: the live tap's meter
// words and, per trace ring, the largest value the ring took during the block (null when it
// took none), read through the module's test extension.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/gui/module_test.h"

namespace kst_host {

class MeterReader {
 public:
  explicit MeterReader(const clap_plugin_t* p);
  // {"frame": F, "words": [...], "traces": [...]} for the block that ended at `frame`.
  nlohmann::ordered_json line(uint64_t frame);

 private:
  const clap_plugin_t* p_;
  const gui::ModuleTest* test_;
  std::vector<uint64_t> cursors_;
  std::vector<float> buf_;
};

}  // namespace kst_host
