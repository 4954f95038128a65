#pragma once
// Fresh instance ids: the prefix, "_" and six characters of an alphabet without look-alikes
// (no i, l, o, 0, 1), drawn from the process's random generator. Safe on any thread.
#include <string>
#include <string_view>

namespace model {

inline constexpr std::string_view kIdAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";

// new_id("slice") -> "slice_k3pz9a"
std::string new_id(std::string_view prefix);

}  // namespace model
