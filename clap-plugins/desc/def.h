#pragma once
// One plug-in row: which device it creates and what a host is told about it.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/dsp/registry.h"

namespace desc {

using Kind = dsp::PluginKind;

struct Def {
  std::string_view device_id;
  char code[5];                            // four characters and a terminator
  std::span<const char* const> features;   // CLAP features after the kind feature
  std::string_view vst3_subcategory;
  Kind kind = Kind::AudioEffect;
  bool sidechain = false;          // a second stereo input is the key
  bool sidechain_always = false;   // the key is always taken (no "sc_external" switch)
  std::string_view sidechain_port = "Sidechain";  // the name of the key's input
};

// The built-in rows: the plug-in row of every device record that has one, in the device list's
// order.
std::span<const Def> builtin_rows();

// The CLAP feature word of a kind.
const char* kind_feature(Kind kind);

}  // namespace desc
