#pragma once
// One plug-in row: which device it creates and what a host is told about it.
#include <cstdint>
#include <span>
#include <string_view>

namespace desc {

enum class Kind : uint8_t { Instrument = 0, AudioEffect = 1, NoteEffect = 2 };

struct Def {
  std::string_view device_id;
  char code[5];                            // four characters and a terminator
  std::span<const char* const> features;   // CLAP features after the kind feature
  std::string_view vst3_subcategory;
  Kind kind = Kind::AudioEffect;
  bool sidechain = false;          // a second stereo input is the key
  bool sidechain_always = false;   // the key is always taken (no "sc_external" switch)
};

// The built-in rows in their fixed order.
std::span<const Def> builtin_rows();

// The CLAP feature word of a kind.
const char* kind_feature(Kind kind);

}  // namespace desc
