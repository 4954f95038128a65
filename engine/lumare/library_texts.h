#pragma once
// The chord device's two library texts, compiled into the program from engine/lumare/sets.txt and
// engine/lumare/progressions.txt.
#include <string_view>

namespace lumare::library {

std::string_view sets_text();
std::string_view progressions_text();

}  // namespace lumare::library
