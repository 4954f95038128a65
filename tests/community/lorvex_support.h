#pragma once
// Helpers for driving a carried community module through its KstApi table.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "clap-plugins/community/kst_api.h"
#include "engine/dsp/params.h"

namespace lorvex_test {

// The description of a module read the way registration reads it: one instance prepared for 64
// frames at 48000 Hz. `rows` point into `texts`.
struct Description {
  bool ok = false;
  nlohmann::json json;
  std::deque<std::string> texts;
  std::vector<dsp::ParamSpec> rows;
  int index_of(std::string_view name) const;
};
Description describe(const KstApi* api);

// One module instance, destroyed with the object.
class Instance {
 public:
  explicit Instance(const KstApi* api);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  bool ok() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  // Runs whole buffers through the module in calls of `block` frames; false when a call fails.
  bool run(std::vector<float>& left, std::vector<float>& right, uint32_t block);

 private:
  const KstApi* api_;
  void* handle_ = nullptr;
};

struct Stereo {
  std::vector<float> left, right;
};

}  // namespace lorvex_test
