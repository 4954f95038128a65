#pragma once
// Readers of command arguments: each takes the JSON arguments of a command and a key.
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/util/result.h"

namespace commands {

// The string under `key`; "missing '<key>'" when args is no object, the key is absent or its value
// is not a string.
util::Result<std::string> s(const Json& args, std::string_view key);

// The string under `key` when args is an object holding a string there; none otherwise.
std::optional<std::string> os(const Json& args, std::string_view key);

// The boolean under `key` when present and a boolean.
std::optional<bool> ob(const Json& args, std::string_view key);

// The number under `key` as a 64-bit float when present and a JSON number.
std::optional<double> of(const Json& args, std::string_view key);

// A note length in beats: "0.5" is half a beat, "1/16" a sixteenth (4a/b beats), a trailing "T"
// (either case) makes it a triplet (x 2/3), a trailing "D" or "." dotted (x 1.5). Surrounding
// white space is ignored. Zero, negative and non-finite lengths fail with "'<text>' is not a note
// value".
util::Result<double> grid_beats(std::string_view text);

}  // namespace commands
