#pragma once
// The articulation name hash of the multi-sample player: SipHash-1-3 (zero keys) over the
// Unicode lower-cased text and one 0xFF byte, with 0 and 1 both giving 1 so that 0 always means
// "no articulation". Comparing hashes matches names ignoring letter case.
#include <cstdint>
#include <string_view>

namespace dsp::sampled {

uint64_t name_hash(std::string_view text);

}  // namespace dsp::sampled
