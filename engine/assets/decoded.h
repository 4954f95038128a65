#pragma once
// Decoded audio: one vector of samples per channel, every channel as long as the first.
#include <vector>

namespace assets {

struct Decoded {
  std::vector<std::vector<float>> channels;
  double sample_rate = 0.0;
};

}  // namespace assets
