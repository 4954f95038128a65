#pragma once
// The check a host makes of every parameter of a plug-in: value -> text -> value. For each value
// (the default, both ends of the range and a few between; whole numbers on a stepped row) the
// host sets it, reads back what the plug-in holds, asks for the text of the value and reads that
// text back: it must give the held value again within half the text's last digit (exactly on a
// stepped row), the default's text the default itself, and the value read back the same text.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/clap/clap.h"

namespace kst_host {

struct ParamCheck {
  std::string default_text;
  nlohmann::json failures = nlohmann::json::array();  // {"value","held","text","back","text_again"} per value that fails
};

// One entry per parameter index of `p`, an initialised plug-in that is not active (the values are
// set through the params extension's flush on this thread). The values it sets stay set.
std::vector<ParamCheck> check_params(const clap_plugin_t* p);

// How far a value may come back from its text: half a unit of the last digit the text prints,
// taken back to the value's scale (a power of ten), plus the rounding of that scaling; 0 for a
// text without a number (a choice label).
double text_tolerance(const char* text, double value);

}  // namespace kst_host
