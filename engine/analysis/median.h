#pragma once
// The middle value of a list: sorted ascending with a stable sort, the value at index size / 2
// (the upper middle of an even count). The analysis hands it finite values only.
#include <algorithm>
#include <span>
#include <vector>

namespace analysis {

inline float upper_median(std::vector<float> values) {
  std::stable_sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace analysis
