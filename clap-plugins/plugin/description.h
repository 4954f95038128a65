#pragma once
// The description JSON a community module answers from describe:
// {"name":..,"about":..,"kind":"effect","features":[..],"vst3":"Fx|..","params":[{"name","unit",
//  "help","min","max","default"},..]}. Validated all-or-nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/registry.h"

namespace plugin {

inline constexpr size_t kMaxDescriptionBytes = 262144;

struct Description {
  std::string name;
  std::string about;
  std::vector<std::string> features;
  std::string vst3;
  std::vector<dsp::CommunityDevice::Row> rows;
};

// The description, or an error text naming the offending value.
struct DescriptionResult {
  std::optional<Description> desc;
  std::string error;
};
DescriptionResult parse_description(std::string_view json);

bool is_snake_case(std::string_view s);

}  // namespace plugin
