#pragma once
// The 138 Zorvik factory presets: one preset text compiled into the program, parsed once per
// process into an immutable list (text order), with the tolerant lookup by name.
//
// The text, line by line after trimming: "#" comments and blank lines; "= Name | category |
// about | tags | level" starts a preset at the defaults; "@ Name" copies an earlier preset's
// values; "seq: 0 12 r 7!" writes a step pattern; any other line holds name=value settings
// (fenv=A,D,S,R and aenv=A,D,S,R; mod=source>destination:amount, wmod= with the mod wheel;
// choices by name), each through the checked merge.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/util/result.h"

namespace dsp::zorvik::presets {

// One factory preset; its texts are views into the preset text it was read from.
struct Preset {
  std::string_view name;
  std::string_view category;  // one of CATEGORIES
  std::string_view about;
  std::vector<std::string_view> tags;
  ParamMap params;  // all 195 rows
};

inline constexpr std::array<std::string_view, 11> CATEGORIES = {
    "bass", "lead", "brass", "keys", "pad", "sequence", "arp", "sync", "fx", "perc", "modern"};

// The factory presets in text order. Parsed on the first call under a one-time guard (other
// threads wait); a built-in text that does not parse stops the process with the framed message.
std::span<const Preset> all();

// The matching key: lower-cased, only ASCII letters and digits kept ("Rubber-Funk!" ->
// "rubberfunk").
std::string key(std::string_view text);

// The preset a typed name means: old names renamed first, then the exact key, else the one name
// containing the key; otherwise an error naming at most 8 close presets, or pointing to the list.
util::Result<const Preset*> find(std::string_view query);

// The presets of a preset text, or "presets.txt line N: message" for its first failing line.
util::Result<std::vector<Preset>> parse(std::string_view text);

}  // namespace dsp::zorvik::presets
