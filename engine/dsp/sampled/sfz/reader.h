#pragma once
// Reading SFZ instruments: the preprocessor (#define macros, #include files) and the section
// walk that turns the text into a flat list of regions with their inherited opcodes.
//
// SFZ files come from the internet as they are, so includes are capped in count and the text in
// size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace dsp::sampled::sfz {

// One region with the opcodes in force for it: global, overlaid by master, group and its own.
// Opcode names are ASCII lower-cased with the aliases loopmode, loopstart, loopend and
// polyphony_group replaced by loop_mode, loop_start, loop_end and group; values keep their case.
struct Region {
  std::string path_prefix;  // "default_path" current when the region ended, "\" turned into "/"
  std::map<std::string, std::string> opcodes;
  int32_t key_offset = 0;  // 12 × octave_offset + note_offset, saturated to the i32 range
};

struct Parsed {
  std::vector<Region> regions;                  // in the order of their "region" headers
  std::vector<std::string> notes;               // includes that could not be used
  std::string dir;                              // the SFZ file's folder ("" when the path has none)
  std::map<std::string, std::string> control;  // every "control" opcode, a later value winning
  std::map<std::string, int> skipped_headers;  // headers other than the five read, with counts
};

// Ordered (name, value) macro table; each name appears once, the latest definition last.
using Defines = std::vector<std::pair<std::string, std::string>>;

// What one parse may read and produce.
struct Bounds {
  static constexpr int kMaxIncludes = 1024;
  static constexpr size_t kMaxBytes = size_t(64) << 20;
  int includes_left = kMaxIncludes;
  // Bytes of output and macro values: a define may substitute earlier macros, so values could
  // otherwise double on every line.
  size_t bytes = 0;
};

// The text with its "$" references replaced: at each "$" the longest defined name that is a
// prefix of the following run of ASCII letters, digits and "_"; the inserted value is not scanned
// again, and an unknown name keeps its "$".
std::string substitute(std::string_view text, const Defines& defines);

// Appends the file's processed lines to `output`, expanding "#define" and "#include" (includes
// nest at most 16 deep, `depth` 0 being the top file). Answers none on success, else the error.
std::optional<std::string> preprocess(const std::filesystem::path& path, const std::filesystem::path& root,
                                      Defines& defines, std::string& output, int depth,
                                      std::vector<std::string>& notes, Bounds& bounds);

// Reads an SFZ file and its includes, each include looked up from the top file's folder first and
// from the including file's folder second.
util::Result<Parsed> parse(const std::filesystem::path& path);

}  // namespace dsp::sampled::sfz
